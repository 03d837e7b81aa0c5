/*
 * Converts between stored sessions and the grid row record, and gives each column its header and
 * display text. Columns are numbered from 1 and stored at position c-1; column 0 has no header,
 * and the accessors return an empty value or do nothing outside their range. GridRowFromSession
 * fills every cell from a session and marks rows whose channel values leave the preset's defaults.
 * GridCellText turns those cells back into text, adding the " *" mark and resolving microphone and
 * filter indexes through the data definition.
 */
#include "GridData.h"

#include "DBData.h"
#include "Strings.h"

namespace velquin {

QString GridColumnHeader(int column) {
    static const S kHeaders[GRID_COLUMN_COUNT - 1] = {
        S::CPColNr,   S::CPColMin, S::CPColSource, S::CPColAB,     S::CPColPreset,
        S::CPColMic,  S::CPColD,   S::CPColP,      S::CPColFilter, S::CPColBal,
        S::CPColBone, S::CPColC11, S::CPColC12,    S::CPColC21,    S::CPColC22};
    // Column 0 and anything from 16 up get an empty header.
    if (column < 1 || column >= GRID_COLUMN_COUNT) return {};
    return Str(kHeaders[column - 1]);
}

QVariant TGridData::Cell(int column) const {
    if (column < 1 || column > GRID_COLUMN_COUNT) return {};
    return Value[static_cast<size_t>(column - 1)];
}

void TGridData::SetCell(int column, const QVariant& value) {
    if (column < 1 || column > GRID_COLUMN_COUNT) return;
    Value[static_cast<size_t>(column - 1)] = value;
}

uint8_t TGridData::Kind(int column) const {
    if (column < 1 || column > GRID_COLUMN_COUNT) return EK_NONE;
    return ValueType[static_cast<size_t>(column - 1)];
}

bool TGridData::Fixed() const {
    // An unknown preset gives a negative index, so it is never fixed.
    const int i = LanguageIndex(TextCell(COL_PRESET));
    return i >= 0 && LanguageDefaults[static_cast<size_t>(i)].Fixed;
}

std::array<uint8_t, GRID_COLUMN_COUNT> DefaultGridValueTypes() {
    std::array<uint8_t, GRID_COLUMN_COUNT> t{};
    // Column c takes kinds[c-1]: column 3 (source) is free text and columns 12-15 are spins, while
    // position 15 keeps 0, EK_NONE.
    const uint8_t kinds[GRID_COLUMN_COUNT - 1] = {
        EK_NUMBER,     EK_PICKNUMBER, EK_TEXT,       EK_PICKNUMBER, EK_PICKTEXT,
        EK_PICKTEXT,   EK_PICKNUMBER, EK_PICKNUMBER, EK_PICKTEXT,   EK_PICKNUMBER,
        EK_PICKNUMBER, EK_SPIN,       EK_SPIN,       EK_SPIN,       EK_SPIN};
    for (size_t i = 0; i < GRID_COLUMN_COUNT - 1; ++i) t[i] = kinds[i];
    return t;
}

TGridData GridRowFromSession(const TSessionRow& row, TDataDef& dataDef) {
    TGridData g;
    g.ValueType = DefaultGridValueTypes();
    g.SessionID = row.SessionID;
    g.MicTime_ID = row.MicTime_ID;
    g.SetCell(COL_NR, row.SessionNr);
    g.SetCell(COL_MIN, row.TrackDur);
    g.SetCell(COL_SOURCE, row.Sourcepath);
    g.SetCell(COL_AB, row.BoneAir);
    g.SetCell(COL_PRESET, row.Language);
    g.SetCell(COL_MIC, MicChoiceIndex(row.MicTime_ID, row.MicFlag, row.RepeatFlag));
    g.SetCell(COL_D, row.Delay);
    g.SetCell(COL_P, row.Presession);
    g.SetCell(COL_BAL, row.Balance);
    g.SetCell(COL_BONE, row.BoneBoost);
    g.SetCell(COL_C11, row.C1_1);
    g.SetCell(COL_C12, row.C1_2);
    g.SetCell(COL_C21, row.C2_1);
    g.SetCell(COL_C22, row.C2_2);
    // ChangedDefault drives the " *" that GridCellText adds after the preset.
    g.ChangedDefault = !LanguageHasDefaults(LanguageIndex(row.Language), row.C1_1, row.C1_2,
                                            row.C2_1, row.C2_2, row.Delay, row.Presession);
    // The raw parameters find the filter index, while the row keeps the normalized copy.
    const TFilterParams raw = FilterParamsOf(row);
    g.AddData = NormalizeSessionFilter(raw);
    g.SetCell(COL_FILTER, dataDef.FilterIndexForSession(raw));
    return g;
}

QString GridCellText(const TGridData& row, int column, const TDataDef& dataDef) {
    switch (column) {
        case COL_SOURCE:
            return SourceDisplayName(row.TextCell(COL_SOURCE));
        case COL_AB:
            return BoneAirText(row.IntCell(COL_AB));
        case COL_PRESET:
            // A changed preset shows as its name followed by " *".
            return row.ChangedDefault ? row.TextCell(COL_PRESET) + QStringLiteral(" *")
                                      : row.TextCell(COL_PRESET);
        case COL_MIC: {
            const QVariant v = row.Cell(COL_MIC);
            if (!v.isValid()) return {};
            const int m = v.toInt();
            const int n = static_cast<int>(dataDef.MicValueList.size());
            // An index outside the list shows the MIC_CHOICE_NONE entry instead.
            return dataDef.MicValueList.value(m >= 0 && m < n ? m : MIC_CHOICE_NONE);
        }
        case COL_FILTER: {
            const QVariant v = row.Cell(COL_FILTER);
            // Device rows carry the filter's name, database rows its index.
            if (v.typeId() == QMetaType::QString) return v.toString();
            const int f = v.toInt();
            // An invalid value converts to 0, so validity is checked before the index is used.
            if (!v.isValid() || f < 0 || f >= static_cast<int>(dataDef.FilterList.size()))
                return {};
            return dataDef.FilterList[static_cast<size_t>(f)].Name;
        }
        default: {
            const QVariant v = row.Cell(column);
            return v.isValid() ? v.toString() : QString();
        }
    }
}

}  // namespace velquin
