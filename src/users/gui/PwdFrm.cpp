/*
 * Builds the logon's modal password dialog and gives each label and button an Alt key from a
 * chosen letter. OK accepts and Cancel rejects; the caller reads Password() once the dialog has
 * closed. The change-password button gets no connection here, so whoever shows the dialog wires it
 * up. showEvent empties the field each time the dialog is shown, so a password typed before is not
 * offered again.
 */
#include "PwdFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Strings.h"

namespace velquin {

namespace {

/// The text with Alt and its first `letter` (any case) as the button's key.
QString Mnemonic(QString text, QChar letter) {
    // Escaping '&' first means only the inserted marker counts. For "Password" with 's', the first
    // s, at index 2, gets the marker, which gives "Pa&ssword". When the letter is absent, the text
    // gets no Alt key.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const int at = text.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at >= 0) text.insert(at, QLatin1Char('&'));
    return text;
}

}  // namespace

TPwdForm::TPwdForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("PwdForm"));
    setWindowTitle(Str(S::PwdCaption));
    setModal(true);

    FPasswordLabel = new QLabel(Mnemonic(Str(S::PwdLabel), 's'), this);
    FPasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    FPasswordEdit = new QLineEdit(this);
    FPasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    FPasswordEdit->setEchoMode(QLineEdit::Password);
    FPasswordLabel->setBuddy(FPasswordEdit);

    FOKButton = new QPushButton(Mnemonic(Str(S::PwdOK), 'o'), this);
    FOKButton->setObjectName(QStringLiteral("OKBtn"));
    // As the default button, OK takes Enter from the field. The other two have autoDefault off, so
    // focusing them never moves Enter away from OK.
    FOKButton->setDefault(true);
    FCancelButton = new QPushButton(Mnemonic(Str(S::PwdCancel), 'c'), this);
    FCancelButton->setObjectName(QStringLiteral("CancelBtn"));
    // Shown only to the administrator, who sets the practice's passwords with it.
    FChangePwdButton = new QPushButton(Mnemonic(Str(S::PwdChange), 'p'), this);
    FChangePwdButton->setObjectName(QStringLiteral("ChangePwdBtn"));
    FChangePwdButton->setAutoDefault(false);
    FCancelButton->setAutoDefault(false);

    connect(FOKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(FPasswordLabel);
    fieldRow->addWidget(FPasswordEdit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FChangePwdButton);
    buttons->addStretch(1);
    buttons->addWidget(FOKButton);
    buttons->addWidget(FCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fieldRow);
    layout->addLayout(buttons);
    setMinimumWidth(340);
}

QString TPwdForm::Password() const {
    return FPasswordEdit->text();
}

void TPwdForm::showEvent(QShowEvent* event) {
    // The field is emptied before the base call on every show, not just the first, so a dialog
    // shown again starts empty with the cursor in the field.
    FPasswordEdit->clear();
    FPasswordEdit->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

}  // namespace velquin
