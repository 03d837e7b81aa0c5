#pragma once
// The row record of the grids that show session rows (day grids, session information tree):
// the cell values, the editor kind of each column, and the session's filter parameters.

#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>

#include "Data_def.h"

namespace velquin {

struct TSessionRow;

/// Columns of the session grids. The session information tree shows columns 0-11.
enum TGridColumn : int {
    COL_MARK = 0,
    COL_NR = 1,
    COL_MIN = 2,
    COL_SOURCE = 3,
    COL_AB = 4,
    COL_PRESET = 5,
    COL_MIC = 6,
    COL_D = 7,
    COL_P = 8,
    COL_FILTER = 9,
    COL_BAL = 10,
    COL_BONE = 11,
    COL_C11 = 12,
    COL_C12 = 13,
    COL_C21 = 14,
    COL_C22 = 15,
};
inline constexpr int GRID_COLUMN_COUNT = 16;
inline constexpr int SESSION_INFO_COLUMN_COUNT = 12;

/// Editor kind of a cell (`ValueType`); any other code opens no editor.
enum TEditorKind : uint8_t {
    EK_NONE = 0,
    EK_TEXT = 1,        ///< single-line text field
    EK_PICKTEXT = 2,    ///< drop-down of texts
    EK_NUMBER = 3,      ///< four-digit number field
    EK_PICKNUMBER = 4,  ///< drop-down of numbers
    EK_SPIN = 7,        ///< -5..5
};

/// Header text of a grid column ("#", "min", ...; empty for column 0).
QString GridColumnHeader(int column);

struct TGridData {
    /// Editor kind of column c at position c-1.
    std::array<uint8_t, GRID_COLUMN_COUNT> ValueType{};
    /// Value of column c at position c-1 (integers, texts for Source and Preset).
    std::array<QVariant, GRID_COLUMN_COUNT> Value{};
    bool Changed = false;
    /// The channel, delay and presession values differ from the preset's defaults.
    bool ChangedDefault = false;
    /// The session's stored filter, normalized as the grids read it.
    TFilterParams AddData;
    int MicTime_ID = 0;
    /// The session row this grid row shows (-1 for rows read from a device).
    int SessionID = -1;

    QVariant Cell(int column) const;
    void SetCell(int column, const QVariant& value);
    uint8_t Kind(int column) const;
    int IntCell(int column) const { return Cell(column).toInt(); }
    QString TextCell(int column) const { return Cell(column).toString(); }
    bool HasSource() const { return !TextCell(COL_SOURCE).trimmed().isEmpty(); }
    /// Microphone column not 0: the row uses the microphone.
    bool MicOn() const { return IntCell(COL_MIC) > 0; }
    /// The row's preset is a fixed one (never when the preset is unknown).
    bool Fixed() const;
};

/// The standard editor kinds of columns 1-15.
std::array<uint8_t, GRID_COLUMN_COUNT> DefaultGridValueTypes();

/// Builds a grid row from a stored session. The filter index is found in the filter list,
/// which gains a custom entry when the stored filter matches none.
TGridData GridRowFromSession(const TSessionRow& row, TDataDef& dataDef);

/// Display text of a cell as the grids show it.
QString GridCellText(const TGridData& row, int column, const TDataDef& dataDef);

}  // namespace velquin
