/*
 * Two non-interactive box implementations, and the helper both use to answer when nobody chooses.
 */
#include "MessageBox.h"

#include <cstdio>

namespace velquin {

MsgButton FirstButton(unsigned buttons) {
    // The order is fixed, not that of the bits: Yes|Cancel gives Yes. An empty mask, or one with
    // only unknown bits, gives Ok.
    for (MsgButton b : {MB_Ok, MB_Yes, MB_No, MB_Cancel, MB_Abort, MB_Retry, MB_Ignore})
        if (buttons & b) return b;
    return MB_Ok;
}

MsgButton TStderrMessageBoxes::Show(MsgKind kind, const QString& text, unsigned buttons) {
    const char* prefix = kind == MsgKind::Error     ? "error: "
                         : kind == MsgKind::Warning ? "warning: "
                                                    : "";
    std::fprintf(stderr, "%s%s\n", prefix, text.toLocal8Bit().constData());
    return FirstButton(buttons);
}

MsgButton TScriptedMessageBoxes::Show(MsgKind kind, const QString& text, unsigned buttons) {
    Shown.push_back({kind, text, buttons});
    if (WhileShown) {
        const Entry shown = Shown.back();  // the hook may show further boxes
        WhileShown(shown);
    }
    // Boxes opened inside the hook take their answers first, so answers are used in the order
    // boxes close, not the order of Shown; an answer need not be in the mask.
    if (Answers.empty()) return FirstButton(buttons);
    const MsgButton answer = Answers.front();
    Answers.pop_front();
    return answer;
}

QStringList TScriptedMessageBoxes::Texts() const {
    QStringList out;
    for (const auto& e : Shown) out << e.Text;
    return out;
}

}  // namespace velquin
