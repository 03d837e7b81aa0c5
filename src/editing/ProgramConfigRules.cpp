/*
 * Implements the page's access-level rules as plain level comparisons, and creates a template with
 * its days inside one transaction.
 */
#include "ProgramConfigRules.h"

#include <QDateTime>

#include "DBData.h"

namespace velquin {

bool CreatesTemplates(TAccessLevel level) {
    return level >= LEVEL_3;
}

bool DaysTabOffered(std::optional<TProgramListKind> given, TAccessLevel level, bool erSelected,
                    bool customSelected) {
    const bool level3 = level >= LEVEL_3;
    return (!given && level3) || given == TProgramListKind::CUSTOM || (erSelected && level3) ||
           customSelected;
}

bool CopyToCustomAllowed(TProgramListKind from, TAccessLevel level) {
    return !(from == TProgramListKind::SR && level <= LEVEL_1);
}

bool CopyDayCountOffered(TProgramListKind from, TAccessLevel level) {
    return level >= LEVEL_4 || (level >= LEVEL_3 && from == TProgramListKind::CUSTOM);
}

bool DayPageOffered(int page, int dayCount) {
    // Each page covers four days, so page n needs day 4(n-1)+1: a 4-day program offers only page
    // 1, a 5-day program pages 1 and 2, and page 5 needs at least 17 days.
    return page >= 1 && page <= 5 && dayCount >= 4 * (page - 1) + 1;
}

int CreateTemplate(TDBDataModule& db, const QString& name, int days, int dest) {
    TTransaction tx(db.Db());
    const int id = db.CreateNewTherapy(
        name, days, QString(), true, 0, QString(), -1, false, false, QDateTime::currentDateTime(),
        dest == DEST_CUSTOM || dest == DEST_ER, dest == DEST_ER ? 1 : 0);
    // Returning before Commit leaves the transaction uncommitted, so no days are inserted for a
    // template that was not created.
    if (id < 0) return -1;
    db.InsertTherapyDays(id, 0, days, true);
    tx.Commit();
    return id;
}

}  // namespace velquin
