#pragma once
// The rules of the "Program Configuration" page, without its widgets: what the access level
// lets a user create, copy and configure, which day pages a program has, and what creating a
// template writes. The page reads the gestures and shows the results.

#include <QString>
#include <optional>

#include "ProgramListInfo.h"
#include "User_u.h"

namespace velquin {

class TDBDataModule;

/// Where a new template goes: the choices of the destination list, in this order.
enum { DEST_CUSTOM = 0, DEST_ER = 1, DEST_SR = 2 };

/// Templates are created, and SR and ER templates deleted, from Level 3 up.
bool CreatesTemplates(TAccessLevel level);

/// The "Days" tab (and the configure buttons) is offered for the list just given a selection
/// (`given`, none when no list was given one), or for the selections the lists hold: always
/// for CUSTOM, for ER and with no list given from Level 3 up.
bool DaysTabOffered(std::optional<TProgramListKind> given, TAccessLevel level, bool erSelected,
                    bool customSelected);

/// An SR template is copied to CUSTOM from Level 2 up; the others at every level.
bool CopyToCustomAllowed(TProgramListKind from, TAccessLevel level);
/// The copy's day count is chosen from Level 4 up, and from Level 3 for a CUSTOM template.
bool CopyDayCountOffered(TProgramListKind from, TAccessLevel level);

/// Day page `page` (1: "Days 1 - 4" … 5: "Days 17 - 20") is offered for a program of
/// `dayCount` days when the program has its first day.
bool DayPageOffered(int page, int dayCount);

/// Creates the template `name` of `days` fresh days in the list of destination `dest`; it
/// goes in with its days or not at all. Returns its ID, -1 when it was not created.
int CreateTemplate(TDBDataModule& db, const QString& name, int days, int dest);

}  // namespace velquin
