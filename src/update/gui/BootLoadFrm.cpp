/*
 * Builds the firmware download dialog and acts as the view of a TBootloaderStateMachine. The
 * constructor lays out the widgets and makes the machine over a shared THexFile and two timers.
 * When a device link is given, it also makes a TControllerBootloaderLink that feeds the machine.
 * Showing the window hands the stored version text and file to the machine, and clicks on the
 * panel, its label or the hidden button go to the machine's DownloadFirmwareClick. The machine
 * reports back through the IBootloadView methods at the end, and its Result alone decides whether
 * the dialog closes as accepted.
 */
#include "BootLoadFrm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>

#include "BootloaderLinkAdapter.h"
#include "HID_USBVelquin.h"
#include "SWDownloadFrm.h"
#include "Strings.h"

namespace velquin {
namespace {

/// A title panel: the caption on a blue gradient.
QFrame* TitlePanel(const char* panelName, const char* labelName, const QString& caption,
                   QWidget* parent) {
    // The gradient is scoped by object name because QLabel derives from QFrame: a plain QFrame
    // selector would paint the caption label with it too.
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(panelName));
    panel->setStyleSheet(QStringLiteral(
        "QFrame#%1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #00548f, "
        "stop:1 #ffffff); }")
                             .arg(QString::fromLatin1(panelName)));
    panel->setFixedHeight(22);
    auto* label = new QLabel(caption, panel);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(label);
    return panel;
}

// Returns the factory's timer when there is a factory and it yields a non-null one, otherwise a
// real Qt timer; it is called once for each of the window's two timers.
std::unique_ptr<ITimerSource> MakeTimer(const std::function<std::unique_ptr<ITimerSource>()>& f) {
    if (f) {
        if (auto t = f()) return t;
    }
    return std::make_unique<TQtTimerSource>();
}

}  // namespace

TBootloadForm::TBootloadForm(THID_VelquinController* link,
                             std::function<std::unique_ptr<ITimerSource>()> makeTimer,
                             QWidget* parent)
    : QDialog(parent),
      FLink(link),
      FBootloaderTimer(MakeTimer(makeTimer)),
      FProgresstimer(MakeTimer(makeTimer)) {
    setObjectName(QStringLiteral("BootloadForm"));
    setWindowTitle(Str(S::BLWindowTitle));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* logo = new TUpdateLogo(this);
    logo->setObjectName(QStringLiteral("LogoImage"));
    auto* label1 = new QLabel(Str(S::BLDoNotDisconnect), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));

    QFrame* newVersionTitle =
        TitlePanel("NewVersionTitle", "NewVersionLabel", Str(S::BLNewVersion), this);
    FVersionLabel = new QLabel(this);
    FVersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    QFrame* firmwareTitle =
        TitlePanel("FirmwareTitle", "FirmwareTitlelabel", Str(S::BLDownloadProgress), this);
    FProgressBar = new QProgressBar(this);
    FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    FProgressBar->setRange(0, 100);
    FProgressBar->setValue(0);
    FDownloadStatusLabel = new QLabel(Str(S::BLDownloading), this);
    FDownloadStatusLabel->setObjectName(QStringLiteral("DownloadStatusLabel"));

    FDownloadFirmwarePanel = new QFrame(this);
    FDownloadFirmwarePanel->setObjectName(QStringLiteral("DownloadFirmwarePanel"));
    FDownloadFirmwarePanel->setFrameShape(QFrame::Box);
    FDownloadFirmwarePanel->setFrameShadow(QFrame::Raised);
    FDownloadFirmwarePanel->setLineWidth(1);
    // The pointing-hand cursor marks the panel as clickable; its clicks arrive through
    // eventFilter, not through a signal.
    FDownloadFirmwarePanel->setCursor(Qt::PointingHandCursor);
    FDownloadLabel = new QLabel(Str(S::BLClickToRun), FDownloadFirmwarePanel);
    FDownloadLabel->setObjectName(QStringLiteral("DownloadLabel"));
    FDownloadLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    FDownloadLabel->setAlignment(Qt::AlignCenter);
    FDownloadLabel->setWordWrap(true);
    auto* panelLayout = new QHBoxLayout(FDownloadFirmwarePanel);
    panelLayout->addWidget(FDownloadLabel);
    // Both the panel and its label are watched, so a release over the label counts the same as one
    // over the bare panel.
    FDownloadFirmwarePanel->installEventFilter(this);
    FDownloadLabel->installEventFilter(this);

    // The button stays hidden, yet its enabled state follows StartEnabledChanged and its click
    // takes the same path as the panel.
    FDownloadFirmwareBtn = new QToolButton(this);
    FDownloadFirmwareBtn->setObjectName(QStringLiteral("DownloadFirmwareBtn"));
    FDownloadFirmwareBtn->setAccessibleName(Str(S::AccDownloadFirmware));
    FDownloadFirmwareBtn->setAccessibleDescription(Str(S::BLClickToRun));
    FDownloadFirmwareBtn->hide();
    connect(FDownloadFirmwareBtn, &QToolButton::clicked, this,
            &TBootloadForm::DownloadFirmwareClick);

    // The memo is hidden but still collects every line the machine reports through LogAdded.
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("Memo"));
    FMemo->setReadOnly(true);
    FMemo->setAccessibleName(Str(S::AccFirmwareMessages));
    FMemo->hide();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // The logo spans rows 0 and 1 of column 0, and the click panel fills column 3 from row 1 to
    // row 3, beside the version, progress and status rows.
    grid->addWidget(logo, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(label1, 0, 1, 1, 3);
    grid->addWidget(newVersionTitle, 1, 1);
    grid->addWidget(FVersionLabel, 1, 2);
    grid->addWidget(firmwareTitle, 2, 1);
    grid->addWidget(FProgressBar, 2, 2);
    grid->addWidget(FDownloadStatusLabel, 3, 1, 1, 2);
    grid->addWidget(FDownloadFirmwarePanel, 1, 3, 3, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(1, 150);
    grid->setColumnMinimumWidth(3, 150);

    // The machine and the adapter share FHexFile, which is declared before both members and so
    // outlives them.
    FMachine = std::make_unique<TBootloaderStateMachine>(FHexFile, *FBootloaderTimer,
                                                         *FProgresstimer);
    FMachine->SetView(this);
    // Without a link no adapter exists, so the machine receives no device events.
    if (FLink) FAdapter = std::make_unique<TControllerBootloaderLink>(*FLink, *FMachine, FHexFile);
    // Start stays disabled until the machine itself enables it.
    StartEnabledChanged(false);
}

TBootloadForm::~TBootloadForm() {
    // When done already ran for this showing, FormClose is not sent a second time.
    if (!FClosing && FMachine) FMachine->FormClose();
    // The link's bootloader events go before the machine they reach.
    FAdapter.reset();
    FMachine.reset();
}

void TBootloadForm::SetFirmware(const QString& versionText, const QString& firmwareFile) {
    FVersionText = versionText;
    FFirmwareFile = firmwareFile;
}

void TBootloadForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, one coming from the window system, does not restart the machine; only a
    // show requested by the program does.
    if (event->spontaneous()) return;
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    // Cleared so that the next done again reports FormClose for this showing.
    FClosing = false;
    FProgressBar->setValue(0);
    // The version and file given to SetFirmware are read only here, so they must be set before the
    // window is shown.
    FMachine->FormShow(FVersionText, FFirmwareFile);
}

void TBootloadForm::DownloadFirmwareClick() {
    FMachine->DownloadFirmwareClick();
}

bool TBootloadForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == FDownloadFirmwarePanel || watched == FDownloadLabel) &&
        event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left-button release while the panel is enabled starts the download; returning
        // true stops the event from reaching the watched widget.
        if (mouse->button() == Qt::LeftButton && FDownloadFirmwarePanel->isEnabled()) {
            DownloadFirmwareClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TBootloadForm::done(int result) {
    // The guard keeps a second done, for example one from CloseRequested after a close, from
    // sending FormClose again.
    if (!FClosing) {
        FClosing = true;
        FMachine->FormClose();
    }
    // Only a completed download closes with OK.
    QDialog::done(FMachine->Result() == TBootloadResult::OK ? Accepted : Rejected);
    (void)result;
}

void TBootloadForm::reject() {
    // While a download runs the window has no close box: the device must not be left
    // half programmed by a click or Escape.
    if (!FCloseBox) return;
    done(Rejected);
}

void TBootloadForm::closeEvent(QCloseEvent* event) {
    // A close from the window system arrives here; without FCloseBox it is ignored, just as reject
    // ignores Escape.
    if (!FCloseBox) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- what the machine reports ----------------------------------------------------------

void TBootloadForm::LogCleared() {
    FMemo->clear();
}

void TBootloadForm::LogAdded(const QString& line) {
    FMemo->appendPlainText(line);
}

void TBootloadForm::StatusChanged(const QString& text) {
    FDownloadStatusLabel->setText(text);
}

void TBootloadForm::ProgressChanged(int position, bool) {
    // The marquee flag is ignored, and positions outside 0..100 are clamped, so 120 shows as 100
    // and -5 as 0.
    FProgressBar->setValue(std::clamp(position, 0, 100));
}

void TBootloadForm::CloseBoxChanged(bool enabled) {
    // Only stored here; reject and closeEvent read it to decide whether the window may close.
    FCloseBox = enabled;
}

void TBootloadForm::StartEnabledChanged(bool enabled) {
    FDownloadFirmwarePanel->setEnabled(enabled);
    FDownloadLabel->setEnabled(enabled);
    FDownloadFirmwareBtn->setEnabled(enabled);
}

void TBootloadForm::VersionChanged(const QString& text) {
    FVersionLabel->setText(text);
}

void TBootloadForm::CloseRequested() {
    // The Accepted passed here is not used: done closes as accepted only when the machine's Result
    // is OK.
    done(Accepted);
}

}  // namespace velquin
