/*
 * Runs a row of day grids, each built from its own delegate, model and view. A model asks
 * CellEditable whether a cell may be edited and passes an accepted value to Commit. Commit writes
 * the value through WriteSessionCell and then rebuilds the grid from the database with Refill. One
 * event filter on every view and viewport handles the right button, copy, paste, source clearing
 * and drops of sources. A database error thrown inside Guarded is shown in a message box, and the
 * step that threw reports failure.
 */
#include "DayGridSet.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <optional>

#include "AppContext.h"
#include "CellEditDelegate.h"
#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "SessionCellWrite.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"
#include "Sqlite.h"
#include "Strings.h"

namespace velquin {

// Indexed by column number. The entry at COL_FILTER is only a starting width, because the
// constructor puts that section into stretch mode.
const int TDayGridSet::kColumnWidths[GRID_COLUMN_COUNT] = {15, 25, 35, 130, 45, 75, 40, 30,
                                                           33, 75, 35, 40, 40, 40, 40, 40};

TDayGridSet::TDayGridSet(TAppContext& ctx, int gridCount, int editCellMessage,
                         TDayGridShared& shared, QWidget* parent)
    : QObject(parent), FCtx(ctx), FShared(shared) {
    // The vector is sized before the loop, so the `g` references taken inside the loop are never
    // invalidated by a reallocation.
    FGrids.resize(size_t(gridCount));
    for (int k = 0; k < gridCount; ++k) {
        TGrid& g = FGrids[size_t(k)];
        // The access level is read through the lambda each time it is needed, so a change of user
        // level reaches editors opened later.
        g.Delegate = new TCellEditDelegate(
            *ctx.DataDef, [this] { return FCtx.User->CurrentAccessLevel; }, ctx.PMDataLoaded, this);
        g.Model = std::make_unique<TSessionInfoModel>(*ctx.DataDef, GRID_COLUMN_COUNT);
        g.Model->EditPermission = [this](const TGridData& row, int column) {
            return CellEditable(row, column);
        };
        // When Guarded catches a database error, `done` stays false, so the model learns the value
        // was not written.
        g.Model->CommitHandler = [this, k](int row, int column, const QVariant& value) {
            bool done = false;
            Guarded([&] { done = Commit(k, row, column, value); });
            return done;
        };
        // The view's parent is the widget passed in, not this object, so the views are owned by
        // that widget.
        auto* view = new TSessionGridView(editCellMessage, parent);
        view->setObjectName(QStringLiteral("Day%1Tree").arg(k + 1));
        view->setModel(g.Model.get());
        view->setItemDelegate(g.Delegate);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->SetDayGridClicks(true);
        // Selected rows keep their highlight when the grid loses the focus.
        QPalette pal = view->palette();
        // The inactive colours are copied from the active ones.
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
        view->setPalette(pal);
        view->setAcceptDrops(true);
        view->setDragDropMode(QAbstractItemView::DropOnly);
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionsClickable(true);
        header->setMinimumSectionSize(10);
        for (int c = 0; c < GRID_COLUMN_COUNT; ++c) header->resizeSection(c, kColumnWidths[c]);
        // "Filter" takes what the other columns leave.
        header->setSectionResizeMode(COL_FILTER, QHeaderView::Stretch);
        connect(header, &QHeaderView::sectionClicked, this, [this, k](int section) {
            // Only the "#" header section reacts; clicks on other headers are ignored here.
            if (section != COL_NR) return;
            // "#" selects the whole day, for copying it.
            ClearSelections(k);
            Grid(k)->selectAll();
        });
        connect(view, &TSessionGridView::CellClicked, this, [this, k](const QModelIndex&) {
            // A click in this grid ends an edit open in another one and lets go of its rows.
            Guarded([this, k] { EndEditing(k); });
            ClearSelections(k);
            FFocusGrid = k;
        });
        // One open editor among all grids of the window.
        connect(view, &TSessionGridView::EditorOpened, this,
                [this, k] { Guarded([this, k] { EndEditing(k); }); });
        // Advance receives the session number rather than the row index and finds the row again
        // from it in the model's current rows.
        connect(view, &TSessionGridView::EditCommitted, this, [this, k](const QModelIndex& cell) {
            const TGridData* row = Model(k)->Row(cell.row());
            if (row) Advance(k, row->IntCell(COL_NR), cell.column());
        });
        connect(view, &TSessionGridView::EditPastLastRow, this,
                [this, k] { NextGridFirstRow(k); });
        connect(view, &TSessionGridView::RowHeightChanged, g.Model.get(),
                &TSessionInfoModel::SetRowHeight);
        // The filter is installed twice because key events arrive at the view while mouse and drag
        // events arrive at its viewport; eventFilter tells the two apart.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        view->hide();
        g.View = view;
    }
}

// The views belong to the parent widget and can outlive this object, whose unique_ptr models die
// with it, so each view is detached from its model first.
TDayGridSet::~TDayGridSet() {
    for (TGrid& g : FGrids)
        if (g.View) g.View->setModel(nullptr);
}

// Only TDbError is caught; any other exception passes through. Returns true when `step` ran to its
// end.
bool TDayGridSet::Guarded(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const TDbError& e) {
        FCtx.Boxes->Error(StrF(S::DatabaseErrorFmt, {e.Text()}));
    }
    return false;
}

// Matches either a grid's view or its viewport. Any other object, such as an editor, gives -1.
int TDayGridSet::IndexOf(const QObject* o) const {
    for (size_t k = 0; k < FGrids.size(); ++k)
        if (FGrids[k].View && (o == FGrids[k].View || o == FGrids[k].View->viewport()))
            return int(k);
    return -1;
}

void TDayGridSet::SetStandardProgramSelected(std::function<bool()> value) {
    // Each grid has its own delegate, so the setting is forwarded to every one of them.
    for (TGrid& g : FGrids) g.Delegate->SetStandardProgramSelected(value);
}

void TDayGridSet::SetLongListLines(int lines) {
    for (TGrid& g : FGrids) g.Delegate->SetLongListLines(lines);
}

// ------------------------------------------------------------------ days

void TDayGridSet::SetProgram(int progID, int dayCount) {
    FProgID = progID;
    FDayCount = dayCount;
}

void TDayGridSet::ShowDays(int firstDay) {
    // An open editor is cancelled, not committed, before its grid is given another day. Example:
    // firstDay 5 with a day count of 6 and four grids shows days 5 and 6; grids 2 and 3 get day 0
    // and are hidden, though GridShown still reports days 7 and 8 for them.
    CancelEditing();
    FFocusGrid = -1;
    for (int k = 0; k < GridCount(); ++k) {
        const int day = firstDay + k;
        TGrid& g = FGrids[size_t(k)];
        if (FProgID > 0 && day <= FDayCount) {
            g.Day = day;
            // A failed read is reported, and the grid is still shown.
            Guarded([&] { Refill(k); });
            g.View->show();
            emit GridShown(k, true, day);
        } else {
            g.Day = 0;
            g.Model->Clear();
            g.View->hide();
            emit GridShown(k, false, day);
        }
    }
}

// Does nothing while no program is set or the grid is hidden. Otherwise every session of the day
// is converted to a grid row, and the row heights are fitted to the new rows.
void TDayGridSet::Refill(int k) {
    TGrid& g = FGrids[size_t(k)];
    if (FProgID <= 0 || g.Day <= 0) return;
    std::vector<TGridData> rows;
    for (const TSessionRow& s : FCtx.Db->Sessions4Prog(FProgID, g.Day))
        rows.push_back(GridRowFromSession(s, *FCtx.DataDef));
    g.Model->SetRows(std::move(rows));
    g.View->FitRowHeights();
}

void TDayGridSet::Clear() {
    // Editors are cancelled before the models are emptied, so no editor is left pointing at a row
    // that no longer exists.
    CancelEditing();
    for (int k = 0; k < GridCount(); ++k) {
        FGrids[size_t(k)].Day = 0;
        FGrids[size_t(k)].Model->Clear();
        FGrids[size_t(k)].View->hide();
        emit GridShown(k, false, 0);
    }
}

void TDayGridSet::FitRowHeights() {
    for (const TGrid& g : FGrids)
        if (g.Model->rowCount() > 0) g.View->FitRowHeights();
}

// Skips `except` and any grid without an open editor; the default of -1 ends editing in every
// grid.
void TDayGridSet::EndEditing(int except) {
    for (int k = 0; k < GridCount(); ++k) {
        const TGrid& g = FGrids[size_t(k)];
        if (k == except || !g.View->Editing()) continue;
        if (QWidget* editor = g.View->OpenEditor()) {
            // Committed, and closed without moving on.
            emit g.Delegate->commitData(editor);
            emit g.Delegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        }
    }
}

void TDayGridSet::CancelEditing() {
    for (const TGrid& g : FGrids) g.View->CancelEdit();
}

void TDayGridSet::ClearSelections(int except) {
    for (int k = 0; k < GridCount(); ++k)
        if (k != except) Grid(k)->selectionModel()->clearSelection();
}

// ------------------------------------------------------------------ editing

bool TDayGridSet::CellEditable(const TGridData& row, int column) const {
    const TAccessLevel level = FCtx.User->CurrentAccessLevel;
    switch (column) {
        case COL_MIN:
            return level >= LEVEL_1;
        case COL_AB:
        case COL_PRESET:
        case COL_MIC:
        case COL_BAL:
        case COL_BONE:
        case COL_FILTER:
            return level >= LEVEL_2;
        case COL_D:
            return level >= LEVEL_2 && !row.Fixed();
        case COL_P:
            return level >= LEVEL_1 && !row.Fixed();
        case COL_C11:
        case COL_C12:
        case COL_C21:
        case COL_C22:
            return level >= LEVEL_4 && !row.Fixed();
        default:
            return false;
    }
}

int TDayGridSet::SessionID(int k, const TGridData& row) const {
    // A negative stored ID means the row does not carry one, so the ID is looked up by program,
    // day and session number.
    return row.SessionID >= 0 ? row.SessionID
                              : FCtx.Db->GetSessionID(FProgID, DayOf(k), row.IntCell(COL_NR));
}

bool TDayGridSet::Commit(int k, int rowNr, int column, const QVariant& value) {
    const TGridData* row = Model(k)->Row(rowNr);
    if (!row || FProgID <= 0 || DayOf(k) <= 0) return false;
    const TSessionCellTarget target{FProgID, DayOf(k), *row};  // the rows are read again below
    const int sessionNr = row->IntCell(COL_NR);
    // With "columns autocopy" the first session's value goes to the whole day; the preset,
    // the microphone and the filter always stay with their own session.
    const bool autoCopy = FShared.ColumnAutoCopy && sessionNr == 1;
    const bool written =
        WriteSessionCell(*FCtx.Db, *FCtx.DataDef, target, column, value,
                         FCtx.User->CurrentAccessLevel, [autoCopy](int c) {
                             return autoCopy && c != COL_PRESET && c != COL_MIC &&
                                    c != COL_FILTER;
                         });
    // Only a successful write rereads the day; a refused value leaves the rows as they were.
    if (written) Refill(k);
    return written;
}

int TDayGridSet::RowOfSession(int k, int sessionNr) const {
    // Session numbers outside 1..MAX_DAY_SESSIONS give -1 without searching; otherwise the rows
    // are searched in order.
    if (sessionNr < 1 || sessionNr > MAX_DAY_SESSIONS) return -1;
    const auto& rows = Model(k)->Rows();
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].IntCell(COL_NR) == sessionNr) return int(r);
    return -1;
}

void TDayGridSet::FocusCell(int k, int row, int column) {
    TSessionGridView* view = Grid(k);
    const QModelIndex cell = Model(k)->index(row, column);
    // A row or column outside the model gives an invalid index, and then the focus and selection
    // stay as they are.
    if (!cell.isValid()) return;
    view->setFocus(Qt::OtherFocusReason);
    view->setCurrentIndex(cell);
    // Rows widens the selection from the single cell to the whole row.
    view->selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    // The row that gets the focus is the one selected row of the window.
    ClearSelections(k);
    FFocusGrid = k;
}

void TDayGridSet::NextGridFirstRow(int k) {
    for (int next = k + 1; next < GridCount(); ++next) {
        // Hidden or empty grids are skipped, so the focus can jump over several grids to the first
        // one that has rows.
        if (!Grid(next)->isVisible() || Model(next)->rowCount() == 0) continue;
        ClearSelections(next);
        FocusCell(next, 0, COL_AB);
        return;
    }
    // After the last grid there is no next cell.
}

void TDayGridSet::Advance(int k, int sessionNr, int column) {
    const int row = RowOfSession(k, sessionNr);
    if (row < 0) return;
    // The focus moves to the next column even when that column cannot be edited. From the last
    // column it wraps to COL_AB of the next row, and from the last row it goes to the next grid.
    if (column + 1 < GRID_COLUMN_COUNT) {
        FocusCell(k, row, column + 1);
    } else if (row + 1 < Model(k)->rowCount()) {
        FocusCell(k, row + 1, COL_AB);
    } else {
        NextGridFirstRow(k);
    }
}

// ------------------------------------------------------------------ sources, copy, paste

void TDayGridSet::ApplySource(const QString& fname) {
    // The focus grid is forgotten even when nothing is applied.
    FFocusGrid = -1;
    if (fname.isEmpty() || FProgID <= 0) return;
    Guarded([&] {
        TDBDataModule& db = *FCtx.Db;
        // Every grid's writes share one transaction, and the grids are read again only after the
        // commit, so they show the committed values.
        TTransaction tx(db.Db());
        std::vector<int> changed;
        for (int k = 0; k < GridCount(); ++k) {
            const QModelIndexList rows = Grid(k)->selectionModel()->selectedRows();
            if (rows.isEmpty() || DayOf(k) <= 0) continue;
            for (const QModelIndex& r : rows)
                if (const TGridData* row = Model(k)->Row(r.row()))
                    db.SetSessionSource(SessionID(k, *row), fname);
            changed.push_back(k);
        }
        tx.Commit();
        for (int k : changed) Refill(k);
    });
}

void TDayGridSet::DiscardTemplates() {
    // Emits empty text, so listeners also learn that nothing is held.
    FCopyRow.reset();
    FCopyDay.clear();
    FTemplateText.clear();
    emit TemplateChanged(QString());
}

void TDayGridSet::CopyFrom(int k) {
    // Only one template is held at a time: the old one is dropped before the new one is taken.
    DiscardTemplates();
    ClearSelections(k);
    TSessionGridView* view = Grid(k);
    const int rows = Model(k)->rowCount();
    const int selected = view->selectionModel()->selectedRows().size();
    // Every row selected, as after a click on "#", copies the whole day, up to MAX_DAY_SESSIONS
    // rows. Otherwise the current row is copied; with neither, the emitted text is empty.
    if (rows > 0 && selected == rows) {
        // A whole day.
        for (int r = 0; r < rows && r < MAX_DAY_SESSIONS; ++r) FCopyDay.push_back(*Model(k)->Row(r));
        FTemplateText = StrF(S::DGTemplateDayFmt, {static_cast<long long>(DayOf(k))});
    } else if (const TGridData* row = Model(k)->Row(view->currentIndex().row());
               row && view->currentIndex().isValid()) {
        FCopyRow = *row;
        FTemplateText = StrF(S::DGTemplateTrackFmt, {static_cast<long long>(DayOf(k)),
                                                     static_cast<long long>(row->IntCell(COL_NR))});
    }
    emit TemplateChanged(FTemplateText);
}

void TDayGridSet::PasteInto(int k) {
    // Database errors are not caught here; the Ctrl+V handler wraps this call in Guarded.
    if (FProgID <= 0 || DayOf(k) <= 0) return;
    TDBDataModule& db = *FCtx.Db;
    auto write = [&](const TGridData& from, const TGridData& to) {
        db.SetAllValues4TherapyDaySession(
            SessionID(k, to), from.TextCell(COL_SOURCE), from.TextCell(COL_PRESET),
            from.IntCell(COL_C11), from.IntCell(COL_C12), from.IntCell(COL_C21),
            from.IntCell(COL_C22), from.IntCell(COL_D), from.IntCell(COL_P),
            from.IntCell(COL_MIN), from.IntCell(COL_AB), from.IntCell(COL_BONE),
            from.IntCell(COL_BAL), from.IntCell(COL_MIC), from.IntCell(COL_FILTER));
    };
    // A day template wins over a row template. Rows are paired by position up to the shorter of
    // the two: a five-row template pasted into a three-row day writes three rows.
    if (!FCopyDay.empty()) {
        {
            TTransaction tx(db.Db());
            const int rows = std::min<int>(Model(k)->rowCount(), MAX_DAY_SESSIONS);
            for (int r = 0; r < rows && r < int(FCopyDay.size()); ++r)
                write(FCopyDay[size_t(r)], *Model(k)->Row(r));
            tx.Commit();
        }
        Refill(k);
        Grid(k)->selectionModel()->clearSelection();
    } else if (FCopyRow) {
        const QModelIndex current = Grid(k)->currentIndex();
        const TGridData* target = current.isValid() ? Model(k)->Row(current.row()) : nullptr;
        if (!target) return;
        const int row = current.row();
        write(*FCopyRow, *target);
        Refill(k);
        // The focus returns to the same row index in the grid that Refill has just rebuilt.
        FocusCell(k, row, COL_NR);
    }
}

void TDayGridSet::ClearSourceUnderPointer(int k, QPoint viewportPos) {
    // Below Level 2 nothing is cleared. The cell is the one under the pointer, not the current
    // cell, and it must lie in the source column.
    if (FCtx.User->CurrentAccessLevel < LEVEL_2) return;
    const QModelIndex at = Grid(k)->indexAt(viewportPos);
    if (!at.isValid() || at.column() != COL_SOURCE) return;
    const TGridData* row = Model(k)->Row(at.row());
    if (!row) return;
    const int r = at.row();
    FCtx.Db->SetSessionSource(SessionID(k, *row), QString());
    Refill(k);
    FocusCell(k, r, COL_SOURCE);
}

// ------------------------------------------------------------------ events

bool TDayGridSet::eventFilter(QObject* watched, QEvent* e) {
    const int k = IndexOf(watched);
    // Objects that are neither a grid nor its viewport pass straight on.
    if (k < 0) return QObject::eventFilter(watched, e);
    TSessionGridView* view = Grid(k);
    const bool onViewport = watched == view->viewport();
    switch (e->type()) {
        case QEvent::FocusIn:
            FFocusGrid = k;
            break;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            // The press is consumed, so the view itself never sees a right click.
            if (onViewport && me->button() == Qt::RightButton) {
                // The right button lets go of everything.
                ClearSelections();
                Guarded([this] { EndEditing(); });
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            // Keys are delivered to the view, which holds the focus, so key presses on the
            // viewport are left alone.
            if (onViewport) break;
            auto* key = static_cast<QKeyEvent*>(e);
            const bool ctrl = key->modifiers() & Qt::ControlModifier;
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
                const QPoint pos = view->viewport()->mapFromGlobal(QCursor::pos());
                Guarded([&] { ClearSourceUnderPointer(k, pos); });
                return true;
            }
            if (ctrl && key->key() == Qt::Key_C) {
                CopyFrom(k);
                return true;
            }
            if (ctrl && key->key() == Qt::Key_V) {
                Guarded([&] { PasteInto(k); });
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            if (!onViewport) break;
            auto* de = static_cast<QDropEvent*>(e);
            const QModelIndex at = view->indexAt(de->position().toPoint());
            // DragEnter is accepted over any cell once the drag carries a source name, so the drag
            // can enter the grid at all. DragMove is then accepted only over the source column.
            const bool ok = SourceOfDrag && !SourceOfDrag(de).isEmpty() &&
                            (e->type() == QEvent::DragEnter || at.column() == COL_SOURCE);
            if (ok)
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        case QEvent::Drop: {
            if (!onViewport) break;
            auto* de = static_cast<QDropEvent*>(e);
            const QModelIndex at = view->indexAt(de->position().toPoint());
            const QString fname = SourceOfDrag ? SourceOfDrag(de) : QString();
            const TGridData* row = at.isValid() ? Model(k)->Row(at.row()) : nullptr;
            // A drop counts only on an existing row's source cell and with a non-empty name; any
            // other drop is ignored but still consumed.
            if (fname.isEmpty() || !row || at.column() != COL_SOURCE) {
                de->ignore();
                return true;
            }
            de->acceptProposedAction();
            Guarded([&] {
                FCtx.Db->SetSessionSource(SessionID(k, *row), fname);
                Refill(k);
            });
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace velquin
