#pragma once
// Filling a copy of a spreadsheet template (.xlsx): the values go into the active sheet of the
// workbook by row and column; everything else of the template (headings, formatting, the
// other parts of the file) is kept as it is. Values are written as texts, each keeping the
// style its cell has in the template.

#include <QByteArray>
#include <QString>
#include <map>
#include <utility>

namespace velquin {

/// Cell values by (row, column), both counted from 1.
using TSheetCells = std::map<std::pair<int, int>, QString>;

/// "A1" style reference of (row, column).
QString SheetCellRef(int row, int column);

/// The workbook `templateBytes` with `cells` written into its active sheet. False with a
/// one-line reason in `error` when the template is not a workbook we can read.
bool FillWorkbook(const QByteArray& templateBytes, const TSheetCells& cells, QByteArray& out,
                  QString* error = nullptr);

}  // namespace velquin
