#pragma once
// The resource string table: every text the user can see, looked up by identifier.
// Each subsystem keeps its entries in its own file under strings/, all of them joined
// into one enumeration and one table here.

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <variant>

namespace velquin {

enum class S : int {
#define VQ_STR(id, text) id,
#include "strings/AppStrings.inc"
#include "strings/DbStrings.inc"
#include "strings/DeviceStrings.inc"
#include "strings/FirmwareStrings.inc"
#include "strings/ModelStrings.inc"
#include "strings/UiStrings.inc"
#include "strings/UserStrings.inc"
#include "strings/EditingStrings.inc"
#include "strings/ToolsStrings.inc"
#include "strings/UpdateStrings.inc"
#include "strings/HardeningStrings.inc"
#include "strings/ShellStrings.inc"
#undef VQ_STR
    Count_
};

/// The text of one entry, exactly as written in the table.
QString Str(S id);

/// One argument for a %s or %d of a table text.
using StrArg = std::variant<QString, long long>;

/// Fills the %s and %d of a text in order ("%%" stands for one "%"). Missing arguments
/// leave their marker empty; surplus ones are ignored, so a wrong count never crashes.
QString FormatText(const QString& format, std::initializer_list<StrArg> args);

/// Str(id) filled with the arguments.
QString StrF(S id, std::initializer_list<StrArg> args);

}  // namespace velquin
