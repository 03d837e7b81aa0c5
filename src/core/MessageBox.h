#pragma once
// The one way the program shows a modal box. Page code asks this facade; the desktop
// program plugs in real boxes, the command-line tools print, and tests queue answers.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace velquin {

enum class MsgKind { Information, Confirmation, Warning, Error };

enum MsgButton : unsigned {
    MB_None = 0,
    MB_Ok = 1u << 0,
    MB_Cancel = 1u << 1,
    MB_Yes = 1u << 2,
    MB_No = 1u << 3,
    MB_Abort = 1u << 4,
    MB_Retry = 1u << 5,
    MB_Ignore = 1u << 6,
};

class TMessageBoxes {
public:
    virtual ~TMessageBoxes() = default;
    /// Shows a box with the given buttons (a MsgButton mask) and returns the one pressed.
    virtual MsgButton Show(MsgKind kind, const QString& text, unsigned buttons) = 0;

    void Information(const QString& text) { Show(MsgKind::Information, text, MB_Ok); }
    void Warning(const QString& text) { Show(MsgKind::Warning, text, MB_Ok); }
    void Error(const QString& text) { Show(MsgKind::Error, text, MB_Ok); }
    bool ConfirmYesNo(const QString& text) {
        return Show(MsgKind::Confirmation, text, MB_Yes | MB_No) == MB_Yes;
    }
};

/// Writes every box to standard error and answers with the first button of the mask
/// (command-line tools have nobody to ask).
class TStderrMessageBoxes final : public TMessageBoxes {
public:
    MsgButton Show(MsgKind kind, const QString& text, unsigned buttons) override;
};

/// Records what was shown and answers from a queue; an empty queue answers with the
/// first button of the mask. Tests check Shown and that every answer was used.
class TScriptedMessageBoxes final : public TMessageBoxes {
public:
    struct Entry {
        MsgKind Kind;
        QString Text;
        unsigned Buttons;
    };
    std::vector<Entry> Shown;
    std::deque<MsgButton> Answers;
    /// Runs while a box is "open", before it is answered: a test lets the program's events
    /// go on here, as they do under a real modal box.
    std::function<void(const Entry&)> WhileShown;

    MsgButton Show(MsgKind kind, const QString& text, unsigned buttons) override;
    QStringList Texts() const;
    void Clear() { Shown.clear(); }
};

/// The first button of a mask in the order Ok, Yes, No, Cancel, Abort, Retry, Ignore.
MsgButton FirstButton(unsigned buttons);

}  // namespace velquin
