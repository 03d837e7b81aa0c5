/*
 * Draws the small update logo and builds the non-modal software download window that serves
 * TUpdateFlow as its ISWDownloadView. The flow sets the version text, shows the window with
 * ShowWindow, moves the bar through SetPosition and hides it with CloseWindow. The window itself
 * only resets, centres and clamps the bar, and refuses Escape.
 */
#include "SWDownloadFrm.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

#include "Strings.h"

namespace velquin {

TUpdateLogo::TUpdateLogo(QWidget* parent) : QWidget(parent) {
    // A fixed 48 by 48 size, matching sizeHint, so the layout never stretches the drawing.
    setFixedSize(48, 48);
}

void TUpdateLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 2 pixels so the antialiased edge of the circle is not clipped by the widget border.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 84, 147));
    p.drawEllipse(r);
    // Three sound waves leaving the ear.
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // Radii 8, 15 and 22 give three widening arcs, each spanning 90 degrees around the
        // right-hand direction (start -45, in Qt's 1/16-degree units). Their circles are centred 6
        // pixels left of the disc's centre.
        const double d = 8 + i * 7;
        p.drawArc(QRectF(r.center().x() - d - 6, r.center().y() - d, 2 * d, 2 * d), -45 * 16,
                  90 * 16);
    }
}

TSWDownloadForm::TSWDownloadForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SWDownloadForm"));
    setWindowTitle(Str(S::UpdSWWindowTitle));
    // A fixed border and no title-bar buttons: the window goes when the download has ended.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setModal(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* logo = new TUpdateLogo(this);
    logo->setObjectName(QStringLiteral("LogoImage"));
    FVersionLabel = new QLabel(this);
    FVersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    FVersionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* title = new QLabel(Str(S::UpdSWDownloadProgress), this);
    title->setObjectName(QStringLiteral("DownloadProgressLabel"));
    FProgressBar = new QProgressBar(this);
    FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    FProgressBar->setRange(0, 100);
    FProgressBar->setValue(0);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->addWidget(logo, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(FVersionLabel, 0, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(title, 1, 1, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(FProgressBar, 2, 0, 1, 2);
}

void TSWDownloadForm::SetVersionText(const QString& text) {
    FVersionLabel->setText(text);
}

void TSWDownloadForm::ShowWindow() {
    // The bar is reset before showing, so a window reused for a second download starts at 0.
    FProgressBar->setValue(0);
    // Centred on the owner's outer frame when there is an owner; without one the window keeps its
    // position.
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void TSWDownloadForm::CloseWindow() {
    hide();
}

int TSWDownloadForm::Position() const {
    return FProgressBar->value();
}

void TSWDownloadForm::SetPosition(int position) {
    // Out-of-range positions are clamped, so 150 shows as 100.
    FProgressBar->setValue(std::clamp(position, 0, 100));
}

void TSWDownloadForm::keyPressEvent(QKeyEvent* event) {
    // Escape does not close it: the window belongs to the download.
    if (event->key() == Qt::Key_Escape) return;
    // Every other key keeps QDialog's handling; only Escape, which QDialog would turn into reject
    // and so hide the window, is swallowed.
    QDialog::keyPressEvent(event);
}

}  // namespace velquin
