// A practice's own formulas in the template, worked out by a real spreadsheet program
// (LibreOffice, headless): sums and counts over the session rows and a reference from another
// sheet give the values of the exported program, not the results the template was saved with.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "ProcessSupport.h"
#include "SheetExport.h"
#include "SheetZip.h"
#include "TempDir.h"

namespace velquin::test {
namespace {

TZipEntry* Part(std::vector<TZipEntry>& entries, const char* name) {
    for (TZipEntry& e : entries)
        if (e.Name == QLatin1String(name)) return &e;
    ADD_FAILURE() << name;
    static TZipEntry none;
    return &none;
}

/// The shipped template with formulas in row 3 and on a second sheet, each saved with a
/// stale result of 0 as a spreadsheet program leaves it in the file.
QByteArray TemplateWithFormulas() {
    QFile file(SHEET_TEMPLATE);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<TZipEntry> entries;
    EXPECT_TRUE(ReadZip(file.readAll(), entries));
    Part(entries, "xl/worksheets/sheet1.xml")
        ->Data.replace("<row r=\"4\">",
                       "<row r=\"3\"><c r=\"C3\"><f>SUM(C6:C85)</f><v>0</v></c>"
                       "<c r=\"D3\"><f>COUNTA(D6:D85)</f><v>0</v></c>"
                       "<c r=\"M3\" t=\"str\"><f>TEXT(SUM(M6:P85),\"0\")</f><v>0</v></c></row>"
                       "<row r=\"4\">");
    Part(entries, "xl/workbook.xml")
        ->Data.replace("</sheets>",
                       "<sheet name=\"Totals\" sheetId=\"2\" r:id=\"rId9\"/></sheets>");
    Part(entries, "xl/_rels/workbook.xml.rels")
        ->Data.replace("</Relationships>",
                       "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/"
                       "officeDocument/2006/relationships/worksheet\" "
                       "Target=\"worksheets/sheet2.xml\"/></Relationships>");
    Part(entries, "[Content_Types].xml")
        ->Data.replace("</Types>",
                       "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    entries.push_back(
        {QStringLiteral("xl/worksheets/sheet2.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData><row r=\"1\"><c r=\"A1\"><f>Program!C3*2</f><v>0</v></c>"
         "<c r=\"B1\"><f>SUM(Program!E6:E85)</f><v>0</v></c></row></sheetData></worksheet>"});
    return WriteZip(entries);
}

TEST(SheetCalc, FormulasOfTheTemplateAreWorkedOutOnTheExportedNumbers) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    TempDir dir;
    const QString templatePath = dir.Write("export_settings.xlsx", TemplateWithFormulas());

    // Three days of four sessions with numbers of their own; one session without a source.
    TSheetCells cells;
    int minutes = 0, balance = 0, gains = 0, sources = 0;
    for (int day = 1; day <= 3; ++day)
        for (int s = 1; s <= 4; ++s) {
            const int row = SheetSessionRow(day, s), k = day * 10 + s;
            cells[{row, 3}] = TSheetValue::Number(k);
            cells[{row, 5}] = TSheetValue::Number(k % 7 - 3);
            if (k != 23) {
                cells[{row, 4}] = QStringLiteral("S%1").arg(k);
                ++sources;
            }
            for (int col = 13; col <= 16; ++col)
                cells[{row, col}] = TSheetValue::Number(col - k % 5);
            minutes += k;
            balance += k % 7 - 3;
            for (int col = 13; col <= 16; ++col) gains += col - k % 5;
        }
    QString error;
    const QString out = dir.File("out.xlsx");
    ASSERT_EQ(WriteProgramSheet(templatePath, cells, out, &error), TSheetWriteResult::Written)
        << error.toStdString();

    // LibreOffice opens the file and saves it again, with the results it worked out.
    const TToolRun convert =
        RunTool(soffice, {QStringLiteral("--headless"),
                          QStringLiteral("-env:UserInstallation=file://") + dir.File("profile"),
                          QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                          QStringLiteral("--outdir"), dir.File("calc"), out});
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err.toStdString();
    static const char* script =
        "import json, sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1], data_only=True)\n"
        "p, t = wb['Program'], wb['Totals']\n"
        "print(json.dumps({'sum': p['C3'].value, 'count': p['D3'].value, 'gains': p['M3'].value,\n"
        "                  'twice': t['A1'].value, 'balance': t['B1'].value}))\n";
    const TToolRun read =
        RunTool(QStringLiteral(PYTHON3),
                {QStringLiteral("-c"), QString::fromLatin1(script), dir.File("calc/out.xlsx")});
    ASSERT_EQ(read.ExitCode, 0) << read.Err.toStdString();
    const QJsonObject v = QJsonDocument::fromJson(read.Out.toUtf8()).object();
    EXPECT_EQ(v.value("sum").toInt(-1), minutes) << read.Out.toStdString();
    EXPECT_EQ(v.value("count").toInt(-1), sources) << read.Out.toStdString();
    EXPECT_EQ(v.value("gains").toString(), QString::number(gains)) << read.Out.toStdString();
    EXPECT_EQ(v.value("twice").toInt(-1), 2 * minutes) << read.Out.toStdString();
    EXPECT_EQ(v.value("balance").toInt(-1000), balance) << read.Out.toStdString();
}

}  // namespace
}  // namespace velquin::test
