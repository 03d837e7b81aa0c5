/*
 * Turns a device session record back into what the session grids show. FilterFromDeviceRecord
 * rebuilds the filter parameters from the flags byte and P1-P3, and DeviceFilterName matches them
 * against the data definition's filter list. DeviceSessionRow unpacks the gain nibbles, delay
 * word, bone/air bits, language and microphone bytes into one read-only row. DeviceMicOn and
 * DeviceSessionState classify a session for the tree's texts and delegate.
 */
#include "DeviceSessionRows.h"

namespace velquin {

std::optional<TDeviceFilter> FilterFromDeviceRecord(const TSessionRecord& rec) {
    const int f = rec.U8(TSessionRecord::OFS_FILTERFLAGS);
    const int p1 = rec.U8(TSessionRecord::OFS_FILTERP1);
    const int p2 = rec.U8(TSessionRecord::OFS_FILTERP2);
    const int p3 = rec.U8(TSessionRecord::OFS_FILTERP3);
    // The low four bits pick the filter kind; kinds 6 to 15 give nullopt. Bits 0x80 and 0x40 are
    // kept only by the high-pass and scan kinds.
    const bool reverse = (f & 0x80) != 0, peak = (f & 0x40) != 0;
    TDeviceFilter out;
    TFilterParams& p = out.Params;
    p.Stop_f = 0;
    switch (f & 15) {
        case 0:
            out.Mode = FM_NONE;
            break;
        case 1:
            out.Mode = FM_HIGHPASS;
            p.Reverse = reverse;
            p.Peak = peak;
            // With bit 0x20 set, for example f = 0x21, the slope is fixed at 24 and P1 and P2 are
            // both edge codes. Otherwise P2 is a slope code and the stop edge is -1.
            if (f & 0x20) {
                p.HPSlope = 24;
                p.HPFilter = EdgeFreqFromCode(p1);
                p.Stop_f = EdgeFreqFromCode(p2);
            } else {
                p.HPSlope = SlopeFromCode6(p2);
                p.HPFilter = LowerEdgeFreqFromCode(p1, -1);
                p.Stop_f = -1;
            }
            break;
        case 2:
            out.Mode = FM_PREDEFINED;
            p.Predef = p1;
            break;
        case 3:
            out.Mode = FM_LOWPASS;
            p.HPSlope = SlopeFromCode4((p2 >> 4) & 15);
            p.HPFilter = p1;
            p.Stop_f = UpperEdgeFreqFromCode(p3);
            break;
        case 4: {
            out.Mode = FM_EDGES;
            // The low nibble of P2 is the lower edge's slope code and the high nibble is the upper
            // edge's; a code above 3 turns that edge off with zeros. The upper slope is stored in
            // Predef. For example, P2 = 0x42 keeps the lower edge with code 2 and turns the upper
            // edge off.
            const int low = p2 & 15, up = (p2 >> 4) & 15;
            p.HPSlope = low > 3 ? 0 : SlopeFromCode4(low);
            p.HPFilter = low > 3 ? 0 : LowerEdgeFreqFromCode(p1, p.HPSlope);
            p.Stop_f = up > 3 ? 0 : UpperEdgeFreqFromCode(p3);
            p.Predef = up > 3 ? 0 : SlopeFromCode4(up);
            break;
        }
        case 5: {
            out.Mode = FM_SCAN;
            static const int kScanSlopes[6] = {0, 0, 0, 24, 0, 36};
            // P3 indexes the slope table, and P3 of 6 or more gives slope 0. A zero P1 or P2 gives
            // frequency 0 without a code lookup.
            p.HPSlope = p3 < 6 ? kScanSlopes[p3] : 0;
            p.HPFilter = p1 == 0 ? 0 : EdgeFreqFromCode(p1);
            p.Stop_f = p2 == 0 ? 0 : EdgeFreqFromCode(p2);
            p.Reverse = reverse;
            p.Peak = peak;
            break;
        }
        default:
            return std::nullopt;
    }
    p.FilterMode = out.Mode;
    return out;
}

QString DeviceFilterName(const TSessionRecord& rec, const TDataDef& dataDef) {
    const auto filter = FilterFromDeviceRecord(rec);
    if (!filter) return {};
    // Two-edge filters are not looked up; their own text is shown. For every other kind, a failed
    // list lookup gives an empty name.
    if (filter->Mode == FM_EDGES) return FormatFilterText(filter->Params, FM_EDGES);
    const int i = FindFilterEntry(dataDef.FilterList, filter->Params, filter->Mode, true);
    return i >= 0 ? dataDef.FilterList[static_cast<size_t>(i)].Name : QString();
}

bool DeviceMicOn(const TSessionRecord& rec) {
    // The byte is read as signed. For example, 0xE0 is -32, so the microphone is on; 0xDE is -34,
    // so it is off.
    return static_cast<int8_t>(rec.U8(TSessionRecord::OFS_MICOPEN)) > -34;
}

int DeviceSessionState(const TSessionRecord& rec) {
    const bool source = !rec.SourceName().isEmpty();
    const bool mic = DeviceMicOn(rec);
    // A source with the microphone gives 2, a source alone 1, the microphone alone 0, and neither
    // -1.
    if (source) return mic ? 2 : 1;
    return mic ? 0 : -1;
}

TGridData DeviceSessionRow(const TSessionRecord& rec, int sessionNr, const TDataDef& dataDef) {
    TGridData g;  // no editor kinds: device rows are read-only
    const QString source = rec.SourceName();
    const int gains = rec.U16(TSessionRecord::OFS_GAINS);
    // Each nibble of the gains word, minus 8, gives -8 to 7. For example, 0x9A78 gives c11 0, c12
    // -1, c21 2 and c22 1.
    const int c11 = (gains & 15) - 8, c12 = ((gains >> 4) & 15) - 8;
    const int c21 = ((gains >> 8) & 15) - 8, c22 = ((gains >> 12) & 15) - 8;
    const int delayWord = rec.U16(TSessionRecord::OFS_DELAY);
    // The high byte is the delay; the low byte minus the delay is the presession. For example,
    // 0x0A0F gives delay 10 and presession 5.
    const int delay = (delayWord >> 8) & 0xFF;
    const int presession = (delayWord & 0xFF) - delay;
    const int boneAir = (rec.U8(TSessionRecord::OFS_SRCFLAGS) >> 4) & 7;
    const int language = rec.U8(TSessionRecord::OFS_LANGUAGE);
    // Repeat needs a source as well as the music-mode word.
    const bool repeat = !source.isEmpty() && rec.U16(TSessionRecord::OFS_MUSICMODE) == 0x1000;
    // Only bits 0x70 of the mic-time byte are used. A negative choice index leaves COL_MIC unset.
    const int mic = MicChoiceIndex(MicTimeIdFromCode(rec.U8(TSessionRecord::OFS_MICTIME) & 0x70),
                                   DeviceMicOn(rec), repeat);

    g.SetCell(COL_NR, sessionNr);
    g.SetCell(COL_MIN, int(rec.U8(TSessionRecord::OFS_TRACKDUR)));
    g.SetCell(COL_SOURCE, source);
    g.SetCell(COL_AB, boneAir > 2 ? 0 : boneAir);
    // A language byte outside the name table leaves the preset cell empty.
    g.SetCell(COL_PRESET, language < LANGUAGE_COUNT
                              ? QString::fromLatin1(LanguageNames[static_cast<size_t>(language)])
                              : QString());
    // The row is marked changed when the gains, delay or presession differ from the language's
    // defaults.
    g.ChangedDefault = !LanguageHasDefaults(language, c11, c12, c21, c22, delay, presession);
    if (mic >= 0) g.SetCell(COL_MIC, mic);
    g.SetCell(COL_D, delay);
    g.SetCell(COL_P, presession);
    g.SetCell(COL_FILTER, DeviceFilterName(rec, dataDef));
    g.SetCell(COL_BAL, int(rec.U8(TSessionRecord::OFS_BALANCE)));
    // The bone volume minus the start volume, plus 12; equal volumes show 12.
    g.SetCell(COL_BONE, int(rec.U8(TSessionRecord::OFS_BONEVOL)) -
                            int(rec.U8(TSessionRecord::OFS_STARTVOL)) + 12);
    g.SetCell(COL_C11, c11);
    g.SetCell(COL_C12, c12);
    g.SetCell(COL_C21, c21);
    g.SetCell(COL_C22, c22);
    return g;
}

}  // namespace velquin
