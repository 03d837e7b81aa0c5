/*
 * Builds the small modal dialog that asks for a program name and a day count, along with the logo
 * and name-field helpers that the other small program dialogs reuse. The constructor creates and
 * names each control, connects OK to accept and Cancel to reject, and places the logo beside a
 * two-row form above a right-aligned row of buttons. The setters and getters only move values into
 * and out of the two fields; the dialog keeps no other state.
 */
#include "CopyProgFrm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DBData.h"
#include "PageWidgets.h"
#include "Strings.h"

namespace velquin {

QPixmap ProductLogo(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size * 0.32, size * 0.5);
    for (int i = 0; i < 3; ++i) {
        const double r = size * (0.18 + 0.14 * i);
        p.setPen(QPen(QColor(31, 94, 160), size * 0.06, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are in sixteenths of a degree, so each arc starts at -50° and sweeps 100°,
        // spanning -50° to +50°; the arcs open toward the right of the centre.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(31, 94, 160));
    p.drawEllipse(c, size * 0.1, size * 0.1);
    return pm;
}

QLabel* ProductLogoLabel(QWidget* parent) {
    auto* logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("LogoImage"));
    logo->setPixmap(ProductLogo(48));
    return logo;
}

QLineEdit* ProgramNameEdit(QWidget* parent, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("ProgNameEdit"));
    // The field refuses typing beyond maxLength, and the same hint serves as the tooltip and as
    // the placeholder shown while the field is empty.
    edit->setMaxLength(maxLength);
    edit->setToolTip(Str(S::DlgMax20Hint));
    edit->setPlaceholderText(Str(S::DlgMax20Hint));
    return edit;
}

TCopyProgForm::TCopyProgForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CopyProgForm"));
    setWindowTitle(Str(S::CopyProgFormCaption));
    setModal(true);

    auto* logo = ProductLogoLabel(this);
    FProgNameEdit = ProgramNameEdit(this, kMaxNameLength);

    FDayCountLabel = new QLabel(WithMnemonic(Str(S::DlgModifyDaycount), 'm'), this);
    FDayCountLabel->setObjectName(QStringLiteral("DayCountLabel"));
    FDayCountSpinEdit = new QSpinBox(this);
    FDayCountSpinEdit->setObjectName(QStringLiteral("DayCountSpinEdit"));
    FDayCountSpinEdit->setRange(1, MAX_PROGRAM_DAYS);

    FOKButton = new QPushButton(WithMnemonic(Str(S::DlgOK), 'o'), this);
    FOKButton->setObjectName(QStringLiteral("OKButton"));
    // OK is the default button and Cancel can never become one, so Enter anywhere in the dialog
    // accepts it.
    FOKButton->setDefault(true);
    FCancelBtn = new QPushButton(WithMnemonic(Str(S::DlgCancel), 'c'), this);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    FCancelBtn->setAutoDefault(false);
    connect(FOKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* nameLabel = new QLabel(WithMnemonic(Str(S::DlgRenameProgram), 'r'), this);
    nameLabel->setObjectName(QStringLiteral("ProgNameLabel"));
    auto* form = new QFormLayout;
    // Each title takes its Alt key to the field beside it.
    nameLabel->setBuddy(FProgNameEdit);
    FDayCountLabel->setBuddy(FDayCountSpinEdit);
    form->addRow(nameLabel, FProgNameEdit);
    form->addRow(FDayCountLabel, FDayCountSpinEdit);
    auto* top = new QHBoxLayout;
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addLayout(form, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOKButton);
    buttons->addWidget(FCancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    NameControls(this);
}

void TCopyProgForm::SetProgramName(const QString& name) {
    FProgNameEdit->setText(name);  // longer names are cut to the field's length
}

QString TCopyProgForm::ProgramName() const {
    return FProgNameEdit->text();
}

void TCopyProgForm::SetDayCount(int days) {
    FDayCountSpinEdit->setValue(days);  // kept within 1 to 20 by the field
}

int TCopyProgForm::DayCount() const {
    return FDayCountSpinEdit->value();
}

// Hiding leaves the field's value untouched, so DayCount() still returns what SetDayCount() put
// there.
void TCopyProgForm::SetDayCountVisible(bool visible) {
    FDayCountLabel->setVisible(visible);
    FDayCountSpinEdit->setVisible(visible);
}

}  // namespace velquin
