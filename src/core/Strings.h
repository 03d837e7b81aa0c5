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
#include "strings/AccessStrings.inc"
#undef VQ_STR
    Count_
};

/// The text of one entry as the user reads it: its translation when the program installed
/// one for the system's language (InstallTranslations), the table's English text otherwise.
QString Str(S id);

/// The table's English text of one entry, never translated: for texts that are data as
/// well (written to files, compared with what files hold), not only shown.
QString SourceStr(S id);

/// The entry's identifier ("AppTitle"): the disambiguation of its text in the translations.
const char* StrName(S id);

/// One argument for a %s or %d of a table text.
using StrArg = std::variant<QString, long long>;

/// Fills the %s and %d of a text in order ("%%" stands for one "%"). Missing arguments
/// leave their marker empty; surplus ones are ignored, so a wrong count never crashes.
QString FormatText(const QString& format, std::initializer_list<StrArg> args);

/// Str(id) filled with the arguments.
QString StrF(S id, std::initializer_list<StrArg> args);

/// SourceStr(id) filled with the arguments.
QString SourceStrF(S id, std::initializer_list<StrArg> args);

/// The context of the tables' texts in the translation files.
inline constexpr char kStringsContext[] = "Strings";

}  // namespace velquin
