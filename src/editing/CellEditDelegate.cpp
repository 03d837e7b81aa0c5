#include "CellEditDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>

#include "Data_def.h"
#include "FilterMenu.h"
#include "GridData.h"
#include "SessionInfoModel.h"

namespace velquin {

namespace {

constexpr char kMark[] = "vqMark";        // a drop-down's tag: set, losing the focus is quiet
constexpr char kClosing[] = "vqClosing";  // the edit is being ended by the delegate
constexpr char kInitialized[] = "vqInitialized";
// The user chose a value in the editor: picked an entry, typed, stepped the spin field or
// took a filter from the menu. An editor closed without it writes nothing, however it was
// opened (a click, or the program moving on to the next cell by itself).
constexpr char kChosen[] = "vqChosen";
constexpr int kTextMax = 1024;

int KindOf(const QModelIndex& index) {
    return index.data(TSessionInfoModel::ValueTypeRole).toInt();
}

/// The editor a watched object belongs to (an editable drop-down's own line edit counts as
/// the drop-down).
QWidget* EditorOf(QObject* watched) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return nullptr;
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<TChoiceEditor*>(w->parentWidget()))
        return w->parentWidget();
    return w;
}

QAbstractItemView* ViewOf(QWidget* editor) {
    for (QWidget* w = editor ? editor->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) return v;
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------------- TButtonReleaseWatcher

TButtonReleaseWatcher::TButtonReleaseWatcher(QObject* owner, std::function<void()> released)
    : QObject(owner), FReleased(std::move(released)) {}

bool TButtonReleaseWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        QGuiApplication::mouseButtons() == Qt::NoButton && FReleased) {
        auto released = std::move(FReleased);
        FReleased = nullptr;
        deleteLater();
        released();
    }
    return QObject::eventFilter(watched, event);
}

// ------------------------------------------------------------------- TChoiceEditor

TChoiceEditor::TChoiceEditor(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCursor(Qt::PointingHandCursor);
}

int TChoiceEditor::EntryIndex() const {
    const QString text = currentText();
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TChoiceEditor::wheelEvent(QWheelEvent* e) {
    // A turn of the wheel is no choice: it goes on to the grid, which scrolls.
    e->ignore();
}

TSpinEditor::TSpinEditor(QWidget* parent) : QSpinBox(parent) {}

void TSpinEditor::wheelEvent(QWheelEvent* e) {
    e->ignore();
}

// ------------------------------------------------------------------- TCellEditDelegate

TCellEditDelegate::TCellEditDelegate(TDataDef& dataDef, std::function<TAccessLevel()> level,
                                     bool pmDataLoaded, QObject* parent)
    : TDistinctElideDelegate(parent),
      FDataDef(dataDef),
      FLevel(std::move(level)),
      FPMDataLoaded(pmDataLoaded) {}

TCellEditDelegate::~TCellEditDelegate() = default;

QStringList TCellEditDelegate::Choices(const QModelIndex& index) const {
    const TAccessLevel level = FLevel ? FLevel() : LEVEL_0;
    const bool micOn = index.sibling(index.row(), COL_MIC).data(Qt::EditRole).toInt() != 0;
    switch (index.column()) {
        case COL_MIN:
            return TrackDurChoices(level, FPMDataLoaded);
        case COL_AB:
            return BoneAirChoices(level);
        case COL_PRESET:
            return PresetChoices(level);
        case COL_MIC:
            return MicChoices(level, FPMDataLoaded,
                              index.sibling(index.row(), COL_PRESET).data(Qt::EditRole).toString());
        case COL_D:
            return DelayChoices(level, micOn);
        case COL_P:
            return PresessionChoices(level, micOn, FSRSelected && FSRSelected());
        case COL_FILTER: {
            QStringList names;
            for (const TFilterValueInfo& f : FDataDef.FilterChoices(level, micOn)) names << f.Name;
            return names;
        }
        case COL_BAL:
            return BalanceChoices();
        case COL_BONE:
            return BoneBoostChoices();
        default:
            return {};
    }
}

QString TCellEditDelegate::InitialText(const QModelIndex& index) const {
    const QVariant v = index.data(Qt::EditRole);
    switch (index.column()) {
        case COL_AB:
            return BoneAirText(v.toInt());
        case COL_MIC: {
            const int m = v.toInt();
            return v.isValid() && m >= 0 && m < FDataDef.MicValueList.size()
                       ? FDataDef.MicValueList.at(m)
                       : QString();
        }
        case COL_FILTER: {
            const int f = v.toInt();
            return v.isValid() && f >= 0 && f < static_cast<int>(FDataDef.FilterList.size())
                       ? FDataDef.FilterList[static_cast<size_t>(f)].Name
                       : QString();
        }
        default:
            return v.isValid() ? v.toString() : QString();
    }
}

QVariant TCellEditDelegate::ChoiceValue(const QModelIndex& index, const QString& typed) const {
    return ChoiceValue(index, typed, Choices(index));
}

QVariant TCellEditDelegate::ChoiceValue(const QModelIndex& index, const QString& typed,
                                        const QStringList& items) const {
    int i = -1;
    for (int k = 0; k < items.size(); ++k)
        if (items[k].compare(typed, Qt::CaseInsensitive) == 0) {
            i = k;
            break;
        }
    if (i < 0) return {};
    const QString text = items[i];
    const QVariant cell = index.data(Qt::EditRole);
    switch (index.column()) {
        case COL_AB:
            // The position in the level's list is the stored BoneAir index.
            return i;
        case COL_PRESET:
            // Choosing the same preset again re-applies its defaults when the row differs.
            if (text != cell.toString() ||
                index.data(TSessionInfoModel::ChangedDefaultRole).toBool())
                return text;
            return {};
        case COL_MIC: {
            const int m = static_cast<int>(FDataDef.MicValueList.indexOf(text));
            return m >= 0 ? QVariant(m) : QVariant();
        }
        case COL_FILTER:
            for (size_t f = 0; f < FDataDef.FilterList.size(); ++f)
                if (FDataDef.FilterList[f].Name == text) return static_cast<int>(f);
            return {};
        default:
            if (text != cell.toString()) return text;
            return {};
    }
}

QWidget* TCellEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QWidget* editor = nullptr;
    switch (KindOf(index)) {
        case EK_TEXT: {
            auto* e = new QLineEdit(parent);
            e->setMaxLength(kTextMax);
            e->setObjectName(QStringLiteral("CellTextEditor"));
            editor = e;
            break;
        }
        case EK_NUMBER: {
            auto* e = new QLineEdit(parent);
            e->setInputMask(QStringLiteral("9999;0; "));
            e->setObjectName(QStringLiteral("CellNumberEditor"));
            editor = e;
            break;
        }
        case EK_PICKTEXT:
        case EK_PICKNUMBER: {
            auto* e = new TChoiceEditor(parent);
            e->setObjectName(QStringLiteral("CellChoiceEditor"));
            e->setFont(option.font);
            e->addItems(Choices(index));
            if (index.column() == COL_PRESET || index.column() == COL_FILTER)
                e->setMaxVisibleItems(FLongListLines);
            e->lineEdit()->installEventFilter(const_cast<TCellEditDelegate*>(this));
            // Only the user's own gestures count as a choice: an entry taken from the list
            // (or stepped to with the keys) and typed text.
            connect(e, &QComboBox::activated, e, [e] { e->setProperty(kChosen, true); });
            connect(e->lineEdit(), &QLineEdit::textEdited, e,
                    [e] { e->setProperty(kChosen, true); });
            if (index.column() == COL_FILTER) PrepareFilterMenu(e, index);
            editor = e;
            break;
        }
        case EK_SPIN: {
            auto* e = new TSpinEditor(parent);
            e->setRange(-5, 5);
            e->setSingleStep(1);
            e->setFont(option.font);
            e->setObjectName(QStringLiteral("CellSpinEditor"));
            editor = e;
            break;
        }
        default:
            return nullptr;
    }
    editor->setAutoFillBackground(true);
    return editor;
}

void TCellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // Filled once: a reload of the rows while the editor is open keeps what the user typed.
    if (editor->property(kInitialized).toBool()) return;
    editor->setProperty(kInitialized, true);
    const QString text = InitialText(index);
    if (auto* c = qobject_cast<TChoiceEditor*>(editor)) {
        const int at = c->findText(text, Qt::MatchFixedString);
        if (at >= 0) c->setCurrentIndex(at);
        c->setEditText(text);
        if (FAutoOpen) OpenListWhenReleased(c);
    } else if (auto* s = qobject_cast<QSpinBox*>(editor)) {
        s->setValue(index.data(Qt::EditRole).toInt());
        // From here on a change of the number is the user's.
        connect(s, &QSpinBox::valueChanged, s, [s] { s->setProperty(kChosen, true); });
    } else if (auto* l = qobject_cast<QLineEdit*>(editor)) {
        l->setText(text);
        connect(l, &QLineEdit::textEdited, l, [l] { l->setProperty(kChosen, true); });
    }
}

bool TCellEditDelegate::ValueChosen(const QWidget* editor) {
    return editor && editor->property(kChosen).toBool();
}

void TCellEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    // No value chosen, no write.
    if (!ValueChosen(editor)) return;
    QVariant value;
    if (auto* c = qobject_cast<TChoiceEditor*>(editor)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        value = ChoiceValue(index, c->currentText(), items);
    } else if (auto* s = qobject_cast<QSpinBox*>(editor)) {
        const int v = s->value();
        if (v >= s->minimum() && v <= s->maximum()) value = v;
    } else if (auto* l = qobject_cast<QLineEdit*>(editor)) {
        if (KindOf(index) == EK_NUMBER) {
            bool ok = false;
            const int v = l->text().trimmed().toInt(&ok);
            if (ok && v != index.data(Qt::EditRole).toInt()) value = v;
        } else if (l->text() != index.data(Qt::EditRole).toString()) {
            value = l->text().left(kTextMax);
        }
    }
    if (value.isValid()) model->setData(index, value, Qt::EditRole);
}

void TCellEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
    QRect r = option.rect;
    if (auto* c = qobject_cast<TChoiceEditor*>(editor)) {
        // A list whose entries are wider than the cell grows to the left, keeping its right
        // edge, so the entries can be read.
        const QFontMetrics fm(c->font());
        int widest = 0;
        for (int i = 0; i < c->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)) + 3);
        const int button = c->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, c) + 6;
        const int missing = widest - (r.width() - button);
        if (missing > 0) r.setLeft(r.left() - missing);
    }
    editor->setGeometry(r);
}

void TCellEditDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (index.column() != COL_MARK) {
        TDistinctElideDelegate::paint(painter, option, index);
        return;
    }
    // Column 0: a raised face, with the focus marker on the focused row.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionButton face;
    face.rect = option.rect;
    face.state = QStyle::State_Raised | QStyle::State_Enabled;
    face.palette = option.palette;
    style->drawPrimitive(QStyle::PE_PanelButtonBevel, &face, painter, option.widget);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view && view->currentIndex().isValid() && view->currentIndex().row() == index.row()) {
        const int side = std::min(option.rect.height(), option.rect.width()) - 4;
        if (side > 0) {
            const QPixmap marker = style->standardIcon(QStyle::SP_ArrowRight).pixmap(side, side);
            painter->drawPixmap(option.rect.left() + 2,
                                option.rect.top() + (option.rect.height() - side) / 2, marker);
        }
    }
}

void TCellEditDelegate::OpenListWhenReleased(TChoiceEditor* combo) {
    // A list opened under a held button takes the pointer grab from the grid; the system
    // then closes it again or the release picks whatever entry lies under the pointer. The
    // list opens once the button is up.
    QPointer<TChoiceEditor> guard(combo);
    auto open = [guard] {
        if (guard && guard->isVisible() && !guard->view()->isVisible()) guard->showPopup();
    };
    QTimer::singleShot(0, combo, [guard, open] {
        if (!guard) return;
        if (QGuiApplication::mouseButtons() == Qt::NoButton) {
            open();
            return;
        }
        auto* watcher = new TButtonReleaseWatcher(guard, [open] { QTimer::singleShot(0, open); });
        qApp->installEventFilter(watcher);
    });
}

void TCellEditDelegate::LeaveIfFocusMovedOn(QWidget* editor) {
    if (!editor || !editor->isVisible() || editor->property(kClosing).toBool() ||
        editor->property(kMark).toBool())
        return;
    // Only the user moving the focus to another control of this window leaves the cell, which
    // commits the edit and moves on. The window losing the activation (to the drop-down's own
    // list, a message box, another program) leaves the edit open and writes nothing.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == editor || editor->isAncestorOf(focus)) return;
    if (QApplication::activePopupWidget()) return;
    if (auto* combo = qobject_cast<TChoiceEditor*>(editor);
        combo && combo->view() && combo->view()->window()->isAncestorOf(focus))
        return;
    if (focus->window() != editor->window() || !editor->window()->isActiveWindow()) return;
    editor->setProperty(kClosing, true);
    emit commitData(editor);
    // Into another grid: the edit ends here and the grid keeps still, since moving on would
    // open an editor beside the one the click opens over there.
    QAbstractItemView* own = ViewOf(editor);
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (auto* other = qobject_cast<QAbstractItemView*>(w)) {
            if (other != own && qobject_cast<const TCellEditDelegate*>(other->itemDelegate())) {
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                return;
            }
            break;
        }
    emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
}

void TCellEditDelegate::PrepareFilterMenu(TChoiceEditor* combo, const QModelIndex& index) const {
    const TAccessLevel level = FLevel ? FLevel() : LEVEL_0;
    if (!HasFilterMenu(level)) return;
    auto* self = const_cast<TCellEditDelegate*>(this);
    if (!FFilterMenu) {
        FFilterMenu = std::make_unique<QMenu>();
        FFilterMenu->setObjectName(QStringLiteral("FreqPopupMenu"));
        connect(FFilterMenu.get(), &QMenu::aboutToShow, self,
                [self] { self->MarkCurrentFilter(); });
    }
    const bool micOn = index.sibling(index.row(), COL_MIC).data(Qt::EditRole).toInt() > 0;
    BuildFilterMenu(*FFilterMenu, level, micOn, FDataDef.ScanFilterNames,
                    [self](const QAction& leaf) { self->FilterLeafChosen(leaf); });
    FFilterEditor = combo;
    FFilterCell = index;
    // The menu takes the place of the text field's own context menu.
    for (QWidget* w : {static_cast<QWidget*>(combo), static_cast<QWidget*>(combo->lineEdit())}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, self, [self, combo, w](const QPoint& at) {
            self->ShowFilterMenu(combo, w->mapToGlobal(at));
        });
    }
}

bool TCellEditDelegate::ShowFilterMenu(TChoiceEditor* combo, const QPoint& global) const {
    if (!combo || combo != FFilterEditor || !FFilterMenu || FFilterMenu->isEmpty()) return false;
    FFilterMenu->popup(global);
    return true;
}

QPoint TCellEditDelegate::FilterCellCorner(TChoiceEditor* combo) const {
    // The drop-down may have grown to the left of its cell; the menu opens at the cell.
    if (QAbstractItemView* view = ViewOf(combo); view && FFilterCell.isValid())
        return view->viewport()->mapToGlobal(view->visualRect(FFilterCell).topLeft());
    return combo->mapToGlobal(QPoint(0, 0));
}

void TCellEditDelegate::MarkCurrentFilter() const {
    if (!FFilterMenu) return;
    const QVariant rowFilter = FFilterCell.data(Qt::EditRole);
    MarkFilterMenu(
        *FFilterMenu,
        CurrentFilterEntry(FDataDef, FFilterEditor ? FFilterEditor->currentText() : QString(),
                           rowFilter.isValid() ? rowFilter.toInt() : -1));
}

void TCellEditDelegate::FilterLeafChosen(const QAction& leaf) const {
    if (!FFilterEditor) return;
    const QString name = ChooseFilterLeaf(FDataDef, leaf);
    if (name.isEmpty()) return;
    SelectFilterName(*FFilterEditor, name);
    FFilterEditor->setProperty(kChosen, true);
}

void TCellEditDelegate::EndLater(QWidget* editor, int state) {
    editor->setProperty(kMark, true);
    auto* timer = new QTimer(editor);
    timer->setSingleShot(true);
    timer->setInterval(kStateDelayMs);
    QPointer<QWidget> guard(editor);
    connect(timer, &QTimer::timeout, this, [this, guard, state, timer] {
        timer->deleteLater();
        if (!guard || guard->property(kClosing).toBool()) return;
        guard->setProperty(kClosing, true);
        if (state == 1) {
            emit commitData(guard);
            emit closeEditor(guard, QAbstractItemDelegate::NoHint);
        } else {
            emit closeEditor(guard, QAbstractItemDelegate::RevertModelCache);
        }
    });
    timer->start();
}

bool TCellEditDelegate::eventFilter(QObject* watched, QEvent* event) {
    QWidget* editor = EditorOf(watched);
    if (!editor) return QStyledItemDelegate::eventFilter(watched, event);
    auto* combo = qobject_cast<TChoiceEditor*>(editor);
    auto* spin = qobject_cast<QSpinBox*>(editor);

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                if (editor->property(kClosing).toBool()) return true;
                editor->setProperty(kMark, true);
                editor->setProperty(kClosing, true);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (combo && combo->view()->isVisible()) break;  // the list takes its pick
                EndLater(editor, 1);
                return true;
            case Qt::Key_Escape:
                if (combo && combo->view()->isVisible()) break;
                EndLater(editor, 2);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (key->modifiers() == Qt::NoModifier && !spin &&
                    !(combo && combo->view()->isVisible())) {
                    if (QAbstractItemView* view = ViewOf(editor))
                        QCoreApplication::postEvent(
                            view, new QKeyEvent(QEvent::KeyPress, key->key(), Qt::NoModifier));
                    return true;
                }
                break;
            default:
                break;
        }
        if (combo || spin) return false;
        return QStyledItemDelegate::eventFilter(watched, event);
    }

    if (event->type() == QEvent::MouseButtonDblClick && combo &&
        ShowFilterMenu(combo, FilterCellCorner(combo)))
        return true;

    if (event->type() == QEvent::FocusOut && (combo || spin)) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason) {
            // Opening the list clears the mark: picking from it and leaving still commits.
            editor->setProperty(kMark, false);
            return false;
        }
        if (editor->property(kClosing).toBool()) return false;
        // Decided once the focus has settled: see LeaveIfFocusMovedOn.
        QPointer<QWidget> guard(editor);
        QTimer::singleShot(0, this, [this, guard] { LeaveIfFocusMovedOn(guard); });
        return false;
    }
    if (combo || spin) return false;
    return QStyledItemDelegate::eventFilter(watched, event);
}

}  // namespace velquin
