// A program written into a copy of the template and read back with openpyxl: header cells,
// one row per session, only the days asked for, device playing times, the missing template.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <functional>

#include "DBData.h"
#include "Data_def.h"
#include "DbFixture.h"
#include "MessageBox.h"
#include "SheetExport.h"
#include "SheetReadBack.h"
#include "SheetZip.h"
#include "TempDir.h"

namespace velquin::test {
namespace {

using TCells = std::map<std::pair<int, int>, QString>;

// Members are initialised in declaration order, and Db is built from Folders, Boxes and DataDef,
// so it must stay declared after all three.
class SheetExportTest : public ::testing::Test {
protected:
    TempDir Dir;
    // The data folder and the template folder are both the temporary directory, so a template
    // copied or written there is the one SheetTemplatePath finds.
    TFolders Folders{Dir.Path(), Dir.Path()};
    // Message boxes are scripted, so a warning is recorded rather than shown and a test can read
    // it back.
    TScriptedMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};

    // Each test starts from a freshly created database in its own temporary directory.
    void SetUp() override { ASSERT_TRUE(Db.DataModuleCreate()); }

    /// A client program of three days of four sessions, made from a template.
    int MakeClientProgram(int& clientID) {
        // The template has three days; its days are copied into a client program dated 14 March
        // 2025 at 9:30, and the header test expects exactly that date back.
        const int tmpl = Db.CreateNewTherapy("Base", 3, "", true, 0, "", -1, false, false,
                                             QDateTime::currentDateTime(), false, 0);
        Db.InsertTherapyDays(tmpl, 0, 3, true);
        clientID = Db.InsertClient("Moreau", "Lise", "LM");
        const int prog = Db.InsertClientProgram(tmpl, clientID, "Lise's program", "",
                                                QDateTime(QDate(2025, 3, 14), QTime(9, 30)));
        Db.CopyTherapyDays(tmpl, prog, 3);
        // Every session gets numbers of its own, so a session in the wrong row shows.
        for (const TSessionRow& s : Db.ProgramSessions(prog)) {
            // The statement is prepared again for each session; the ten parameters are bound by
            // number, so their order in the bind calls does not matter.
            auto q = Db.Db().Prepare(
                "UPDATE Session SET TrackDur=?1, Balance=?2, Delay=?3, Presession=?4, "
                "BoneBoost=?5, C1_1=?6, C1_2=?7, C2_1=?8, C2_2=?9 WHERE ID=?10");
            // With k = DayNr * 10 + SessionNr, day 3 session 2 gives k = 32. That yields TrackDur
            // 10 + 2 * 5 = 20, Balance 32 % 7 - 3 = 1, Delay 32 and Presession 132, so no two
            // sessions share the same set of numbers.
            const int k = s.DayNr * 10 + s.SessionNr;
            q.Bind(1, 10 + k % 3 * 5).Bind(2, k % 7 - 3).Bind(3, k).Bind(4, k + 100);
            q.Bind(5, k % 5).Bind(6, k % 4).Bind(7, -(k % 4)).Bind(8, k % 3).Bind(9, -(k % 2));
            q.Bind(10, s.SessionID).Run();
        }
        // Day 3 session 2: every text column with a value of its own (the flags bound, as
        // the engines spell a true flag differently).
        auto q = Db.Db().Prepare(
            "UPDATE Session SET Sourcepath='MOZART~1.WAV', Language='German', MicTime_ID=2, "
            "MicFlag=?2, RepeatFlag=?3, FilterMode=1, HPFilter=500, HPSlope=24, Stop_f=0, "
            "BoneAir=?4 WHERE ID=?1");
        // Parameter 1 is the session ID and parameters 2 to 4 are the three flags, matching the ?n
        // markers in the statement above.
        q.Bind(1, Db.GetSessionID(prog, 3, 2)).Bind(2, true).Bind(3, true).Bind(4, true).Run();
        return prog;
    }

    /// Expected number columns of every session of days 1..dayCount, read with SQL.
    TCells StoredNumbers(int prog, int dayCount) {
        // The map has the same (row, column) keys as ReadSheet, so it can be compared with the
        // sheet's number cells directly.
        TCells out;
        auto q = Db.Db().Prepare(
            "SELECT d.Day_Nr, d.Session_Nr, s.TrackDur, s.Balance, s.Delay, s.Presession, "
            "s.BoneBoost, s.C1_1, s.C1_2, s.C2_1, s.C2_2 FROM TherapyDays d JOIN Session s ON "
            "s.ID = d.Session_ID WHERE d.Therapy_ID = ?1 AND d.Day_Nr <= ?2");
        q.Bind(1, prog).Bind(2, dayCount);
        // These are the sheet columns for the nine selected values in SELECT order: TrackDur goes
        // to column 3, Balance to 5, Delay to 8, and so on.
        const int cols[] = {3, 5, 8, 9, 12, 13, 14, 15, 16};
        while (q.Step()) {
            // Each day takes four rows after the headings. Day 1 session 1 lands in row 6, day 3
            // session 2 in row 15 and day 3 session 4 in row 17.
            const int row = 4 * int(q.Int(0)) + int(q.Int(1)) + 1;
            for (int i = 0; i < 9; ++i) out[{row, cols[i]}] = QString::number(q.Int(2 + i));
        }
        return out;
    }

    // A failed write is reported through EXPECT, not ASSERT, so the output path is returned either
    // way and the read-back then shows what is missing.
    QString Export(const TSheetCells& cells, const QString& name = "out.xlsx") {
        const QString out = Dir.File(name);
        QString error;
        EXPECT_EQ(WriteProgramSheet(SHEET_TEMPLATE, cells, out, &error), TSheetWriteResult::Written)
            << error.toStdString();
        return out;
    }
};

/// The export reads the practice the same way from a file and from the server.
class SheetExportStorage : public SheetExportTest, public ::testing::WithParamInterface<TDbEngine> {
protected:
    void SetUp() override {
        // The server variant needs a server practice set up in the directory first; a failed
        // ASSERT returns before the base SetUp creates the database.
        if (GetParam() == TDbEngine::PostgreSQL) {
            ASSERT_FALSE(ServerPracticeIn(Dir.Path()).isEmpty());
        }
        SheetExportTest::SetUp();
    }
};
VELQUIN_ON_BOTH_ENGINES(SheetExportStorage);

TEST_P(SheetExportStorage, ClientProgramHeaderAndEverySessionInItsRow) {
    int client = -1;
    const int prog = MakeClientProgram(client);
    // The full name puts the surname first.
    const QString fullName = Db.PatientNames().front().FullName;
    ASSERT_EQ(fullName, "Moreau Lise");
    const TCells read =
        ReadSheet(Export(DatabaseProgramCells(Db, DataDef, prog, "Lise's program", 3, fullName)));

    EXPECT_EQ(read.at({2, 1}), "Moreau Lise");
    EXPECT_EQ(read.at({2, 7}), "Lise's program");
    // The date is compared in the system locale's short format, the same way the export is
    // expected to render it.
    EXPECT_EQ(read.at({2, 11}),
              QLocale::system().toString(QDate(2025, 3, 14), QLocale::ShortFormat));
    // The template's own headings stay.
    EXPECT_EQ(read.at({4, 3}), "Min");
    EXPECT_EQ(read.at({1, 7}), "Program");

    // Day 3 session 2 is row 15, with the display texts of its stored values.
    EXPECT_EQ(read.at({15, 4}), "MOZART");
    EXPECT_EQ(read.at({15, 6}), "German *");  // gains and delay differ from German's defaults
    EXPECT_EQ(read.at({15, 7}), "30R");
    EXPECT_EQ(read.at({15, 10}), "HP 500/24dB");
    EXPECT_EQ(read.at({15, 11}), "75%");
    // Column 8 holds Delay, which equals k, and k is 32 for this session.
    EXPECT_EQ(read.at({15, 8}), "32");

    // Every number column of every session, and nothing else below the headings except the
    // text columns of the twelve sessions.
    TCells numbers = RowsFrom(read, 6);
    // The text columns 4, 6, 7, 10 and 11 are removed, leaving only number cells. erase returns
    // the following iterator, so the loop advances only when it keeps an entry.
    for (auto it = numbers.begin(); it != numbers.end();)
        it = (it->first.second == 4 || it->first.second == 6 || it->first.second == 7 ||
              it->first.second == 10 || it->first.second == 11)
                 ? numbers.erase(it)
                 : std::next(it);
    EXPECT_EQ(numbers, StoredNumbers(prog, 3));
    // The map is ordered by (row, column), so its last key holds the highest row written.
    EXPECT_EQ(read.rbegin()->first.first, 17);  // day 3 session 4
    // Column 17 holds the device playing time, which a program read from the database never has.
    EXPECT_EQ(read.count({6, 17}), 0u);         // no playing time for a database program
}

TEST_P(SheetExportStorage, DayNodeExportsOnlyTheDaysUpToIt) {
    int client = -1;
    const int prog = MakeClientProgram(client);
    // A day count of 2 stands for a day node: only days 1 and 2 are written.
    const TCells read = ReadSheet(Export(DatabaseProgramCells(Db, DataDef, prog, "P", 2, "C")));
    int lastRow = 0;
    for (const auto& [pos, value] : RowsFrom(read, 6)) lastRow = std::max(lastRow, pos.first);
    // Row 13 is 4 * 2 + 4 + 1.
    EXPECT_EQ(lastRow, 13);  // day 2 session 4
    TCells numbers = RowsFrom(read, 6);
    for (auto it = numbers.begin(); it != numbers.end();)
        it = (it->first.second == 4 || it->first.second == 6 || it->first.second == 7 ||
              it->first.second == 10 || it->first.second == 11)
                 ? numbers.erase(it)
                 : std::next(it);
    EXPECT_EQ(numbers, StoredNumbers(prog, 2));
}

TEST_P(SheetExportStorage, ProgramNotInDatabaseShowsNoData) {
    // No program with ID 4711 exists in the new database, so only the header and a single error
    // cell are written.
    const TCells read = ReadSheet(Export(DatabaseProgramCells(Db, DataDef, 4711, "Gone", 3, "SR")));
    EXPECT_EQ(read.at({2, 1}), "SR");
    EXPECT_EQ(read.at({2, 7}), "Gone");
    // Without a stored program there is no date, and a dash is shown in its place.
    EXPECT_EQ(read.at({2, 11}), "-");
    EXPECT_EQ(RowsFrom(read, 6), (TCells{{{6, 4}, "Error: No Data found!"}}));
}

TEST_F(SheetExportTest, StoredFilterNotInListIsAddedAndShown) {
    // A scan the catalog does not hold, in the old one-slope edge form left as stored.
    TSessionRow row;
    // A filter combination missing from the catalog, given in the older edge form.
    row.FilterMode = FM_EDGES_OLD;
    row.HPFilter = 700;
    row.Stop_f = 3300;
    row.HPSlope = 12;
    // The first lookup appends an entry for the unknown filter to DataDef.FilterList; the session
    // text then uses that entry's name.
    const size_t before = DataDef.FilterList.size();
    const TSheetSessionTexts t = SessionSheetTexts(row, DataDef);
    ASSERT_EQ(DataDef.FilterList.size(), before + 1);
    EXPECT_EQ(DataDef.FilterList.back().FiltMode, FM_EDGES_OLD);
    EXPECT_EQ(t[7], DataDef.FilterList.back().Name);
    // Found the second time, not added again.
    EXPECT_EQ(SessionSheetTexts(row, DataDef)[7], t[7]);
    EXPECT_EQ(DataDef.FilterList.size(), before + 1);
}

TEST_F(SheetExportTest, DeviceProgramPlayingTimesAndHeader) {
    TSheetDeviceProgram program;
    program.Owner = "Practice Vinter";
    program.Name = "Device <prog> & co";
    // The date word packs year minus 2000 from bit 9 up, the month in bits 5 to 8 and the day in
    // bits 0 to 4: (25 << 9) | (6 << 5) | 9.
    program.DateWord = uint16_t((25 << 9) | (6 << 5) | 9);  // 9 June 2025
    struct TCase {
        int Day, Session;
        std::array<uint8_t, 4> Stamps;
        QString Time;
        bool Star;
    };
    // A value of 255 marks a stamp as absent. The star column appears only in the cases where both
    // stamps are present.
    const TCase cases[] = {
        {1, 1, {12, 5, 3, 10}, "00:12:05", true},    // first stamp the later one
        {1, 2, {12, 5, 255, 0}, "00:12:05", false},  // second stamp absent
        {1, 3, {3, 10, 12, 5}, "00:12:05", true},    // second stamp the later one
        {2, 4, {255, 255, 255, 255}, "0", false},    // never played
        {2, 1, {0, 7, 0, 7}, "00:0:07", true},       // equal: the first one
    };
    for (const TCase& c : cases) {
        TSheetDeviceSession s;
        s.Day = c.Day;
        s.Session = c.Session;
        s.Stamps = c.Stamps;
        // Each session's first text is a unique number, day * 100 + session, so a session written
        // to the wrong row is caught in column 3.
        s.Texts[0] = QString::number(c.Day * 100 + c.Session);
        program.Sessions.push_back(s);
    }
    const TCells read = ReadSheet(Export(DeviceProgramCells(program)));
    EXPECT_EQ(read.at({2, 1}), "Practice Vinter");
    EXPECT_EQ(read.at({2, 7}), "Device <prog> & co");
    EXPECT_EQ(read.at({2, 11}),
              QLocale::system().toString(QDate(2025, 6, 9), QLocale::ShortFormat));
    for (const TCase& c : cases) {
        // The same row layout as for database programs: four rows per day, starting at row 6.
        const int row = 4 * c.Day + c.Session + 1;
        SCOPED_TRACE(row);
        EXPECT_EQ(read.at({row, 3}), QString::number(c.Day * 100 + c.Session));
        EXPECT_EQ(read.at({row, 17}), c.Time);
        // count checks that the star cell is absent for unstarred cases, because at() would throw
        // on a missing key.
        EXPECT_EQ(read.count({row, 18}), c.Star ? 1u : 0u);
        if (c.Star) {
            EXPECT_EQ(read.at({row, 18}), "*");
        }
    }
}

TEST(SheetDeviceDate, UnsetAndImpossibleDatesShowDash) {
    const auto word = [](int y, int m, int d) {
        // Builds a date word with the same bit layout as the device date above.
        return uint16_t(((y - 2000) << 9) | (m << 5) | d);
    };
    EXPECT_EQ(DeviceDateText(0), "-");
    // An unset word (0), 30 December 2027, 30 February and month 13 are all expected as a dash,
    // while 31 December 2027 is shown as a date.
    EXPECT_EQ(DeviceDateText(word(2027, 12, 30)), "-");
    EXPECT_EQ(DeviceDateText(word(2025, 2, 30)), "-");
    EXPECT_EQ(DeviceDateText(word(2025, 13, 1)), "-");
    EXPECT_EQ(DeviceDateText(word(2027, 12, 31)),
              QLocale::system().toString(QDate(2027, 12, 31), QLocale::ShortFormat));
}

TEST_F(SheetExportTest, MissingTemplateIsReportedByItsName) {
    QString error;
    const QString out = Dir.File("out.xlsx");
    // No template was copied into Dir, so the named file does not exist.
    EXPECT_EQ(WriteProgramSheet(Dir.File("export_settings.xlsx"), {{{2, 1}, "x"}}, out, &error),
              TSheetWriteResult::TemplateMissing);
    // The message names only the template's file name, not its full path.
    EXPECT_EQ(error, "Error: Excel-Templatesheet export_settings.xlsx not found!");
    EXPECT_FALSE(QFile::exists(out));
    // The template path is resolved inside the template folder, which is Dir here.
    EXPECT_EQ(SheetTemplatePath(Folders), Dir.File("export_settings.xlsx"));
}

TEST_F(SheetExportTest, NamesWithMarkupAndControlCharactersStayReadable) {
    // A name read from a device may hold anything; the file must still open.
    const TSheetCells cells = {{{2, 1},
                                QString("a\x01"
                                        "b\x1b<c>&\"d\"")},
                               {{2, 7}, "  leading and trailing  "},
                               {{30, 27}, "far"}};
    const TCells read = ReadSheet(Export(cells));
    EXPECT_EQ(read.at({2, 1}), "ab<c>&\"d\"");
    EXPECT_EQ(read.at({2, 7}), "  leading and trailing  ");
    EXPECT_EQ(read.at({30, 27}), "far");
}

TEST_P(SheetExportStorage, NumbersAreNumberCellsAndNamesStayTexts) {
    int client = -1;
    const int prog = MakeClientProgram(client);
    // A program named like a year is still a name.
    const QString out = Export(DatabaseProgramCells(Db, DataDef, prog, "2024", 3, "Moreau Lise"));
    const TCells types = ReadSheetTypes(out);
    EXPECT_EQ(ReadSheet(out).at({2, 7}), "2024");
    EXPECT_EQ(types.at({2, 7}), "s");
    EXPECT_EQ(types.at({2, 1}), "s");
    EXPECT_EQ(types.at({2, 11}), "s");
    int numbers = 0;
    // Below the headings, the text columns must be strings and every other written cell must be a
    // number.
    for (const auto& [pos, type] : RowsFrom(types, 6)) {
        SCOPED_TRACE(SheetCellRef(pos.first, pos.second).toStdString());
        const bool textColumn = pos.second == 4 || pos.second == 6 || pos.second == 7 ||
                                pos.second == 10 || pos.second == 11;
        EXPECT_EQ(type, textColumn ? "s" : "n");
        numbers += textColumn ? 0 : 1;
    }
    // Twelve sessions, four on each of three days, each with nine number columns.
    EXPECT_EQ(numbers, 12 * 9);  // nine number columns of twelve sessions
}

TEST_P(SheetExportStorage, SessionWithoutFilterLeavesTheFilterColumnEmpty) {
    TSessionRow row;
    row.FilterMode = FM_NONE;
    // A session with no filter produces an empty text, and ReadSheet skips empty cells, so column
    // 10 has no cell at all.
    EXPECT_EQ(SessionSheetTexts(row, DataDef)[7], "");
    int client = -1;
    const int prog = MakeClientProgram(client);
    const TCells read = ReadSheet(Export(DatabaseProgramCells(Db, DataDef, prog, "P", 3, "C")));
    EXPECT_EQ(read.at({15, 10}), "HP 500/24dB");  // the one session with a filter
    for (int r = 6; r <= 17; ++r) {
        if (r != 15) {
            EXPECT_EQ(read.count({r, 10}), 0u) << r;
        }
    }
}

/// The shipped template with one of its parts changed, or left out when `change` is empty.
QByteArray TemplateWith(const QString& part, const std::function<void(QByteArray&)>& change) {
    // Opens the shipped template, replaces or drops the named zip entry and zips the entries
    // again. A missing entry fails the test but still returns the archive unchanged.
    QFile file(SHEET_TEMPLATE);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<TZipEntry> entries;
    EXPECT_TRUE(ReadZip(file.readAll(), entries));
    bool found = false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->Name != part) continue;
        found = true;
        if (!change) {
            // The loop breaks right after erase, because the iterator is invalid once its entry is
            // erased.
            entries.erase(it);
            break;
        }
        change(it->Data);
        break;
    }
    EXPECT_TRUE(found) << part.toStdString();
    return WriteZip(entries);
}

TEST_F(SheetExportTest, TemplateThatIsNoWorkbookIsRefusedAndNothingWritten) {
    struct TCase {
        const char* What;
        // Each case puts a bad template at the given path and returns a word that the error text
        // must contain.
        std::function<QString(const QString& path)> Make;  // returns a word of the reason
    };
    const TCase cases[] = {
        {"a FIFO",
         [](const QString& path) {
             // A named pipe at the template path must be refused before any read is attempted.
             EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
             return QStringLiteral("not a regular file");
         }},
        {"a folder",
         [](const QString& path) {
             EXPECT_TRUE(QDir().mkpath(path));
             return QStringLiteral("not a regular file");
         }},
        {"a file far too large for a template",
         [](const QString& path) {
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             // The file is 1 << 30 bytes, which is 1 GiB.
             EXPECT_TRUE(f.resize(qint64(1) << 30));  // sparse: costs no disk space
             return QStringLiteral("larger than");
         }},
        {"a zip without [Content_Types].xml",
         [](const QString& path) {
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             // A null change drops the entry from the archive instead of altering it.
             f.write(TemplateWith(QStringLiteral("[Content_Types].xml"), nullptr));
             return QStringLiteral("[Content_Types].xml");
         }},
        {"a workbook whose sheet is a dialog sheet",
         [](const QString& path) {
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(TemplateWith(QStringLiteral("xl/worksheets/sheet1.xml"), [](QByteArray& d) {
                 // The sheet's root element is renamed so the part is no longer a worksheet.
                 d.replace("<worksheet ", "<dialogsheet ")
                     .replace("</worksheet>", "</dialogsheet>");
             }));
             return QStringLiteral("worksheet");
         }},
        {"a sheet that inflates far beyond any template (zip bomb)",
         [](const QString& path) {
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(TemplateWith(QStringLiteral("xl/worksheets/sheet1.xml"), [](QByteArray& d) {
                 // 40 << 20 spaces, which is 40 MiB. They are likely to compress to a small entry
                 // that inflates far past any real template.
                 d.replace("<sheetData>", "<sheetData>" + QByteArray(40 << 20, ' '));
             }));
             return QStringLiteral("too large");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case gets its own directory, so a pipe or folder left by one case cannot affect the
        // next.
        TempDir dir;
        const QString path = dir.File("export_settings.xlsx");
        const QString reason = c.Make(path);
        const QString out = dir.File("out.xlsx");
        QString error;
        EXPECT_EQ(WriteProgramSheet(path, {{{2, 1}, "x"}}, out, &error),
                  TSheetWriteResult::TemplateInvalid);
        EXPECT_TRUE(error.startsWith("The spreadsheet template " + path + " cannot be used: "))
            << error.toStdString();
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
        // The reason must be on a single line within the message.
        EXPECT_FALSE(error.contains('\n'));
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(SheetExportTest, CalculationSettingsOfTheTemplateAreKeptAndFullRecalculationSet) {
    // A template saved by a spreadsheet program carries its own calculation settings.
    const QByteArray book = TemplateWith(QStringLiteral("xl/workbook.xml"), [](QByteArray& d) {
        // The template's calcPr carries its own calcId, iterate and fullCalcOnLoad values.
        d.replace("</sheets>",
                  "</sheets><calcPr calcId=\"191029\" fullCalcOnLoad=\"0\" iterate=\"1\"/>");
    });
    QByteArray out;
    QString error;
    ASSERT_TRUE(FillWorkbook(book, {{{6, 3}, TSheetValue::Number(20)}}, out, &error))
        << error.toStdString();
    std::vector<TZipEntry> entries;
    ASSERT_TRUE(ReadZip(out, entries));
    for (const TZipEntry& e : entries) {
        if (e.Name != "xl/workbook.xml") continue;
        EXPECT_TRUE(
            e.Data.contains("<calcPr calcId=\"191029\" iterate=\"1\" fullCalcOnLoad=\"1\"/>"))
            << e.Data.toStdString();
        // Exactly one calcPr element remains; it is not added a second time.
        EXPECT_EQ(e.Data.count("calcPr"), 1);
    }
}

TEST_F(SheetExportTest, OnlyAnExcel97TemplateSaysHowToConvertIt) {
    // Only the .xls file exists in the folder; the .xlsx template the export looks for is absent.
    Dir.Write("export_settings.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    QString error;
    const QString out = Dir.File("out.xlsx");
    EXPECT_EQ(WriteProgramSheet(SheetTemplatePath(Folders), {{{2, 1}, "x"}}, out, &error),
              TSheetWriteResult::TemplateMissing);
    EXPECT_EQ(error, SheetTemplateMissingText(SheetTemplatePath(Folders)));
    // The plain missing-template message comes first, followed by a space and the conversion
    // advice.
    EXPECT_TRUE(error.startsWith("Error: Excel-Templatesheet export_settings.xlsx not found! "))
        << error.toStdString();
    EXPECT_TRUE(error.contains("export_settings.xls is an Excel 97 file"));
    EXPECT_TRUE(error.contains("LibreOffice Calc"));
    EXPECT_TRUE(error.contains("export_settings.xlsx"));
    EXPECT_FALSE(QFile::exists(out));
    // With no template of either kind, the plain message.
    QFile::remove(Dir.File("export_settings.xls"));
    // Once the .xls file is gone, the message is the plain one with nothing appended.
    EXPECT_EQ(SheetTemplateMissingText(SheetTemplatePath(Folders)),
              "Error: Excel-Templatesheet export_settings.xlsx not found!");
}

TEST_F(SheetExportTest, DamagedTemplateFailsWithoutWritingTheOutput) {
    // A sixteen-byte file under the template's name that cannot be opened as a workbook.
    const QString bad = Dir.Write("export_settings.xlsx", QByteArray("PK\x03\x04 not really", 16));
    QString error;
    const QString out = Dir.File("out.xlsx");
    EXPECT_EQ(WriteProgramSheet(bad, {{{2, 1}, "x"}}, out, &error),
              TSheetWriteResult::TemplateInvalid);
    // Only a non-empty error is required here; its wording is not checked.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
}  // namespace velquin::test
