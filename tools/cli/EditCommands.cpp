// Editing a practice from the command line, as the pages do it: a program deleted, a new
// customized template, a new client with copies of templates, a copied day pasted over
// another, one session value changed. Each command is one change of the database: what
// writes several rows does so in one transaction, so another workstation never sees half of
// it.
#include <QDate>
#include <QDateTime>
#include <cstdio>
#include <functional>
#include <map>

#include "CliPractice.h"
#include "Commands.h"
#include "DBData.h"
#include "DB_Def.h"
#include "Data_def.h"

namespace velquin::cli {

namespace {

/// `text` as a whole number; false when it is not one.
bool Number(const QString& text, int& value) {
    // QString::toInt sets value to 0 when the text is not a whole number (for example "12a"), so
    // callers use value only when this returns true.
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

/// Runs `change` on the practice of `dir`; a database error becomes the command's line.
int WithPractice(const QString& dir, const std::function<int(TPractice&)>& change) {
    // status stays 0 unless OpenPractice sets it, and it is returned unchanged when no practice
    // comes back.
    int status = 0;
    auto p = OpenPractice(dir, false, status);
    if (!p) return status;
    // Only TDbError is caught. A Fail result from the lambda passes through as the exit status,
    // and a throw inside it leaves any TTransaction there before its Commit is reached.
    try {
        return change(*p);
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
}

}  // namespace

int CmdDeleteProgram(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    int id = 0;
    // After TakeOption has taken --program-dir, exactly one argument must remain: "delete-program
    // --program-dir D 42" leaves ["42"].
    if (args.size() != 1 || !Number(args.at(0), id))
        return Fail("usage: delete-program --program-dir DIR PROGRAM_ID");
    return WithPractice(dir, [&](TPractice& p) {
        const std::optional<TTherapyRow> row = p.Db.GetTherapy(id);
        if (!row) return Fail(QStringLiteral("no program %1").arg(id));
        // The standard templates are the practice's reference; the pages never delete them.
        if (ProgramKind(*row) == TProgramKind::SR)
            return Fail(QStringLiteral("program %1 is a standard template and is kept").arg(id));
        // A template is deleted with client -1, and a client's program with its own ClientID.
        p.Db.DeleteProgram(id, row->Template ? -1 : row->ClientID);
        std::printf("deleted=%d\n", id);
        return 0;
    });
}

int CmdNewProgram(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    const QString daysText = TakeOption(args, "--days");
    const bool er = TakeFlag(args, "--er");
    int days = 1;
    // Without --days, days stays 1. A value that is not a number, or lies outside 1 to
    // MAX_PROGRAM_DAYS (for example --days 0), gives the usage line.
    if (args.size() != 1 || (!daysText.isEmpty() && !Number(daysText, days)) || days < 1 ||
        days > MAX_PROGRAM_DAYS)
        return Fail("usage: new-program --program-dir DIR NAME [--days N] [--er]");
    return WithPractice(dir, [&](TPractice& p) {
        // Without tx, a failure in InsertTherapyDays would leave a program row that has no days.
        TTransaction tx(p.Db.Db());
        const int id =
            p.Db.CreateNewTherapy(args.at(0), days, QString(), true, 0, QString(), -1, false, false,
                                  QDateTime::currentDateTime(), true, er ? 1 : 0);
        // The id returned by CreateNewTherapy ties the inserted days to the new row.
        p.Db.InsertTherapyDays(id, 0, days, true);
        tx.Commit();
        std::printf("created=%d days=%d\n", id, days);
        return 0;
    });
}

int CmdNewClient(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    QList<int> templates;
    // Each --program is taken in turn until TakeOption returns empty, so repeated options build
    // the list in their given order.
    for (QString t = TakeOption(args, "--program"); !t.isEmpty();
         t = TakeOption(args, "--program")) {
        int id = 0;
        if (!Number(t, id)) return Fail(QStringLiteral("not a program ID: %1").arg(t));
        templates << id;
    }
    // Exactly NAME and FIRST_NAME must remain once every --program has been taken.
    if (args.size() != 2)
        return Fail("usage: new-client --program-dir DIR NAME FIRST_NAME [--program ID]...");
    const QString name = args.at(0), firstName = args.at(1);
    return WithPractice(dir, [&](TPractice& p) {
        QStringList programs;
        // The client and its programs with all their days go in together or not at all.
        TTransaction tx(p.Db.Db());
        // The client is inserted first because every copy below needs its id.
        const int client = p.Db.InsertClient(name, firstName, QString());
        for (int t : templates) {
            const std::optional<TTherapyRow> source = p.Db.GetTherapy(t);
            // A client program is refused just like a missing ID. Returning here skips Commit, so
            // the client inserted above is not committed either.
            if (!source || !source->Template) return Fail(QStringLiteral("no template %1").arg(t));
            // The copy keeps the source's name, gets "NAME FIRST_NAME" as text, and is dated today
            // at midnight.
            const int id =
                p.Db.InsertClientProgram(t, client, source->Name, name + u' ' + firstName,
                                         QDateTime(QDate::currentDate(), QTime(0, 0)));
            // A negative id means the copy was not made, and it is refused like a missing
            // template.
            if (id < 0) return Fail(QStringLiteral("no template %1").arg(t));
            // Days run from 1 to DayCount, and each is copied to the same day number of the new
            // program.
            for (int d = 1; d <= source->DayCount; ++d)
                p.Db.CopyTherapyDaySessions(t, d, id, d, kAllSessions);
            // The ids are collected for the output line, for example "client=7 programs=12,13".
            programs << QString::number(id);
        }
        tx.Commit();
        std::printf("client=%d programs=%s\n", client, programs.join(u',').toUtf8().constData());
        return 0;
    });
}

int CmdPasteDay(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    int from = 0, fromDay = 0, to = 0, toDay = 0;
    if (args.size() != 4 || !Number(args.at(0), from) || !Number(args.at(1), fromDay) ||
        !Number(args.at(2), to) || !Number(args.at(3), toDay))
        return Fail("usage: paste-day --program-dir DIR FROM_PROGRAM FROM_DAY TO_PROGRAM TO_DAY");
    return WithPractice(dir, [&](TPractice& p) {
        TTransaction tx(p.Db.Db());
        const std::vector<TSessionRow> source = p.Db.Sessions4Prog(from, fromDay);
        const std::vector<TSessionRow> target = p.Db.Sessions4Prog(to, toDay);
        // Both days must exist before anything is written; otherwise the transaction ends without
        // Commit.
        if (source.empty())
            return Fail(QStringLiteral("program %1 has no day %2").arg(from).arg(fromDay));
        if (target.empty())
            return Fail(QStringLiteral("program %1 has no day %2").arg(to).arg(toDay));
        // Session by session, as pasting a copied day into a day grid writes it.
        int pasted = 0;
        // Sessions are paired by SessionNr. Source sessions 1 to 4 and target sessions 1 to 3
        // write three sessions and print pasted=3, and a session with no partner is left as it is.
        for (const TSessionRow& s : source)
            for (const TSessionRow& t : target) {
                if (t.SessionNr != s.SessionNr) continue;
                // The target keeps its own SessionID and takes every value of the source session.
                // The three microphone fields become one choice index, and the filter parameters
                // become the index that DataDef gives for them.
                p.Db.SetAllValues4TherapyDaySession(
                    t.SessionID, s.Sourcepath, s.Language, s.C1_1, s.C1_2, s.C2_1, s.C2_2, s.Delay,
                    s.Presession, s.TrackDur, s.BoneAir, s.BoneBoost, s.Balance,
                    MicChoiceIndex(s.MicTime_ID, s.MicFlag, s.RepeatFlag),
                    p.DataDef.FilterIndexForSession(FilterParamsOf(s)));
                ++pasted;
            }
        tx.Commit();
        std::printf("pasted=%d\n", pasted);
        return 0;
    });
}

int CmdSetSession(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    using TSetter = int (TDBDataModule::*)(int, int);
    // The map is built once. Its keys are the FIELD words typed on the command line, each mapped
    // to a setter taking (session ID, value).
    static const std::map<QString, TSetter> kFields = {
        {QStringLiteral("delay"), &TDBDataModule::SetSessionDelay},
        {QStringLiteral("presession"), &TDBDataModule::SetSessionPresession},
        {QStringLiteral("minutes"), &TDBDataModule::SetSessionTrackDur},
        {QStringLiteral("bone"), &TDBDataModule::SetSessionBoneBoost},
        {QStringLiteral("c11"), &TDBDataModule::SetSessionC11},
        {QStringLiteral("c12"), &TDBDataModule::SetSessionC12},
        {QStringLiteral("c21"), &TDBDataModule::SetSessionC21},
        {QStringLiteral("c22"), &TDBDataModule::SetSessionC22},
    };
    int prog = 0, day = 0, session = 0, value = 0;
    // The lookup runs only when there are five arguments, so args.at(3) is never read out of
    // range; otherwise end() makes the check below fail.
    const auto field = args.size() == 5 ? kFields.find(args.at(3)) : kFields.end();
    if (args.size() != 5 || !Number(args.at(0), prog) || !Number(args.at(1), day) ||
        !Number(args.at(2), session) || field == kFields.end() || !Number(args.at(4), value))
        return Fail(
            "usage: set-session --program-dir DIR PROGRAM_ID DAY SESSION FIELD VALUE (FIELD: "
            "delay, presession, minutes, bone, c11, c12, c21, c22)");
    return WithPractice(dir, [&](TPractice& p) {
        // A negative ID means the program has no such day and session.
        const int id = p.Db.GetSessionID(prog, day, session);
        if (id < 0)
            return Fail(
                QStringLiteral("program %1 has no session %2.%3").arg(prog).arg(day).arg(session));
        (p.Db.*(field->second))(id, value);
        // The ID printed is the database session ID, not the SESSION number that was given.
        std::printf("session=%d %s=%d\n", id, args.at(3).toUtf8().constData(), value);
        return 0;
    });
}

}  // namespace velquin::cli
