#pragma once
// The filter menu of the "Filter" drop-down (Level 3 and above): a tree of high-pass, low-pass,
// band-pass and scan choices from which a filter is put together edge by edge, where the
// drop-down only lists the level's ready-made filters. Choosing a leaf selects the matching
// filter list entry in the drop-down, or a new custom entry when no entry matches; nothing
// is written until the edit ends. Before the menu shows, the current filter is checked along
// its path.
//
// The menu is plain data on QActions, so building, choosing and marking are tested without a
// grid.

#include <QMenu>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "Data_def.h"
#include "User_u.h"

class QComboBox;

namespace velquin {

/// What an item of the filter menu stands for.
enum class TFilterItemKind : uint8_t {
    None,       ///< top level "None" (a leaf)
    HP,         ///< top level "HP"
    LP,         ///< top level "LP"
    BP,         ///< top level "BP"
    Scan,       ///< top level "Scan"
    HPFreq,     ///< HP → frequency
    HPSlope,    ///< HP → frequency → slope (a leaf)
    LPFreq,     ///< LP → frequency
    LPSlope,    ///< LP → frequency → slope (a leaf)
    BPHPFreq,   ///< BP → lower edge frequency
    BPHPSlope,  ///< BP → lower edge → its slope
    BPLPFreq,   ///< BP → lower edge → slope → upper edge frequency
    BPLPSlope,  ///< BP → ... → upper edge → its slope (a leaf)
    ScanEntry,  ///< Scan → one scan filter by name (a leaf)
};

/// The data an item carries: its kind, its tag (a frequency, a slope, a top-level number or
/// a scan position) and, for the edge leaves and "None", the filter parameter set it chooses.
struct TFilterMenuItem {
    TFilterItemKind Kind = TFilterItemKind::None;
    int Tag = 0;
    TFilterParams Params;

    bool IsLeaf() const;
};

/// Top-level tags.
constexpr int FILTER_TAG_NONE = 0;
constexpr int FILTER_TAG_HP = 1;
constexpr int FILTER_TAG_LP = 3;
constexpr int FILTER_TAG_BP = 4;
constexpr int FILTER_TAG_SCAN = 5;

/// The levels that have a filter menu: Level 3 and above.
bool HasFilterMenu(TAccessLevel level);

/// Replaces the items of `menu`: the restricted menu at Level 3 (another one when the row
/// has a microphone), the full menu above it, no items below it. `scanNames` are the scan
/// leaves in their order. `chosen` is called with the leaf the user picks.
void BuildFilterMenu(QMenu& menu, TAccessLevel level, bool micOn, const QStringList& scanNames,
                     std::function<void(const QAction&)> chosen);

/// The data of a filter menu item; nothing for any other action.
std::optional<TFilterMenuItem> FilterMenuItemOf(const QAction& action);

/// The filter list entry a chosen leaf stands for: the matching entry's name, or the name of
/// a custom entry appended to the filter list when none matches. Empty when the leaf selects
/// nothing (a scan name the list does not hold, an action that is no leaf).
QString ChooseFilterLeaf(TDataDef& dataDef, const QAction& leaf);

/// The entry whose check marks show when the menu opens: the first filter list entry named
/// `text` (letter case ignored, as the drop-down accepts it), or the entry at `rowFilter`
/// when `text` is empty; nullptr when there is none.
const TFilterValueInfo* CurrentFilterEntry(const TDataDef& dataDef, const QString& text,
                                           int rowFilter);

/// Clears every check mark of `menu`, then checks the items on the path of `current`
/// (nothing when it is nullptr) as far as the menu has them.
void MarkFilterMenu(QMenu& menu, const TFilterValueInfo* current);

/// Makes `name` the drop-down's choice, adding it to its entries when it is not one.
void SelectFilterName(QComboBox& combo, const QString& name);

}  // namespace velquin

Q_DECLARE_METATYPE(velquin::TFilterMenuItem)
