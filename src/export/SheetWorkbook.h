#pragma once
// Filling a copy of a spreadsheet template (.xlsx): the values go into the active sheet of the
// workbook by row and column; everything else of the template (headings, formatting, the
// other parts of the file) is kept as it is. A value is written as a number or as a text, each
// keeping the style its cell has in the template. The practice's own formulas are worked out
// again when the file is opened: the results the template was saved with are dropped.

#include <QByteArray>
#include <QString>
#include <map>
#include <utility>

namespace velquin {

/// One cell's value: a text, or a number that the spreadsheet's own formulas can add up.
struct TSheetValue {
    QString Text;
    bool IsNumber = false;

    TSheetValue() = default;
    TSheetValue(QString text) : Text(std::move(text)) {}  // NOLINT: a text is the usual value
    TSheetValue(const char* text) : Text(QString::fromUtf8(text)) {}  // NOLINT
    static TSheetValue Number(long long value) {
        TSheetValue v(QString::number(value));
        v.IsNumber = true;
        return v;
    }
    bool operator==(const TSheetValue&) const = default;
};

/// Cell values by (row, column), both counted from 1.
using TSheetCells = std::map<std::pair<int, int>, TSheetValue>;

/// "A1" style reference of (row, column).
QString SheetCellRef(int row, int column);

/// The workbook `templateBytes` with `cells` written into its active sheet, marked to be
/// worked out in full when it is opened. False with a one-line reason in `error` when the
/// template is not a workbook we can read: no [Content_Types].xml, no worksheet as its
/// active sheet, a damaged or oversized part.
bool FillWorkbook(const QByteArray& templateBytes, const TSheetCells& cells, QByteArray& out,
                  QString* error = nullptr);

}  // namespace velquin
