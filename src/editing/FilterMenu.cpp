#include "FilterMenu.h"

#include <QActionGroup>
#include <QComboBox>
#include <memory>
#include <span>
#include <vector>

#include "Strings.h"

namespace velquin {

namespace {

using TChosen = std::shared_ptr<const std::function<void(const QAction&)>>;

/// One edge frequency with the slopes offered under it; for a band's lower edge, the upper
/// edges offered under each of those slopes.
struct TEdgeChoice {
    int Freq;
    std::vector<int> Slopes;
    std::vector<TEdgeChoice> Upper = {};
};

/// What one menu offers below its top level.
struct TMenuPlan {
    std::vector<TEdgeChoice> HighPass;
    std::vector<TEdgeChoice> LowPass;
    std::vector<TEdgeChoice> BandPass;
    bool Scan = false;
};

constexpr int kHPFreqs[] = {250,  375,  500,  800,  1000, 1200, 1500, 1800,
                            2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000};
constexpr int kLPFreqs[] = {1500, 1800, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000};
const std::vector<int> kSlopes = {6, 12, 24, 36};

TMenuPlan FullPlan() {
    TMenuPlan plan;
    for (int f : kHPFreqs) plan.HighPass.push_back({f, kSlopes});
    for (int f : kLPFreqs) plan.LowPass.push_back({f, kSlopes});
    std::vector<TEdgeChoice> upper;
    for (int f : kLPFreqs) upper.push_back({f, kSlopes});
    // The band-pass starts at every high-pass frequency but the highest: no upper edge
    // lies above 8000 Hz.
    for (int f : kHPFreqs)
        if (f != 8000) plan.BandPass.push_back({f, kSlopes, upper});
    plan.Scan = true;
    return plan;
}

TMenuPlan Level3Plan(bool micOn) {
    TMenuPlan plan;
    if (micOn) {
        plan.HighPass = {{500, {24}}, {1000, {24}}, {1500, {24}}, {2000, {24}}, {2500, {6}}};
        return plan;
    }
    plan.HighPass = {{500, {24}},  {1000, {24}}, {1500, {24}},
                     {2000, {24}}, {2500, {24}}, {3000, {24}}};
    const std::vector<TEdgeChoice> upper = {
        {3000, {24}}, {4000, {24}}, {6000, {24}}, {8000, {6, 24}}};
    plan.BandPass = {
        {500, {6, 24}, upper}, {800, {6}, upper}, {1000, {24}, upper}, {1500, {24}, upper}};
    return plan;
}

QString Number(int n) {
    return QString::number(n);
}

void SetItem(QAction* action, const TFilterMenuItem& item, const QString& name) {
    action->setData(QVariant::fromValue(item));
    action->setObjectName(name);
    action->setCheckable(true);
}

/// The radio group of one submenu: one item checked at most, none when the menu is cleared.
QActionGroup* RadioGroup(QMenu* menu) {
    auto* group = new QActionGroup(menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    return group;
}

QMenu* AddSubmenu(QMenu& parent, QActionGroup* group, const QString& caption,
                  const TFilterMenuItem& item, const QString& name) {
    auto* sub = new QMenu(caption, &parent);
    sub->setObjectName(name);
    QAction* action = sub->menuAction();
    SetItem(action, item, name);
    if (group) group->addAction(action);
    parent.addAction(action);
    return sub;
}

QAction* AddLeaf(QMenu& parent, QActionGroup* group, const QString& caption,
                 const TFilterMenuItem& item, const QString& name, const TChosen& chosen) {
    auto* action = new QAction(caption, &parent);
    SetItem(action, item, name);
    if (group) group->addAction(action);
    parent.addAction(action);
    QObject::connect(action, &QAction::triggered, action, [action, chosen] {
        if (*chosen) (*chosen)(*action);
    });
    return action;
}

TFilterMenuItem Item(TFilterItemKind kind, int tag, TFilterParams params = {}) {
    return {kind, tag, params};
}

/// A filter put together from edges: kind 4 with the lower edge in HPFilter/HPSlope and the
/// upper edge in Stop_f/Predef.
TFilterParams Edges(int lower, int lowerSlope, int upper, int upperSlope) {
    TFilterParams p;
    p.FilterMode = FM_EDGES;
    p.HPFilter = lower;
    p.HPSlope = lowerSlope;
    p.Stop_f = upper;
    p.Predef = upperSlope;
    return p;
}

void ClearMenu(QMenu& menu) {
    // Submenus are children of their parent menu, not owned by its action list.
    for (QMenu* sub : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    menu.clear();
}

void ForEachAction(QMenu& menu, const std::function<void(QAction*)>& fn) {
    for (QAction* a : menu.actions()) {
        fn(a);
        if (QMenu* sub = a->menu()) ForEachAction(*sub, fn);
    }
}

QAction* ItemWithTag(const QMenu& menu, int tag) {
    for (QAction* a : menu.actions())
        if (const auto item = FilterMenuItemOf(*a); item && item->Tag == tag) return a;
    return nullptr;
}

/// The items of one edge of a filter: its frequencies and, under each, its slopes.
struct TEdgeItems {
    TFilterItemKind FreqKind;
    TFilterItemKind SlopeKind;
    const char* FreqName;
    const char* SlopeName;
    bool Upper;  ///< the filter's upper edge (Stop_f/Predef), else its lower one
};

/// One branch of the menu's top level and the edges below it, the lower one first.
struct TFilterBranch {
    S Caption;
    TFilterItemKind Kind;
    int Tag;
    std::vector<TEdgeChoice> TMenuPlan::*Choices;
    TFilterParams Start;
    std::vector<TEdgeItems> Edges;
};

/// Adds the frequencies of the first of `edges` to `menu`, each with its slopes. A slope of
/// the last edge is an item the user chooses, with the filter `chosen` so far completed by
/// the edge; a slope of an edge before it opens the edges that follow.
void AddEdge(QMenu& menu, const std::vector<TEdgeChoice>& choices,
             std::span<const TEdgeItems> edges, const TFilterParams& chosen,
             const TChosen& handler) {
    const TEdgeItems& edge = edges.front();
    QActionGroup* freqs = RadioGroup(&menu);
    for (const TEdgeChoice& f : choices) {
        QMenu* fm = AddSubmenu(menu, freqs, Number(f.Freq), Item(edge.FreqKind, f.Freq),
                               QString::fromLatin1(edge.FreqName).arg(f.Freq));
        // A band needs its upper edge above its lower one.
        if (edge.Upper && chosen.HPFilter > 0)
            fm->menuAction()->setEnabled(f.Freq > chosen.HPFilter);
        QActionGroup* slopes = RadioGroup(fm);
        for (int s : f.Slopes) {
            TFilterParams p = chosen;
            (edge.Upper ? p.Stop_f : p.HPFilter) = f.Freq;
            (edge.Upper ? p.Predef : p.HPSlope) = s;
            const QString name = QString::fromLatin1(edge.SlopeName).arg(s);
            if (edges.size() == 1) {
                AddLeaf(*fm, slopes, Number(s), Item(edge.SlopeKind, s, p), name, handler);
            } else {
                QMenu* sm = AddSubmenu(*fm, slopes, Number(s), Item(edge.SlopeKind, s), name);
                AddEdge(*sm, f.Upper, edges.subspan(1), p, handler);
            }
        }
    }
}

}  // namespace

bool TFilterMenuItem::IsLeaf() const {
    switch (Kind) {
        case TFilterItemKind::None:
        case TFilterItemKind::HPSlope:
        case TFilterItemKind::LPSlope:
        case TFilterItemKind::BPLPSlope:
        case TFilterItemKind::ScanEntry:
            return true;
        default:
            return false;
    }
}

bool HasFilterMenu(TAccessLevel level) {
    return level >= LEVEL_3;
}

void BuildFilterMenu(QMenu& menu, TAccessLevel level, bool micOn, const QStringList& scanNames,
                     std::function<void(const QAction&)> chosen) {
    ClearMenu(menu);
    if (!HasFilterMenu(level)) return;
    // A level code between Level 3 and Level 4 acts as Level 3, as in the choice lists.
    const TMenuPlan plan = level >= LEVEL_4 ? FullPlan() : Level3Plan(micOn);
    const auto handler =
        std::make_shared<const std::function<void(const QAction&)>>(std::move(chosen));
    using K = TFilterItemKind;

    TFilterParams none;
    none.Stop_f = 0;
    AddLeaf(menu, nullptr, Str(S::FMNone), Item(K::None, FILTER_TAG_NONE, none),
            QStringLiteral("MainNone%1").arg(FILTER_TAG_NONE), handler);

    auto top = [&](const QString& caption, K kind, int tag) {
        return AddSubmenu(menu, nullptr, caption, Item(kind, tag),
                          QStringLiteral("Main%1").arg(tag));
    };

    // The high-pass, low-pass and band-pass branches: the edges a filter is put together
    // from, the filter the items start from and the kinds and names of each edge's items.
    const TFilterBranch branches[] = {
        {S::FMHighPass,
         K::HP,
         FILTER_TAG_HP,
         &TMenuPlan::HighPass,
         Edges(0, 0, -1, 0),
         {{K::HPFreq, K::HPSlope, "HPFreqSubMenu%1", "HPSlopeSubMenuEntry%1", false}}},
        {S::FMLowPass,
         K::LP,
         FILTER_TAG_LP,
         &TMenuPlan::LowPass,
         Edges(0, 0, 0, 0),
         {{K::LPFreq, K::LPSlope, "LPFreqSubMenu%1", "LPSlopeSubMenuEntry%1", true}}},
        {S::FMBandPass,
         K::BP,
         FILTER_TAG_BP,
         &TMenuPlan::BandPass,
         Edges(0, 0, 0, 0),
         {{K::BPHPFreq, K::BPHPSlope, "BPHPFreqSubMenu%1", "BPHPSlopeSubMenuEntry%1", false},
          {K::BPLPFreq, K::BPLPSlope, "BPLPFreqSubMenuEntry%1", "BPLPSlopeSubMenuEntry%1", true}}},
    };
    for (const TFilterBranch& b : branches) {
        const std::vector<TEdgeChoice>& choices = plan.*b.Choices;
        if (choices.empty()) continue;
        AddEdge(*top(Str(b.Caption), b.Kind, b.Tag), choices, b.Edges, b.Start, handler);
    }

    if (plan.Scan) {
        QMenu* scan = top(Str(S::FMScan), K::Scan, FILTER_TAG_SCAN);
        QActionGroup* entries = RadioGroup(scan);
        for (int i = 0; i < scanNames.size(); ++i)
            AddLeaf(*scan, entries, scanNames[i], Item(K::ScanEntry, i),
                    QStringLiteral("ScanFreqSubMenu%1").arg(i), handler);
    }
}

std::optional<TFilterMenuItem> FilterMenuItemOf(const QAction& action) {
    const QVariant v = action.data();
    if (v.metaType() != QMetaType::fromType<TFilterMenuItem>()) return std::nullopt;
    return v.value<TFilterMenuItem>();
}

QString ChooseFilterLeaf(TDataDef& dataDef, const QAction& leaf) {
    const auto item = FilterMenuItemOf(leaf);
    if (!item || !item->IsLeaf()) return {};
    const auto& list = dataDef.FilterList;
    const TFilterParams& p = item->Params;
    int found = -1;
    switch (item->Kind) {
        case TFilterItemKind::None:
            found = FindFilterEntry(list, p, FM_NONE, true);
            break;
        case TFilterItemKind::HPSlope:
            // The high-pass rule ignores the kind, so the catalog's high-passes of kind 1 and
            // kind 4 and earlier custom ones all match.
            found = FindFilterEntry(list, p, FM_HIGHPASS, true);
            break;
        case TFilterItemKind::LPSlope:
            found = FindFilterEntry(list, p, FM_LOWPASS, true);
            if (found < 0) found = FindFilterEntry(list, p, FM_PREDEFINED, false);
            // The catalog's low-passes keep their slope in HPSlope, so an edge-built one
            // never matches them and becomes a custom entry of kind 4 (which the drop-down
            // then finds by name). That entry is reused the next time, not appended again.
            if (found < 0) found = FindFilterEntry(list, p, FM_EDGES, true);
            break;
        case TFilterItemKind::BPLPSlope:
            found = FindFilterEntry(list, p, FM_EDGES, true);
            break;
        case TFilterItemKind::ScanEntry:
            for (const TFilterValueInfo& e : list)
                if (e.Name == leaf.text()) return e.Name;
            return {};
        default:
            return {};
    }
    if (found >= 0) return list[static_cast<size_t>(found)].Name;
    return dataDef.AddCustomFilterEntry(p, FM_EDGES);
}

const TFilterValueInfo* CurrentFilterEntry(const TDataDef& dataDef, const QString& text,
                                           int rowFilter) {
    const auto& list = dataDef.FilterList;
    if (!text.isEmpty()) {
        for (const TFilterValueInfo& e : list)
            if (e.Name.compare(text, Qt::CaseInsensitive) == 0) return &e;
        return nullptr;
    }
    if (rowFilter >= 0 && rowFilter < static_cast<int>(list.size()))
        return &list[static_cast<size_t>(rowFilter)];
    return nullptr;
}

void MarkFilterMenu(QMenu& menu, const TFilterValueInfo* current) {
    ForEachAction(menu, [](QAction* a) {
        if (a->isCheckable()) a->setChecked(false);
    });
    if (!current) return;
    const int m = current->FiltMode, fh = current->HPFilter, sh = current->HPSlope,
              fl = current->Stop_f, sl = current->Predef;

    if (m == FM_SCAN) {
        QAction* scan = ItemWithTag(menu, FILTER_TAG_SCAN);
        if (!scan || !scan->menu()) return;
        scan->setChecked(true);
        for (QAction* a : scan->menu()->actions())
            if (a->text() == current->Name) {
                a->setChecked(true);
                break;
            }
        return;
    }

    std::vector<int> path;
    if (m == FM_NONE) {
        path = {FILTER_TAG_NONE};
    } else if (m == FM_HIGHPASS || (m == FM_EDGES && sh > 0 && fh > 0 && fl <= 0 && sl <= 0) ||
               (m == FM_PREDEFINED && sh > 0 && fh > 0 && fl <= 0)) {
        path = {FILTER_TAG_HP, fh, sh};
    } else if (m == FM_LOWPASS || (m == FM_PREDEFINED && sh > 0 && fh <= 0 && fl > 0) ||
               (m == FM_EDGES && sh <= 0 && fh <= 0 && fl > 0 && sl > 0)) {
        // Kinds 2 and 3 keep a low-pass's slope in HPSlope; only kind 4 has it in Predef.
        path = {FILTER_TAG_LP, fl, m == FM_EDGES ? sl : sh};
    } else if ((m == FM_PREDEFINED && sh > 0 && fh > 0 && fl > 0) ||
               (m == FM_EDGES && sh > 0 && fh > 0 && fl > 0 && sl > 0)) {
        path = {FILTER_TAG_BP, fh, sh, fl, m == FM_PREDEFINED ? sh : sl};
    }

    const QMenu* level = &menu;
    for (int tag : path) {
        QAction* a = level ? ItemWithTag(*level, tag) : nullptr;
        if (!a) return;
        a->setChecked(true);
        level = a->menu();
    }
}

void SelectFilterName(QComboBox& combo, const QString& name) {
    int at = combo.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        combo.addItem(name);
        at = combo.count() - 1;
    }
    combo.setCurrentIndex(at);
    if (combo.isEditable()) combo.setEditText(name);
}

}  // namespace velquin
