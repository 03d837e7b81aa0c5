/*
 * Builds the modal dialog that gives Level 1 to Level 4 a new password and turns the table's
 * answer into a message box. OKClicked first checks that both fields agree, then hands the
 * password and the udat path to TPasswordTable::ChangePassword, which alone decides on blanks,
 * reuse and writing. Only a Changed answer closes the dialog through accept. Every other answer
 * leaves it open. The answers that blame the typed text also empty both fields and put the focus
 * back on the first one.
 */
#include "ChangePwdFrm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "MessageBox.h"
#include "Strings.h"
#include "User_u.h"

namespace velquin {

namespace {
// Both password fields are made the same way, so their text is hidden and each can be found by its
// object name.
QLineEdit* PasswordField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

/// A label whose Alt key is its first letter and that leads to `buddy`.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    QString marked = text;
    // Doubling every '&' first keeps a literal ampersand in the text from becoming a mnemonic; the
    // leading '&' then makes the first character the Alt key, so "Level" becomes "&Level" and
    // Alt+L moves to the buddy.
    marked.replace(QLatin1Char('&'), QStringLiteral("&&")).prepend(QLatin1Char('&'));
    auto* label = new QLabel(marked, parent);
    label->setBuddy(buddy);
    return label;
}
}  // namespace

TChangePwdForm::TChangePwdForm(TPasswordTable& passwords, QString udatPath, TMessageBoxes& boxes,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FPasswords(passwords),
      FUdatPath(std::move(udatPath)),
      FBoxes(boxes) {
    setObjectName(QStringLiteral("ChangePwdForm"));
    setWindowTitle(Str(S::PwdChangeCaption));
    setModal(true);

    // Each item carries its level code as item data, so OKClicked reads the level back from
    // currentData and not from the shown name; the first item, LEVEL_4, is the one selected when
    // the dialog opens.
    FLevel = new QComboBox(this);
    FLevel->setObjectName(QStringLiteral("LevelChoice"));
    // Highest first: the administrator usually sets the practitioners' level.
    for (TAccessLevel level : {LEVEL_4, LEVEL_3, LEVEL_2, LEVEL_1})
        FLevel->addItem(LevelName(level), QVariant::fromValue(level));
    FNew = PasswordField("NewPasswordEdit", this);
    FRepeat = PasswordField("RepeatPasswordEdit", this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FOK = buttons->button(QDialogButtonBox::Ok);
    FOK->setObjectName(QStringLiteral("OKBtn"));
    FOK->setText(QStringLiteral("&") + Str(S::PwdOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&") + Str(S::PwdCancel));
    // OK is wired to clicked and not to the box's accepted signal, so pressing it never closes the
    // dialog by itself; only OKClicked calls accept, and only after a Changed answer.
    connect(FOK, &QPushButton::clicked, this, &TChangePwdForm::OKClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(BuddyLabel(Str(S::PwdChangeLevel), FLevel, this), FLevel);
    form->addRow(BuddyLabel(Str(S::PwdChangeNew), FNew, this), FNew);
    form->addRow(BuddyLabel(Str(S::PwdChangeRepeat), FRepeat, this), FRepeat);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

void TChangePwdForm::OKClicked() {
    const auto level = FLevel->currentData().value<TAccessLevel>();
    // again reports a fault in what was typed: it warns, empties both fields and refocuses the
    // first, so the user types the pair afresh.
    auto again = [this](S text) {
        FBoxes.Warning(Str(text));
        FNew->clear();
        FRepeat->clear();
        FNew->setFocus(Qt::OtherFocusReason);
    };
    // A mismatched pair is turned away here, before the table is asked, so it never reaches
    // ChangePassword or the file.
    if (FNew->text() != FRepeat->text()) return again(S::PwdChangeMismatch);
    switch (FPasswords.ChangePassword(level, FNew->text(), FUdatPath)) {
        case TPasswordTable::TChange::Changed:
            // The fields are emptied before the information box, so the typed password is gone
            // while the box is up and after the dialog closes.
            FNew->clear();
            FRepeat->clear();
            FBoxes.Information(StrF(S::PwdChangeDone, {LevelName(level)}));
            accept();
            return;
        case TPasswordTable::TChange::Empty:
            return again(S::PwdChangeEmpty);
        case TPasswordTable::TChange::UsedByAnother:
            return again(S::PwdChangeInUse);
        // NotChangeable and NotWritten keep the typed text, because the password itself was not at
        // fault; NotWritten names the file path in its error box.
        case TPasswordTable::TChange::NotChangeable:
            FBoxes.Warning(StrF(S::PwdChangeNotChangeable, {LevelName(level)}));
            return;
        case TPasswordTable::TChange::NotWritten:
            FBoxes.Error(StrF(S::PwdChangeNotWritten, {FUdatPath}));
            return;
    }
}

}  // namespace velquin
