/*
 * Draws the program picture and builds the About window that also serves as the splash.
 * TProgramPicture paints every shape and text from one unit derived from its own size, so the
 * picture scales with the window. TAboutForm places the picture above a bottom row holding the
 * version label and the close button. Each time it is shown, the form shrinks to the screen's
 * available area if needed and centres itself on a visible owner window, or else on the screen,
 * without leaving that area.
 */
#include "AboutFrm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Strings.h"
#include "Pictures.h"

namespace velquin {

TProgramPicture::TProgramPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProgramPicture"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TProgramPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);

    const QRectF r = rect();
    // The largest unit for which a 16 x 9 grid fits: 640 x 360 gives min(40, 40) = 40, while 990 x
    // 590 gives min(61.875, 65.6) = 61.875, so there the width decides.
    const double unit = std::min(r.width() / 16.0, r.height() / 9.0);
    const QPointF centre(r.left() + r.width() * 0.3, r.center().y());

    // Sound waves leaving a headset: the program's picture of listening training.
    for (int i = 0; i < 5; ++i) {
        // Five rings with radii from 1.2 to 4.4 units, fading from alpha 1.0 down to 0.32.
        const double radius = unit * (1.2 + 0.8 * i);
        QColor c = QColor(31, 94, 160);
        c.setAlphaF(1.0 - 0.17 * i);
        p.setPen(QPen(c, unit * 0.22, Qt::SolidLine, Qt::RoundCap));
        const QRectF arc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Qt angles are in sixteenths of a degree: one arc spans -50 to +50 degrees on the right,
        // the other 130 to 230 degrees on the left.
        p.drawArc(arc, -50 * 16, 100 * 16);
        p.drawArc(arc, 130 * 16, 100 * 16);
    }
    QLinearGradient dot(centre - QPointF(unit, unit), centre + QPointF(unit, unit));
    dot.setColorAt(0, QColor(70, 160, 220));
    dot.setColorAt(1, QColor(20, 70, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(centre, unit * 0.8, unit * 0.8);

    QFont big = font();
    // Pixel sizes follow the unit, so the text grows and shrinks with the drawing.
    big.setPixelSize(static_cast<int>(unit * 1.6));
    big.setBold(true);
    p.setFont(big);
    p.setPen(QColor(20, 60, 110));
    const QRectF textRect(r.left() + r.width() * 0.5, r.top(), r.width() * 0.48, r.height() * 0.5);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Velquin"));
    QFont small = font();
    small.setPixelSize(static_cast<int>(unit * 0.75));
    small.setItalic(true);
    p.setFont(small);
    p.setPen(QColor(60, 110, 160));
    const QRectF subRect(r.left() + r.width() * 0.5, r.center().y() + unit * 0.2, r.width() * 0.48,
                         r.height() * 0.5);
    p.drawText(subRect, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Program Manager"));
}

TAboutForm::TAboutForm(const QString& versionText, bool showCloseButton, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(Str(S::AppTitle));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* picture = new TProgramPicture(this);
    FTitleLabel = new QLabel(Str(S::AppTitle), this);
    FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    FTitleLabel->hide();
    FVersionLabel = new QLabel(versionText, this);
    FVersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    FVersionLabel->setAlignment(Qt::AlignCenter);
    FCloseButton = new QToolButton(this);
    FCloseButton->setObjectName(QStringLiteral("CloseBtn"));
    FCloseButton->setIcon(Picture(TPicture::Close));
    FCloseButton->setIconSize(QSize(32, 32));
    FCloseButton->setAutoRaise(true);
    // Alt+C closes as the button does; Escape closes the window as every dialog's does.
    FCloseButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    // The tooltip shows the shortcut in the platform's native notation.
    FCloseButton->setToolTip(
        StrF(S::HintWithKeyFmt, {Str(S::AboutClose),
                                 FCloseButton->shortcut().toString(QKeySequence::NativeText)}));
    FCloseButton->setAccessibleName(Str(S::AboutClose));
    FCloseButton->setAccessibleDescription(Str(S::AccAboutCloseDesc));
    FCloseButton->setVisible(showCloseButton);
    // Clicking accepts the dialog, so exec() returns Accepted.
    connect(FCloseButton, &QToolButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addSpacing(48);
    bottom->addWidget(FVersionLabel, 1);
    bottom->addWidget(FCloseButton, 0, Qt::AlignRight | Qt::AlignBottom);
    // Without the button, a matching 48 pixels on the right balances the spacing on the left, so
    // the version label stays centred.
    if (!showCloseButton) bottom->addSpacing(48);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addLayout(bottom);
}

void TAboutForm::showEvent(QShowEvent* event) {
    // Centred on the main window; the splash has none and takes the screen. A screen with
    // less room than the window (a large scale) gets a smaller one: the picture scales.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect avail = s ? s->availableGeometry() : QRect();
    // Only a screen with less room shrinks the window: an available area of 1280 x 560 gives 990 x
    // 560.
    if (avail.isValid()) setFixedSize(QSize(kWidth, kHeight).boundedTo(avail.size()));
    QRect area = avail;
    // The owner's frame is the centring area only while it is visible; otherwise the screen's
    // available area is used.
    if (owner && owner->isVisible()) area = owner->frameGeometry();
    if (area.isValid()) {
        QRect r(area.center() - QPoint(width() / 2, height() / 2), size());
        if (avail.isValid()) {
            // Clamps the position so the whole window lies inside the available area: with an area
            // spanning 0 to 1279 and a width of 990, the left edge stays between 0 and 290.
            r.moveLeft(std::max(avail.left(), std::min(r.left(), avail.right() - r.width() + 1)));
            r.moveTop(std::max(avail.top(), std::min(r.top(), avail.bottom() - r.height() + 1)));
        }
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}

}  // namespace velquin
