// copy-program: a program copied as a new customized template, as the Program Configuration
// page's copy button does.
#include <cstdio>
#include <memory>

#include "CliPractice.h"
#include "Commands.h"
#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "Strings.h"

namespace velquin::cli {

int CmdCopyProgram(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    const QString daysText = TakeOption(args, "--days");
    bool okID = false;
    const int sourceID = args.value(0).toInt(&okID);
    bool okDays = true;
    const int days = daysText.isEmpty() ? 0 : daysText.toInt(&okDays);
    if (args.size() != 2 || !okID || !okDays)
        return Fail("usage: copy-program --program-dir DIR PROGRAM_ID NAME [--days N]");
    const QString name = args.at(1);

    int status = 0;
    auto p = OpenPractice(dir, false, status);
    if (!p) return status;
    int id = -1;
    int dayCount = 0;
    try {
        const std::optional<TTherapyRow> source = p->Db.GetTherapy(sourceID);
        if (!source) return Fail(QStringLiteral("no program %1").arg(sourceID));
        // Without --days the copy keeps the source's days, as the copy dialog proposes.
        dayCount = days > 0 ? days : source->DayCount;
        id = p->Db.CopyProgramToCustom(sourceID, name, dayCount);
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    std::printf("copied=%d from=%d name=%s\n", id, sourceID,
                EscapeControls(name).toUtf8().constData());
    return 0;
}

}  // namespace velquin::cli
