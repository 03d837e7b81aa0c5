/*
 * Turns page changes into requests: a left click on another tab, or the Alt key of a visible,
 * enabled tab, calls OnPageRequest with that tab's index and never changes the current tab here.
 * Key presses and wheel turns are ignored, so they pass on to the parent.
 */
#include "PageTabBar.h"

#include <QKeyEvent>
#include <QShortcutEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace velquin {

TPageTabBar::TPageTabBar(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("PageTabBar"));
    setDocumentMode(true);
    setDrawBase(false);
    setExpanding(false);
    setFocusPolicy(Qt::NoFocus);
    // Page tabs drawn as buttons.
    setStyleSheet(QStringLiteral(
        "QTabBar::tab {"
        "  border: 1px solid #8a9bb0; border-radius: 4px; padding: 5px 16px;"
        "  margin: 3px 2px 2px 2px; color: #1f3550;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dfe6ee);"
        "}"
        "QTabBar::tab:hover { border-color: #3a6ea5; }"
        "QTabBar::tab:selected {"
        "  color: white; border-color: #24507f;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4f86c0, stop:1 #2c5f96);"
        "}"));
}

void TPageTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = tabAt(event->position().toPoint());
    // Accepted even on empty space or the current tab, so the press does not propagate further.
    event->accept();
    // tabAt gives -1 outside every tab; with no handler set, a click does nothing.
    if (index >= 0 && index != currentIndex() && OnPageRequest) OnPageRequest(index);
}

void TPageTabBar::keyPressEvent(QKeyEvent* event) {
    // Pages change only by a click or the window's own rules.
    event->ignore();
}

void TPageTabBar::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

bool TPageTabBar::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        // The tab bar would change the page itself; the window's rule decides instead.
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i) || !isTabEnabled(i)) continue;
            // A tab text of "&Devices" gives Alt+D; the first matching tab takes the key.
            if (QKeySequence::mnemonic(tabText(i)) != key) continue;
            if (i != currentIndex() && OnPageRequest) OnPageRequest(i);
            // Consumed even for the current tab, so QTabBar never switches pages itself.
            return true;
        }
    }
    return QTabBar::event(event);
}

}  // namespace velquin
