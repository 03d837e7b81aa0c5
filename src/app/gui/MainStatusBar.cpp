#include "MainStatusBar.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolButton>

#include "Strings.h"

namespace velquin {

TDevicePanelText DevicePanelText(const QString& deviceName, bool devicesIgnored,
                                 bool deviceWithoutPermission, bool deviceInBootloader) {
    // Bound but waiting in its bootloader: not a device to work with until it is updated.
    if (!deviceName.isEmpty() && deviceInBootloader)
        return {Str(S::StatusDeviceInBootloader), QColor(255, 0, 0), 5};
    if (!deviceName.isEmpty())
        return {Str(S::StatusYourDevice) + u' ' + deviceName + Str(S::StatusIsConnected),
                QColor(0, 128, 0), 5};
    if (devicesIgnored) return {Str(S::StatusDevicesDisabled), QColor(255, 0, 0), 0};
    if (deviceWithoutPermission) return {Str(S::StatusDeviceNoPermission), QColor(255, 0, 0), 0};
    return {Str(S::StatusYourDevice) + Str(S::StatusIsNotConnected), QColor(255, 0, 0), 0};
}

TLevelPanelText LevelPanelText(TAccessLevel level) {
    return {Str(S::StatusYouHave), LevelName(level), Str(S::StatusAccess)};
}

TStatusPanels::TStatusPanels(TStatusSource source, QWidget* parent)
    : QWidget(parent), FSource(std::move(source)) {
    setObjectName(QStringLiteral("StatusPanels"));
    setMinimumHeight(fontMetrics().height() + 8);
}

TDevicePanelText TStatusPanels::DeviceText() const {
    const QString name = FSource.DeviceName ? FSource.DeviceName() : QString();
    const bool ignored = FSource.DevicesIgnored && FSource.DevicesIgnored();
    const bool denied = FSource.DeviceWithoutPermission && FSource.DeviceWithoutPermission();
    const bool bootloader = FSource.DeviceInBootloader && FSource.DeviceInBootloader();
    return DevicePanelText(name, ignored, denied, bootloader);
}

TLevelPanelText TStatusPanels::LevelText() const {
    return LevelPanelText(FSource.Level ? FSource.Level() : LEVEL_4);
}

QRect TStatusPanels::DevicePanelRect() const {
    return {0, 0, std::min(kDevicePanelWidth, width()), height()};
}

QRect TStatusPanels::LevelPanelRect() const {
    const int left = DevicePanelRect().right() + 1;
    return {left, 0, std::max(0, width() - left), height()};
}

QSize TStatusPanels::sizeHint() const {
    return {kDevicePanelWidth + 300, fontMetrics().height() + 8};
}

void TStatusPanels::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor background = palette().color(QPalette::Window);
    const QColor normalText = palette().color(QPalette::WindowText);

    // Panel 1: the device state, with the sunken bevel of a status panel.
    const QRect device = DevicePanelRect();
    p.fillRect(device, background);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = device.adjusted(0, 1, -2, -1);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);

    const TDevicePanelText dev = DeviceText();
    QFont normal = font();
    normal.setBold(false);
    p.setFont(normal);
    const QFontMetrics fm(normal);
    const int textTop = device.top() + (device.height() - fm.height()) / 2;
    p.setPen(dev.Color);
    p.drawText(QRect(device.left() + dev.Indent + 2, textTop, device.width() - dev.Indent - 4,
                     fm.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, dev.Text);

    // Panel 3: "You have " + level (bold, hyperlink colour) + " access", each piece placed
    // where the previous one ends.
    const QRect levelRect = LevelPanelRect();
    p.fillRect(levelRect, background);
    const TLevelPanelText lvl = LevelText();
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetrics fmBold(bold);
    int x = levelRect.left() + 4;
    const int top = levelRect.top() + (levelRect.height() - fm.height()) / 2;
    const int baseline = top + fm.ascent();
    p.setPen(normalText);
    p.setFont(normal);
    p.drawText(x, baseline, lvl.Before);
    x += fm.horizontalAdvance(lvl.Before);
    p.setFont(bold);
    p.setPen(palette().color(QPalette::Link));
    p.drawText(x, baseline, lvl.Level);
    x += fmBold.horizontalAdvance(lvl.Level);
    p.setFont(normal);
    p.setPen(normalText);
    p.drawText(x, baseline, lvl.After);
}

TMainStatusBar::TMainStatusBar(TStatusSource source, QAction* logonAction, QWidget* parent)
    : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    FPanels = new TStatusPanels(std::move(source), this);
    addWidget(FPanels, 1);
    FLogonButton = new QToolButton(this);
    FLogonButton->setObjectName(QStringLiteral("LogonBtn"));
    FLogonButton->setDefaultAction(logonAction);
    FLogonButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A tool button shows its action's text without the "&", and so without its Alt key: the
    // button shows the action's own text, with the key underlined and answering, also after
    // the action changed.
    const auto keepKey = [button = FLogonButton, logonAction] {
        button->setText(logonAction->text());
    };
    keepKey();
    connect(logonAction, &QAction::changed, FLogonButton, keepKey);
    addPermanentWidget(FLogonButton);
    // The button's hint is its tooltip: as a status tip it would replace the device and level
    // panels beside it while the pointer rests on it.
    FLogonButton->installEventFilter(this);
}

bool TMainStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FLogonButton && event->type() == QEvent::StatusTip) return true;
    return QStatusBar::eventFilter(watched, event);
}

void TMainStatusBar::Refresh() {
    FPanels->update();
}

}  // namespace velquin
