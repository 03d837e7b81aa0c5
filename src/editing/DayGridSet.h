#pragma once
// The day grids of one window — four on the "Days" tab, fourteen in the full configuration
// window — and everything they do together: which day each shows, who may edit which cell,
// what an accepted edit writes (one session, or the whole day with "columns autocopy"), the
// microphone rule, where the focus goes after an edit (from grid to grid), copying and
// pasting a row or a day, clearing a source, dropping a source on a row, and the selections
// that only one grid holds at a time. Every accepted edit is written at once and the day is
// read again; the grids never hold unsaved values.

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "GridData.h"
#include "User_u.h"

class QDropEvent;

namespace velquin {

struct TAppContext;
class TCellEditDelegate;
class TSessionGridView;
class TSessionInfoModel;

/// What the page and the full window share: the "columns autocopy" switch.
struct TDayGridShared {
    bool ColumnAutoCopy = false;
};

class TDayGridSet final : public QObject {
    Q_OBJECT
public:
    /// Column widths of every day grid, columns 0 to 15 ("Filter" then takes the rest).
    static const int kColumnWidths[GRID_COLUMN_COUNT];

    /// `editCellMessage`: the posted message a click on a cell sends (MSG_DAY_EDIT_CELL on
    /// the page, MSG_CONFIG_EDIT_CELL in the full window). `parent` becomes the grids' parent.
    TDayGridSet(TAppContext& ctx, int gridCount, int editCellMessage, TDayGridShared& shared,
                QWidget* parent);
    ~TDayGridSet() override;

    int GridCount() const { return static_cast<int>(FGrids.size()); }
    TSessionGridView* Grid(int k) const { return FGrids[size_t(k)].View; }
    TSessionInfoModel* Model(int k) const { return FGrids[size_t(k)].Model.get(); }
    /// The cell editors of grid k (each grid has its own: a delegate's close signal reaches
    /// every view it serves).
    TCellEditDelegate* Delegate(int k) const { return FGrids[size_t(k)].Delegate; }
    /// Lines the "Preset" and "Filter" lists show (the full window shows more).
    void SetLongListLines(int lines);
    TDayGridShared& Shared() const { return FShared; }

    /// The configured program (ID 0: none).
    void SetProgram(int progID, int dayCount);
    int ProgramID() const { return FProgID; }
    int DayCount() const { return FDayCount; }
    /// Grid k shows day firstDay + k; a day above the day count hides the grid (GridShown).
    void ShowDays(int firstDay);
    /// Day of grid k; 0 when hidden.
    int DayOf(int k) const { return FGrids[size_t(k)].Day; }
    /// Reads grid k's day again.
    void Refill(int k);
    /// Empties and hides every grid.
    void Clear();

    /// Ends (commits) an open editor of any grid but `except`'s.
    void EndEditing(int except = -1);
    /// Cancels an open editor of any grid.
    void CancelEditing();
    /// Divides each grid's height among its rows.
    void FitRowHeights();
    /// Clears every grid's selection but `except`'s.
    void ClearSelections(int except = -1);
    /// The grid that last had the keyboard focus (-1: none) and forgetting it.
    int FocusGrid() const { return FFocusGrid; }
    void ForgetFocusGrid() { FFocusGrid = -1; }

    /// Puts a source into every selected row of every grid, each grid read again afterwards.
    void ApplySource(const QString& fname);
    /// Discards both copy templates.
    void DiscardTemplates();
    /// What the templates hold ("Day %d", "Day %d/Track %d"); empty when nothing.
    QString TemplateText() const { return FTemplateText; }

    /// Tells whether an SR program is selected (the presession choices depend on it).
    void SetStandardProgramSelected(std::function<bool()> value);
    /// Tells the FName a drag carries when it is a source from this window's own lists.
    std::function<QString(const QDropEvent*)> SourceOfDrag;

signals:
    /// Grid k was shown for `day` or hidden (`visible` false).
    void GridShown(int k, bool visible, int day);
    /// The copy templates changed; `text` is empty when they hold nothing.
    void TemplateChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TGrid {
        TSessionGridView* View = nullptr;
        TCellEditDelegate* Delegate = nullptr;
        std::unique_ptr<TSessionInfoModel> Model;
        int Day = 0;
    };

    int IndexOf(const QObject* viewOrViewport) const;
    bool CellEditable(const TGridData& row, int column) const;
    bool Commit(int k, int rowNr, int column, const QVariant& value);
    void Advance(int k, int sessionNr, int column);
    void FocusCell(int k, int row, int column);
    void NextGridFirstRow(int k);
    int RowOfSession(int k, int sessionNr) const;
    int SessionID(int k, const TGridData& row) const;
    void CopyFrom(int k);
    void PasteInto(int k);
    void ClearSourceUnderPointer(int k, QPoint viewportPos);
    bool Guarded(const std::function<void()>& step);

    TAppContext& FCtx;
    TDayGridShared& FShared;
    std::vector<TGrid> FGrids;
    int FProgID = 0;
    int FDayCount = 0;
    int FFocusGrid = -1;

    // Copy templates.
    std::vector<TGridData> FCopyDay;
    std::optional<TGridData> FCopyRow;
    QString FTemplateText;
};

}  // namespace velquin
