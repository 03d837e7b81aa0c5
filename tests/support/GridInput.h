#pragma once
// A user's hands on a session grid: presses, releases and keys at the places a user would use
// them, on a real X server, and a picture of the stored sessions to tell what an edit wrote.
// The day grids of the program configuration and the session grid of the Programs page are
// all driven through this.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QProcess>
#include <QSpinBox>
#include <QTest>
#include <QWidget>
#include <functional>

#include "Sqlite.h"

namespace velquin::test {

/// Every row of `table` in ID order, each value with its storage type: equal pictures mean
/// that nothing in the table changed.
inline QMap<qint64, QMap<QString, QString>> DumpTable(TDbConnection& db, const QString& table) {
    QMap<qint64, QMap<QString, QString>> rows;
    auto q = db.Prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY ID;").arg(table));
    while (q.Step()) {
        QMap<QString, QString> row;
        for (int c = 0; c < q.ColumnCount(); ++c) {
            const QVariant v = q.Value(c);
            row.insert(q.ColumnName(c), v.isNull() ? QStringLiteral("NULL")
                                                   : QString::fromLatin1(v.typeName()) +
                                                         QLatin1Char(':') + v.toString());
        }
        rows.insert(q.Int(0), row);
    }
    return rows;
}

/// The changes between two pictures as "<label>.<column>=<new value>", sorted; `label`
/// names a row by its ID (for instance "S3" for the day's third session).
inline QStringList TableChanges(const QMap<qint64, QMap<QString, QString>>& before,
                                const QMap<qint64, QMap<QString, QString>>& after,
                                const std::function<QString(qint64)>& label) {
    QStringList out;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.value(it.key());
        if (old.isEmpty()) {
            out << label(it.key()) + QStringLiteral(" added");
            continue;
        }
        for (auto c = it->cbegin(); c != it->cend(); ++c)
            if (old.value(c.key()) != c.value())
                out << QStringLiteral("%1.%2=%3")
                           .arg(label(it.key()), c.key(), c.value().section(QLatin1Char(':'), 1));
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) out << label(it.key()) + QStringLiteral(" removed");
    out.sort();
    return out;
}

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Shows `window` and waits until the window manager has made it the active window, so the
/// first event meets the focus a user's would.
inline void ShowActive(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the window never became active";
}

/// The in-place editor open in `view` (the focused one, or a visible cell editor).
inline QWidget* OpenCellEditor(QAbstractItemView* view) {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w->parentWidget() == view->viewport()) return w;
    for (QObject* o : view->viewport()->children())
        if (auto* w = qobject_cast<QWidget*>(o);
            w && w->isVisible() && w->objectName().startsWith(QLatin1String("Cell")))
            return w;
    return nullptr;
}

/// The drop-down list of a drop-down editor, when it is open.
inline QAbstractItemView* OpenList(QWidget* editor) {
    auto* combo = qobject_cast<QComboBox*>(editor);
    return combo && combo->view()->isVisible() ? combo->view() : nullptr;
}

inline QPoint CellCentre(QAbstractItemView* view, const QModelIndex& index) {
    return view->visualRect(index).center();
}

/// Presses the left button on a cell and keeps it down.
inline void PressCell(QAbstractItemView* view, const QModelIndex& index) {
    QTest::mouseMove(view->viewport(), CellCentre(view, index));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(view, index));
}

/// Lets the button go where it was pressed. The pointer is grabbed by whatever opened
/// meanwhile (a drop-down's list), so the release goes where the system sends it.
inline void ReleaseCell(QAbstractItemView* view, const QModelIndex& index) {
    QWidget* target = QWidget::mouseGrabber();
    if (!target) target = view->viewport();
    const QPoint global = view->viewport()->mapToGlobal(CellCentre(view, index));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, target->mapFromGlobal(global));
}

/// A key pressed on whatever has the keyboard focus (an open list takes it).
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(target, key, mods);
}

/// Picks `text` in an open drop-down list with the mouse, as a user does.
inline void PickInOpenList(QAbstractItemView* list, const QString& text) {
    const auto* model = list->model();
    for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
        const QModelIndex i = model->index(r, 0, list->rootIndex());
        if (i.data().toString() != text) continue;
        list->scrollTo(i);
        const QPoint at = list->visualRect(i).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return;
    }
    ADD_FAILURE() << "no entry " << text.toStdString() << " in the open list";
}

/// Replaces an editor's text by typing (select all, then the keys).
inline void TypeIntoEditor(QWidget* editor, const QString& text) {
    QWidget* target = editor;
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        target = combo->lineEdit();
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) spin->selectAll();
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(target, text);
}

/// A real click of `button` (1 left, 3 right) on the X server at a global screen point: the
/// system's own press and release, so context menus open as they do for a hand on the mouse.
inline bool XClick(QPoint at, int button) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.1",
                   "click", QString::number(button)});
    if (!xdotool.waitForStarted(5000)) return false;
    if (!QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 10000))
        return false;
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

/// A real drag on the X server, as a hand on the mouse makes it: press at `from`, move past
/// the drag distance, move to `to`, release (global screen points). The program's event loop
/// runs meanwhile, so its own drag and drop carries the data. False when xdotool failed.
inline bool XDrag(QPoint from, QPoint to) {
    auto n = [](int v) { return QString::number(v); };
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"mousemove",
                                              n(from.x()),
                                              n(from.y()),
                                              "sleep",
                                              "0.2",
                                              "mousedown",
                                              "1",
                                              "mousemove",
                                              n(from.x() + 12),
                                              n(from.y() + 12),
                                              "sleep",
                                              "0.2",
                                              "mousemove",
                                              n((from.x() + to.x()) / 2),
                                              n((from.y() + to.y()) / 2),
                                              "sleep",
                                              "0.2",
                                              "mousemove",
                                              n(to.x()),
                                              n(to.y()),
                                              "sleep",
                                              "0.3",
                                              "mouseup",
                                              "1"});
    if (!xdotool.waitForStarted(5000)) return false;
    if (!QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 15000))
        return false;
    QTest::qWait(200);
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

}  // namespace velquin::test
