#pragma once
// The desktop program's message boxes: the four kinds of the facade as real modal boxes.
// This is the one place of the program that shows a QMessageBox.

#include <QPointer>
#include <QWidget>

#include "MessageBox.h"

namespace velquin {

class TQtMessageBoxes final : public TMessageBoxes {
public:
    /// Boxes are centred on the active window, else on `fallbackParent` when set.
    void SetFallbackParent(QWidget* parent) { FFallbackParent = parent; }
    MsgButton Show(MsgKind kind, const QString& text, unsigned buttons) override;

private:
    QPointer<QWidget> FFallbackParent;
};

}  // namespace velquin
