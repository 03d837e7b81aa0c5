#pragma once
// The side data files beside the database: trigger levels, the order of the SR program lists
// and the titles and name prefixes of the five source lists. Every file is optional; a missing
// or unreadable one leaves the built-in values (or an empty SR order) in force, and none of
// them ever leads to a message.

#include <QList>
#include <QString>

#include "Data_def.h"

namespace velquin {

inline constexpr char MIC_TRIGGERS_FILE[] = "MicTriggers.txt";
inline constexpr char MUSIC_TRIGGERS_FILE[] = "MusicTriggers.txt";
inline constexpr char STANDARD_SORT_FILE[] = "StandardSort.txt";
inline constexpr char SOURCE_LIST_FILTERS_FILE[] = "SourceListFilters.ini";

/// Reads "MicTriggers.txt" and "MusicTriggers.txt" from `folder` into the trigger tables of
/// `data`. Line i fills record i with three hexadecimal values separated by ";"; the first
/// line that cannot be read ends that file, keeping what was stored before it.
void ReadTriggerFiles(TDataDef& data, const QString& folder);

/// Empties the SR order list and loads `path` into it when the file exists; `path` is also
/// where SaveStandardSort writes. False when the file is missing or unreadable.
bool LoadStandardSort(TDataDef& data, const QString& path);

/// Replaces the SR order list by the decimal texts of `ids` (top of the list first) and
/// writes it to data.StandardSortPath ("StandardSort.txt" in the current folder when nothing
/// was loaded), each line ending in CR LF. The file is replaced whole or not at all; on
/// failure the list in memory is already updated, false is returned and `error` tells why.
bool SaveStandardSort(TDataDef& data, const QList<int>& ids, QString* error = nullptr);

/// Position of `id` in the SR order list (first line 0); -1 when absent.
int SROrderIndex(const TDataDef& data, int id);

/// Reads "SourceListFilters.ini" at `path` when it exists: the list titles of section
/// "ListTitles" and, for each of the sections "MU", "ACTIVES", "GM", "EXT", "VL" that has
/// lines, that list's prefixes (upper case, in file order). False when there was no file.
bool ReadSourceListFilters(TDataDef& data, const QString& path);

/// The source list that takes a source file name.
TSourceCategory SourceCategory(const TDataDef& data, const QString& name);

}  // namespace velquin
