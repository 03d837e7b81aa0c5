#pragma once
// A written workbook read back by an independent reader (openpyxl), cell by cell.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <map>
#include <utility>

#include "ProcessSupport.h"

namespace velquin::test {

/// Every non-empty cell of the active sheet of `path`, by (row, column), as text.
inline std::map<std::pair<int, int>, QString> ReadSheet(const QString& path) {
    static const char* script =
        "import json, sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "out = {}\n"
        "for row in ws.iter_rows():\n"
        "    for c in row:\n"
        "        if c.value is not None and c.value != '':\n"
        "            out['%d,%d' % (c.row, c.column)] = str(c.value)\n"
        "print(json.dumps(out))\n";
    const TToolRun run =
        RunTool(QStringLiteral(PYTHON3), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    std::map<std::pair<int, int>, QString> cells;
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QJsonObject obj = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QStringList rc = it.key().split(QLatin1Char(','));
        cells[{rc[0].toInt(), rc[1].toInt()}] = it.value().toString();
    }
    return cells;
}

/// The kind openpyxl sees in every non-empty cell of the active sheet: "n" for a number, "s"
/// for a text, "f" for a formula.
inline std::map<std::pair<int, int>, QString> ReadSheetTypes(const QString& path) {
    static const char* script =
        "import json, sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "out = {}\n"
        "for row in ws.iter_rows():\n"
        "    for c in row:\n"
        "        if c.value is not None and c.value != '':\n"
        "            out['%d,%d' % (c.row, c.column)] = c.data_type\n"
        "print(json.dumps(out))\n";
    const TToolRun run =
        RunTool(QStringLiteral(PYTHON3), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    std::map<std::pair<int, int>, QString> cells;
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QJsonObject obj = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QStringList rc = it.key().split(QLatin1Char(','));
        cells[{rc[0].toInt(), rc[1].toInt()}] = it.value().toString();
    }
    return cells;
}

/// The cells of rows `from` and below.
inline std::map<std::pair<int, int>, QString> RowsFrom(
    const std::map<std::pair<int, int>, QString>& cells, int from) {
    std::map<std::pair<int, int>, QString> out;
    for (const auto& [pos, value] : cells)
        if (pos.first >= from) out[pos] = value;
    return out;
}

}  // namespace velquin::test
