#pragma once
// Answering a modal dialog while its exec() runs, as a user at the keyboard and mouse would.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace velquin::test {

/// Runs `action` on the modal dialog of type T as soon as it is shown (from inside its
/// exec()); gives up after about ten seconds.
template <class T>
void WhenModal(std::function<void(T*)> action) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, tries, poll] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // On a real desktop the dialog takes input once the system has shown it.
            if (!QTest::qWaitForWindowExposed(dialog)) return;
            action(dialog);
            return;
        }
        if (++(*tries) < 1000) QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

}  // namespace velquin::test
