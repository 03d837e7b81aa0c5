#include "QtMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "Strings.h"

namespace velquin {
namespace {

struct TButtonMap {
    MsgButton Ours;
    QMessageBox::StandardButton Qt;
};
constexpr TButtonMap kButtons[] = {
    {MB_Ok, QMessageBox::Ok},         {MB_Yes, QMessageBox::Yes},
    {MB_No, QMessageBox::No},         {MB_Cancel, QMessageBox::Cancel},
    {MB_Abort, QMessageBox::Abort},   {MB_Retry, QMessageBox::Retry},
    {MB_Ignore, QMessageBox::Ignore},
};

QMessageBox::Icon IconOf(MsgKind kind) {
    switch (kind) {
        case MsgKind::Information:
            return QMessageBox::Information;
        case MsgKind::Confirmation:
            return QMessageBox::Question;
        case MsgKind::Warning:
            return QMessageBox::Warning;
        case MsgKind::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MsgButton TQtMessageBoxes::Show(MsgKind kind, const QString& text, unsigned buttons) {
    if (buttons == MB_None) buttons = MB_Ok;
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    if (!parent) parent = FFallbackParent.data();

    QMessageBox box(IconOf(kind), Str(S::AppTitle), text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    // Texts carry names the user typed: never read as markup.
    box.setTextFormat(Qt::PlainText);
    QMessageBox::StandardButtons qtButtons;
    for (const auto& b : kButtons)
        if (buttons & b.Ours) qtButtons |= b.Qt;
    box.setStandardButtons(qtButtons);
    // Every button answers to Alt and its first letter.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(QStringLiteral("&") + Str(S::DlgOK));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QStringLiteral("&") + Str(S::DlgCancel));
    // The first button of the mask is the default, as in every box of the program.
    const MsgButton first = FirstButton(buttons);
    for (const auto& b : kButtons)
        if (b.Ours == first) box.setDefaultButton(b.Qt);
    // Escape means Cancel, else No, else the only button.
    if (buttons & MB_Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons & MB_No)
        box.setEscapeButton(QMessageBox::No);

    const int result = box.exec();
    for (const auto& b : kButtons)
        if (result == b.Qt) return b.Ours;
    // Closed by the window manager without a button: the escape choice.
    if (buttons & MB_Cancel) return MB_Cancel;
    if (buttons & MB_No) return MB_No;
    return first;
}

}  // namespace velquin
