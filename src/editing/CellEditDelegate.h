#pragma once
// In-place editors of the session grids: a drop-down of the level's choices, a four-digit
// number field, a -5..5 spin field or a text field laid over the cell, chosen by the cell's
// editor kind. The delegate fills the drop-downs from the choice lists of the access level
// and the row (preset, microphone), and hands an accepted value to the model (setData), whose
// owner writes it to the database at once. A value that is not one of the list's entries is
// not accepted and nothing is written.
//
// Keys inside an editor: Tab commits and moves on (the view decides where); Enter commits and
// Escape discards, each 100 ms later so the editor finishes its own key handling first; Up and
// Down in a closed drop-down go to the grid. A turn of the wheel over an editor changes
// nothing in it: it scrolls the grid, so a wheel passing over a cell is never taken for a
// choice.
//
// Only a value the user chose is written: an entry taken from the list (or stepped to with
// the keys), typed text, a step of the spin field, a filter from the filter menu. An editor
// that closes without one writes nothing, whether the user opened it or the program did,
// moving on to the next cell after an edit.
//
// From Level 3 the "Filter" drop-down also has the filter menu (FilterMenu.h): a double click
// opens it at the cell's top-left corner, and it is the drop-down's context menu. A leaf
// chosen there becomes the drop-down's choice; the edit still ends as any other.

#include <QComboBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSpinBox>
#include <functional>
#include <memory>

#include "DistinctElide.h"
#include "User_u.h"

class QAction;
class QMenu;

namespace velquin {

class TDataDef;

/// Calls `released` once, when the last mouse button anywhere in the program goes up.
class TButtonReleaseWatcher final : public QObject {
    Q_OBJECT
public:
    TButtonReleaseWatcher(QObject* owner, std::function<void()> released);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> FReleased;
};

/// The drop-down editor: accepts typed text; the wheel goes on to the grid.
class TChoiceEditor final : public QComboBox {
    Q_OBJECT
public:
    explicit TChoiceEditor(QWidget* parent = nullptr);
    /// Position of the current text among the entries, letter case ignored; -1 when absent.
    int EntryIndex() const;

protected:
    void wheelEvent(QWheelEvent* e) override;
};

/// The spin field of the channel columns; the wheel goes on to the grid.
class TSpinEditor final : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEditor(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* e) override;
};

class TCellEditDelegate final : public TDistinctElideDelegate {
    Q_OBJECT
public:
    /// Delay between Enter/Escape and the end of the edit.
    static constexpr int kStateDelayMs = 100;

    /// `dataDef` is not const: a filter put together in the filter menu that no entry of the
    /// filter list matches is appended to the list.
    TCellEditDelegate(TDataDef& dataDef, std::function<TAccessLevel()> level, bool pmDataLoaded,
                      QObject* parent = nullptr);
    ~TCellEditDelegate() override;

    /// A drop-down opens its list as soon as it is shown (on by default).
    void SetAutoOpen(bool value) { FAutoOpen = value; }
    bool AutoOpen() const { return FAutoOpen; }
    /// Lines a drop-down list shows for "Preset" and "Filter" (the full window shows more).
    void SetLongListLines(int lines) { FLongListLines = lines; }
    /// Whether an SR program is selected (decides the presession choices).
    void SetStandardProgramSelected(std::function<bool()> value) { FSRSelected = std::move(value); }

    /// The entries a drop-down of this cell offers.
    QStringList Choices(const QModelIndex& index) const;
    /// The text a new editor of this cell starts with.
    QString InitialText(const QModelIndex& index) const;
    /// The value the cell takes from a drop-down's text; invalid when the text is not an
    /// entry or nothing changes.
    QVariant ChoiceValue(const QModelIndex& index, const QString& text) const;
    /// The same, looked up among `items`, the entries the drop-down holds (a filter chosen in
    /// the filter menu may have been added to them).
    QVariant ChoiceValue(const QModelIndex& index, const QString& text,
                         const QStringList& items) const;

    /// Whether the user chose a value in `editor` (only then does ending the edit write).
    static bool ValueChosen(const QWidget* editor);

    /// The filter menu of the last "Filter" editor prepared at Level 3 or above; nullptr
    /// before the first one.
    QMenu* FilterMenu() const { return FFilterMenu.get(); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EndLater(QWidget* editor, int state);
    /// Opens a drop-down's list at once, or when the button that opened the editor is up.
    static void OpenListWhenReleased(TChoiceEditor* combo);
    /// Focus left an editor: commits and moves on when it went to another control of the
    /// same, active window.
    void LeaveIfFocusMovedOn(QWidget* editor);

    /// Rebuilds the filter menu for a new "Filter" editor (nothing below Level 3).
    void PrepareFilterMenu(TChoiceEditor* combo, const QModelIndex& index) const;
    /// Opens the filter menu of `combo` at a point of the screen; false when it has none.
    bool ShowFilterMenu(TChoiceEditor* combo, const QPoint& global) const;
    /// Top-left corner of the edited filter cell on the screen.
    QPoint FilterCellCorner(TChoiceEditor* combo) const;
    void MarkCurrentFilter() const;
    void FilterLeafChosen(const QAction& leaf) const;

    TDataDef& FDataDef;
    std::function<TAccessLevel()> FLevel;
    bool FPMDataLoaded;
    std::function<bool()> FSRSelected;
    bool FAutoOpen = true;
    int FLongListLines = 8;
    // One menu per delegate, rebuilt for each "Filter" editor and aimed at it.
    mutable std::unique_ptr<QMenu> FFilterMenu;
    mutable QPointer<TChoiceEditor> FFilterEditor;
    mutable QPersistentModelIndex FFilterCell;
};

}  // namespace velquin
