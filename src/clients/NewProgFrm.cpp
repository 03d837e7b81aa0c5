/*
 * Builds the modal dialog for giving a client a program: a name edit, a program number from 1 to
 * 10 and a start date shown in the locale's long date format, laid out beside the product logo
 * above an OK button. Callers preset the fields with the setters before showing the dialog and
 * read them back with the getters after it was accepted. OKButtonClick is the only way the dialog
 * accepts, so an empty name never gets through.
 */
#include "NewProgFrm.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "AppContext.h"
#include "CopyProgFrm.h"
#include "MessageBox.h"
#include "PageWidgets.h"
#include "Strings.h"

namespace velquin {

// Only a title bar, system menu and close button are requested, with the fixed-size hint, so the
// window offers no minimize or maximize.
TNewProgForm::TNewProgForm(TAppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FCtx(ctx) {
    setObjectName(QStringLiteral("NewProgForm"));
    setWindowTitle(Str(S::NewProgFormCaption));
    setModal(true);

    auto* logo = ProductLogoLabel(this);
    FProgNameEdit = ProgramNameEdit(this, kMaxNameLength);
    FIdProgSpinEdit = new QSpinBox(this);
    FIdProgSpinEdit->setObjectName(QStringLiteral("IdProgSpinEdit"));
    // QSpinBox clamps any value outside 1..10, including one passed to SetIdProgram.
    FIdProgSpinEdit->setRange(1, 10);
    // The date starts as today until SetStartDate replaces it.
    FStartDateTimePicker = new QDateEdit(QDate::currentDate(), this);
    FStartDateTimePicker->setObjectName(QStringLiteral("StartDateTimePicker"));
    FStartDateTimePicker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    FStartDateTimePicker->setCalendarPopup(true);

    FOKButton = new QPushButton(WithMnemonic(Str(S::DlgOK), 'o'), this);
    FOKButton->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK is also pressed by Enter, so Enter goes through the same
    // empty-name check.
    FOKButton->setDefault(true);
    connect(FOKButton, &QPushButton::clicked, this, &TNewProgForm::OKButtonClick);

    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel(WithMnemonic(Str(S::DlgRenameProgram), 'r'), this);
    nameLabel->setObjectName(QStringLiteral("ProgNameLabel"));
    auto* idLabel = new QLabel(WithMnemonic(Str(S::DlgIdProgram), 'i'), this);
    idLabel->setObjectName(QStringLiteral("IdProgLabel"));
    auto* dateLabel = new QLabel(WithMnemonic(Str(S::DlgStartDate), 's'), this);
    dateLabel->setObjectName(QStringLiteral("StartDateLabel"));
    // Each title takes its Alt key to the field beside it.
    nameLabel->setBuddy(FProgNameEdit);
    idLabel->setBuddy(FIdProgSpinEdit);
    dateLabel->setBuddy(FStartDateTimePicker);
    form->addRow(nameLabel, FProgNameEdit);
    form->addRow(idLabel, FIdProgSpinEdit);
    form->addRow(dateLabel, FStartDateTimePicker);
    auto* top = new QHBoxLayout;
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addLayout(form, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOKButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The window is fixed to the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    NameControls(this);
}

void TNewProgForm::OKButtonClick() {
    // The check is on the raw text, so a name made only of spaces is accepted.
    if (FProgNameEdit->text().isEmpty()) {
        // With no message-box service the refusal is silent, but focus still returns to the name
        // and the dialog stays open.
        if (FCtx.Boxes) FCtx.Boxes->Information(Str(S::EmptyProgramName));
        FProgNameEdit->setFocus();
        return;
    }
    accept();
}

void TNewProgForm::SetProgramName(const QString& name) {
    FProgNameEdit->setText(name);
}
QString TNewProgForm::ProgramName() const {
    return FProgNameEdit->text();
}
void TNewProgForm::SetIdProgram(int id) {
    // Out-of-range ids are clamped by the spin box, so IdProgram may return a different number
    // than was set.
    FIdProgSpinEdit->setValue(id);
}
int TNewProgForm::IdProgram() const {
    return FIdProgSpinEdit->value();
}
void TNewProgForm::SetStartDate(const QDate& date) {
    FStartDateTimePicker->setDate(date);
}
QDate TNewProgForm::StartDate() const {
    return FStartDateTimePicker->date();
}

}  // namespace velquin
