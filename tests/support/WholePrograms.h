#pragma once
// What a practice's database must hold however many writers worked on it at once: every
// program with exactly its days' four slots, every slot with a session of its own, nothing
// that refers to a row that is gone.

#include <QString>
#include <QStringList>

#include "DbConnection.h"

namespace velquin::test {

/// Each broken rule with the number of rows that break it; empty when the practice is whole.
inline QStringList BrokenPracticeRules(TDbConnection& db) {
    static const char* const kRules[] = {
        // A program without exactly its days' four slots each.
        "SELECT count(*) FROM Therapy t WHERE (SELECT count(*) FROM TherapyDays d WHERE "
        "d.Therapy_ID = t.ID) <> t.DayCount * 4",
        "SELECT count(*) FROM (SELECT Therapy_ID, Day_Nr FROM TherapyDays GROUP BY Therapy_ID, "
        "Day_Nr HAVING count(DISTINCT Session_Nr) <> 4) x",
        // A slot without its session, or of a program that is gone.
        "SELECT count(*) FROM TherapyDays d WHERE NOT EXISTS (SELECT 1 FROM Session s WHERE "
        "s.ID = d.Session_ID) OR NOT EXISTS (SELECT 1 FROM Therapy t WHERE t.ID = d.Therapy_ID)",
        // A session in two slots, or in none.
        "SELECT count(*) FROM (SELECT Session_ID FROM TherapyDays GROUP BY Session_ID HAVING "
        "count(*) > 1) x",
        "SELECT count(*) FROM Session s WHERE NOT EXISTS (SELECT 1 FROM TherapyDays d WHERE "
        "d.Session_ID = s.ID)",
        // A client's program of a client that is gone; a client's device that is gone.
        "SELECT count(*) FROM Therapy t WHERE t.Client_ID > 0 AND NOT EXISTS (SELECT 1 FROM "
        "Patient p WHERE p.ID = t.Client_ID)",
        "SELECT count(*) FROM Patient p WHERE p.Device_ID > 0 AND NOT EXISTS (SELECT 1 FROM "
        "Device v WHERE v.ID = p.Device_ID)",
    };
    QStringList broken;
    for (const char* sql : kRules) {
        auto q = db.Prepare(QString::fromLatin1(sql));
        const long long n = q.Step() ? q.Int(0) : -1;
        if (n != 0) broken << QStringLiteral("%1 rows: %2").arg(n).arg(QLatin1String(sql));
    }
    return broken;
}

}  // namespace velquin::test
