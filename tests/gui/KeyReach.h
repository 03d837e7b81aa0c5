#pragma once
// What the Alt keys of a window reach: the keys that reach more than one control shown at the
// same time, and the controls no key reaches (a button without a key, an input control no
// title with a key names).

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace velquin::test {

/// Shown in `top` (as far as `top` decides): not hidden itself or by a parent up to `top`.
inline bool ShownIn(const QWidget* w, const QWidget* top) {
    return w->window() == top && w->isVisibleTo(top);
}

/// Alt keys that reach more than one control shown in `top` at once, as "key: controls".
inline QStringList SharedKeys(QWidget* top) {
    QMap<QString, QStringList> keys;
    auto add = [&](const QKeySequence& k, const QString& who) {
        if (!k.isEmpty()) keys[k.toString()] << who;
    };
    // A button's key: its text's letter, or the key a picture button was given.
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
        if (ShownIn(b, top)) add(b->shortcut(), b->objectName() + u'/' + b->text());
    for (QLabel* l : top->findChildren<QLabel*>())
        if (ShownIn(l, top) && l->buddy()) add(QKeySequence::mnemonic(l->text()), l->text());
    for (QGroupBox* g : top->findChildren<QGroupBox*>())
        if (ShownIn(g, top)) add(QKeySequence::mnemonic(g->title()), g->title());
    for (QTabBar* bar : top->findChildren<QTabBar*>())
        if (ShownIn(bar, top))
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    add(QKeySequence::mnemonic(bar->tabText(i)), bar->tabText(i));
    QStringList shared;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (it.value().size() > 1) shared << it.key() + ": " + it.value().join(", ");
    return shared;
}

/// The controls shown in `top` that take input and that no Alt key reaches: a button
/// without a key, or a list, choice, field or number that is no buddy of a title with a key
/// and lies in no group whose title has one. Sorted object names.
inline QStringList UnreachedControls(QWidget* top) {
    QSet<const QWidget*> reached;
    for (QLabel* l : top->findChildren<QLabel*>())
        if (ShownIn(l, top) && l->buddy() && !QKeySequence::mnemonic(l->text()).isEmpty())
            reached << l->buddy();
    QStringList out;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!ShownIn(w, top) || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->shortcut().isEmpty()) out << b->objectName();
            continue;
        }
        if (!qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w))
            continue;
        bool inKeyedGroup = false;
        for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
            if (auto* g = qobject_cast<const QGroupBox*>(p))
                inKeyedGroup = inKeyedGroup || !QKeySequence::mnemonic(g->title()).isEmpty();
        if (!reached.contains(w) && !inKeyedGroup) out << w->objectName();
    }
    out.sort();
    return out;
}

}  // namespace velquin::test
