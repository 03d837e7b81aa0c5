#pragma once
// Answering a modal dialog while its exec() runs, as a user at the keyboard and mouse would.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

namespace velquin::test {

namespace detail {
template <class T>
void PollModal(const std::function<void(T*)>& action, int tries) {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
        // On a real desktop the dialog takes input once the system has shown it.
        if (!QTest::qWaitForWindowExposed(dialog)) return;
        action(dialog);
        return;
    }
    // Each try schedules the next with its own copy: nothing refers to itself, so nothing
    // outlives the dialog's answer.
    if (tries < 1000) QTimer::singleShot(10, [action, tries] { PollModal<T>(action, tries + 1); });
}
}  // namespace detail

/// Runs `action` on the modal dialog of type T as soon as it is shown (from inside its
/// exec()); gives up after about ten seconds.
template <class T>
void WhenModal(std::function<void(T*)> action) {
    QTimer::singleShot(0, [action = std::move(action)] { detail::PollModal<T>(action, 0); });
}

}  // namespace velquin::test
