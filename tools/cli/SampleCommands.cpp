// velquin-cli sample-practice: a new database with a small practice for training and
// demonstrations. Its templates play the files velquin-devsim holds from the start, so the
// whole way from a template to a client program on the device can be shown without any
// files of a real practice.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Commands.h"
#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "MessageBox.h"
#include "Strings.h"

namespace velquin::cli {
namespace {

class TSampleBoxes final : public TMessageBoxes {
public:
    QString LastText;
    MsgButton Show(MsgKind, const QString& text, unsigned buttons) override {
        LastText = text;
        return FirstButton(buttons);
    }
};

struct TSampleSession {
    const char* Source;
    const char* Preset;
    int TrackMinutes;
    const char* Mic;  ///< a microphone choice name ("None", "10", "30R", ...)
    int Filter;       ///< filter catalog index; -1: the day's number (a filter that rises)
};

struct TSampleTemplate {
    const char* Name;
    const char* Comment;
    TProgramKind Kind;
    int Days;
    std::vector<TSampleSession> Sessions;  ///< the four sessions of every day
};

// The files velquin-devsim's device holds from the start: INTRO01.WAV and TONE440.WAV
// inside, MUSIC001.MP3, MUSIC002.MP3 and SPEECH01.MP3 on the card.
// Their names fit the program-name fields (20 characters), so renaming or copying one starts
// from the whole name; the lists show each one's kind.
const std::vector<TSampleTemplate>& SampleTemplates() {
    static const std::vector<TSampleTemplate> templates = {
        {"Sample Foundation",
         "Sample practice: music with a high-pass filter that rises day by day, a reading "
         "session with the microphone and a short tone",
         TProgramKind::SR,
         5,
         {{"MUSIC001.MP3", "Neutral", 20, "None", -1},
          {"MUSIC002.MP3", "Neutral", 20, "None", -1},
          {"SPEECH01.MP3", "Reading 1", 15, "10", 0},
          {"TONE440.WAV", "Neutral", 5, "None", 0}}},
        {"Sample Music Only",
         "Sample practice: four music sessions a day, no filter",
         TProgramKind::SR,
         3,
         {{"MUSIC001.MP3", "Neutral", 20, "None", 0},
          {"MUSIC002.MP3", "Neutral", 20, "None", 0},
          {"MUSIC001.MP3", "Pedagogic", 20, "None", 0},
          {"MUSIC002.MP3", "Pedagogic", 20, "None", 0}}},
        {"Sample Reading Voice",
         "Sample practice: an introduction, then reading and chanting with the microphone",
         TProgramKind::ER,
         4,
         {{"INTRO01.WAV", "Neutral", 5, "None", 0},
          {"SPEECH01.MP3", "Reading 2", 15, "15", 0},
          {"MUSIC002.MP3", "Neutral", 20, "None", 2},
          {"SPEECH01.MP3", "Chant 1", 10, "30R", 0}}},
        {"Sample Gentle Start",
         "Sample practice: two quiet days to begin with",
         TProgramKind::CUSTOM,
         2,
         {{"INTRO01.WAV", "Neutral", 5, "None", 0},
          {"MUSIC001.MP3", "Neutral", 15, "None", 1},
          {"MUSIC002.MP3", "Neutral", 15, "None", 1},
          {"TONE440.WAV", "Neutral", 5, "None", 0}}},
    };
    return templates;
}

struct TSampleClient {
    const char* Name;
    const char* FirstName;
    const char* ShortName;
    std::vector<int> Templates;  ///< indexes into SampleTemplates()
};

const std::vector<TSampleClient>& SampleClients() {
    static const std::vector<TSampleClient> clients = {
        {"Berger", "Anna", "ANNA B", {0, 2}},
        {"Okafor", "Daniel", "DANIEL O", {1}},
        {"Lindqvist", "Maja", "MAJA L", {3}},
    };
    return clients;
}

/// One template with its days and sessions; its ID.
int CreateTemplate(TDBDataModule& db, const TDataDef& dataDef, const TSampleTemplate& t,
                   const QDateTime& date) {
    const bool customized = t.Kind != TProgramKind::SR;
    const int id = db.CreateNewTherapy(QString::fromUtf8(t.Name), t.Days,
                                       QString::fromUtf8(t.Comment), true, 0, QString(), -1, false,
                                       false, date, customized, t.Kind == TProgramKind::ER ? 1 : 0);
    db.InsertTherapyDays(id, 0, t.Days, true);
    for (int day = 1; day <= t.Days; ++day) {
        for (int n = 1; n <= MAX_DAY_SESSIONS && n <= int(t.Sessions.size()); ++n) {
            const int sessionID = db.GetSessionID(id, day, n);
            const TSampleSession& s = t.Sessions[size_t(n - 1)];
            const QString preset = QString::fromUtf8(s.Preset);
            const int lang = LanguageIndex(preset);
            const TLanguageDefault& d = LanguageDefaults[size_t(lang < 0 ? 0 : lang)];
            const int filter =
                s.Filter < 0 ? std::min(day, int(dataDef.FilterList.size()) - 1) : s.Filter;
            const int mic = MicValueIndex(QString::fromUtf8(s.Mic));
            db.SetAllValues4TherapyDaySession(sessionID, QString::fromUtf8(s.Source), preset,
                                              d.C1_1, d.C1_2, d.C2_1, d.C2_2, d.Delay, d.Presession,
                                              s.TrackMinutes, 0, 0, 0, mic < 0 ? 0 : mic, filter);
        }
    }
    return id;
}

}  // namespace

int CmdSamplePractice(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    if (!args.isEmpty()) return Fail(StrF(S::CliUnexpectedArgument, {args.front()}));
    if (!dir.isEmpty() && !QDir().mkpath(dir)) return Fail(StrF(S::CliCannotCreateFolder, {dir}));

    const TFolders folders = TFolders::Resolve(dir);
    const QString path = TDBDataModule::ResolveDatabasePath(folders);
    // Never mixed into a practice's own data: only a folder without a database takes it.
    if (QFileInfo::exists(path))
        return Fail(StrF(S::SampleHasDatabase, {folders.ProgramDir, path}));

    TSampleBoxes boxes;
    TDataDef dataDef;
    int templates = 0, clients = 0, programs = 0;
    {
        TDBDataModule db(folders, boxes, dataDef);
        if (!db.DataModuleCreate())
            return Fail(!db.Db().IsOneFile() ? boxes.LastText
                                             : boxes.LastText + QStringLiteral(" (") + path + u')');
        // On a server there is no file to look for: a database with a practice's rows in it
        // is refused all the same.
        try {
            for (const auto& [table, rows] : db.TableRowCounts())
                if (rows > 0 && table != "HeadsetType" && table != "PredefinedFilter")
                    return Fail(StrF(S::SampleHasDatabase, {folders.ProgramDir, path}));
        } catch (const TDbError& e) {
            return Fail(e.Text());
        }
        try {
            TTransaction tx(db.Db());
            const QDateTime today(QDate::currentDate(), QTime(0, 0));
            std::vector<int> templateIDs;
            for (const TSampleTemplate& t : SampleTemplates())
                templateIDs.push_back(CreateTemplate(db, dataDef, t, today));
            for (const TSampleClient& c : SampleClients()) {
                const int clientID =
                    db.InsertClient(QString::fromUtf8(c.Name), QString::fromUtf8(c.FirstName),
                                    QString::fromUtf8(c.ShortName));
                const QString fullName =
                    QString::fromUtf8(c.Name) + u' ' + QString::fromUtf8(c.FirstName);
                for (int t : c.Templates) {
                    const TSampleTemplate& from = SampleTemplates()[size_t(t)];
                    const int id =
                        db.InsertClientProgram(templateIDs[size_t(t)], clientID,
                                               QString::fromUtf8(from.Name), fullName, today);
                    for (int day = 1; day <= from.Days; ++day)
                        db.CopyTherapyDaySessions(templateIDs[size_t(t)], day, id, day,
                                                  kAllSessions);
                    ++programs;
                }
                ++clients;
            }
            tx.Commit();
            templates = int(templateIDs.size());
        } catch (const TDbError& e) {
            db.Disconnect();
            // The file was made here and holds no practice: a second try starts clean.
            QFile::remove(path);
            return Fail(e.Text());
        }
    }
    std::printf("templates=%d clients=%d client_programs=%d database=%s\n", templates, clients,
                programs, EscapeControls(QDir::toNativeSeparators(path)).toLocal8Bit().constData());
    return 0;
}

}  // namespace velquin::cli
