/*
 * Turns a stored program into the device's program record and, when the link has an extension
 * table, its extension record, then hands the slot to the link for writing. Free helpers build
 * each piece: single-byte texts, filter and trigger codes, one session record per stored session,
 * the program date and the transfer options. SendProgramToDevice copies the slot's records from
 * the link, fills their headers, lets FillProgData4Download write the sessions, and stores the
 * copies back only when filling succeeded. Deletes run as a chain: each slot is written, and
 * DeviceProgramSent, called on the link's program-sent event, starts the next one. Busy refuses
 * new work while a write, a chain or a link request runs.
 */
#include "ProgramTransfer.h"

#include <QFileInfo>
#include <algorithm>

#include "Ansi.h"
#include "DBData.h"
#include "Data_def.h"
#include "HID_USBVelquin.h"
#include "MessageBox.h"
#include "Strings.h"

namespace velquin {

namespace {

/// A name in the device's single-byte form: one '?' for each character without one. A
/// character outside the BMP is one character, not two, and a letter typed with a combining
/// accent is composed first, so that it keeps its single-byte form (e + U+0301 is 0xE9).
QByteArray DeviceText(const QString& text) {
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString single;
    single.reserve(composed.size());
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar c = composed.at(i);
        if (c.isHighSurrogate() && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate())
            ++i;
        single += c.isSurrogate() ? QChar(u'?') : c;
    }
    return ToAnsi(single);
}

// Copies at most N bytes of the single-byte form into a zero-initialised array, so a shorter text
// is zero-padded and a longer one is cut with no terminator: a 30-byte name keeps its first 24
// bytes when N is 24.
template <size_t N>
std::array<uint8_t, N> AnsiField(const QString& text) {
    std::array<uint8_t, N> out{};
    const QByteArray bytes = DeviceText(text);
    std::copy_n(bytes.constData(), std::min<size_t>(N, static_cast<size_t>(bytes.size())),
                reinterpret_cast<char*>(out.data()));
    return out;
}

// The three 16-bit values of a trigger level go to offset, offset + 2 and offset + 4, so each
// trigger takes six bytes.
void PutTrigger(TSessionRecord& rec, size_t offset, const TTriggerLevel& t) {
    rec.SetU16(offset, t.V1);
    rec.SetU16(offset + 2, t.V2);
    rec.SetU16(offset + 4, t.V3);
}

// Filter flags and the three parameters by filter mode.
void PutFilter(TSessionRecord& rec, const TSessionRow& s) {
    uint8_t flags = 0, p1 = 0, p2 = 0, p3 = 0;
    // A null upper edge counts as 0 here, except for the high-pass test below.
    const int stop = s.Stop_fStored.value_or(0);
    switch (s.FilterMode) {
        case 1: {
            flags = 1;
            if (s.ReverseSweep) flags += 0x80;
            if (s.Peak) flags += 0x40;
            // In mode 1 a missing or negative upper edge selects the high-pass form: bit 0x20
            // stays clear, p1 is the lower edge code and p2 the slope code. With an upper edge,
            // 0x20 is set and p1 and p2 hold both edge frequency codes. With reverse sweep, peak
            // and an upper edge the flags are 1 + 0x80 + 0x40 + 0x20 = 0xE1.
            const bool noUpper = !s.Stop_fStored || *s.Stop_fStored < 0;
            if (!noUpper) flags += 0x20;
            p1 = uint8_t(noUpper ? LowerEdgeCode(s.HPFilter, -1) : EdgeFreqCode(s.HPFilter));
            p2 = uint8_t(noUpper ? SlopeCode6(s.HPSlope) : EdgeFreqCode(stop));
            break;
        }
        case 2:
            flags = 2;
            p1 = uint8_t(s.Predef_Filter);
            break;
        case 3:
            flags = 3;
            // The slope code goes in the high nibble of p2 and 15 in the low nibble: slope code 2
            // gives 2 * 16 + 15 = 0x2F.
            p2 = uint8_t(SlopeCode4(s.HPSlope) * 16 + 15);
            p3 = uint8_t(UpperEdgeFreqCode(stop));
            break;
        case 4:
        case 6:
            flags = 4;
            // Modes 4 and 6 share one encoding. p2 packs two slope codes as high and low nibble,
            // with 15 in the nibble of an absent edge. With neither edge set, p2 is 0xFF and p1
            // and p3 stay 0.
            if (s.HPFilter > 0 && stop > 0) {
                p1 = uint8_t(LowerEdgeCode(s.HPFilter, s.HPSlope));
                p2 = uint8_t(SlopeCode4(s.Predef_Filter) * 16 + SlopeCode4(s.HPSlope));
                p3 = uint8_t(UpperEdgeFreqCode(stop));
            } else if (s.HPFilter > 0) {
                p1 = uint8_t(LowerEdgeCode(s.HPFilter, s.HPSlope));
                p2 = uint8_t(0xF0 + SlopeCode4(s.HPSlope));
            } else if (stop > 0) {
                p2 = uint8_t(SlopeCode4(s.Predef_Filter) * 16 + 15);
                p3 = uint8_t(UpperEdgeFreqCode(stop));
            } else {
                p2 = 0xFF;
            }
            break;
        case 5:
            // 0x25 is mode 5 with bit 0x20 also set. Both edges are always coded here, and p3
            // carries the scan slope.
            flags = 0x25;
            if (s.ReverseSweep) flags += 0x80;
            if (s.Peak) flags += 0x40;
            p1 = uint8_t(EdgeFreqCode(s.HPFilter));
            p2 = uint8_t(EdgeFreqCode(stop));
            p3 = uint8_t(ScanSlopeCode(s.HPSlope));
            break;
        // Any other mode writes four zero bytes.
        default:
            break;
    }
    rec.SetU8(TSessionRecord::OFS_FILTERFLAGS, flags);
    rec.SetU8(TSessionRecord::OFS_FILTERP1, p1);
    rec.SetU8(TSessionRecord::OFS_FILTERP2, p2);
    rec.SetU8(TSessionRecord::OFS_FILTERP3, p3);
}

}  // namespace

// Tags 0 to 3 give 10, 15, 20 and 30 minutes. Every other tag, including -1 for none checked,
// gives 255.
uint8_t SessionTimeOfTag(int tag) {
    switch (tag) {
        case 0:
            return 10;
        case 1:
            return 15;
        case 2:
            return 20;
        case 3:
            return 30;
        default:
            return 255;
    }
}

// Client programs carry the first 22 characters of the client's name. SR-list programs carry the
// program word when pmDataLoaded is set, otherwise the SR word. A value outside the enum gives an
// empty text.
QString ProgOwnerText(TTransferSource source, const QString& clientFullName, bool pmDataLoaded) {
    // Written into the device's program record: the same words in every language.
    switch (source) {
        case TTransferSource::ClientList:
            return clientFullName.left(22);
        case TTransferSource::SRList:
            return pmDataLoaded ? SourceStr(S::KindProgram) : SourceStr(S::KindSR);
        case TTransferSource::ERList:
            return SourceStr(S::KindER);
        case TTransferSource::CUSTOMList:
            return SourceStr(S::KindCUSTOM);
    }
    return {};
}

// HSType is 0 for wired and 1 for wireless. Forward sets neither play flag, Replay sets both
// RandomPlay and Replay, and Random sets only RandomPlay.
TProgDownloadAddData MakeDownloadOptions(const TTransferChoices& choices, const QString& owner,
                                         const QString& progName) {
    TProgDownloadAddData d;
    d.Duration = SessionTimeOfTag(choices.SessionTimeTag);
    d.HSType = choices.Wired ? 0 : 1;
    d.AutoPlay = true;
    d.RandomPlay = choices.PlayMode != TPlayMode::Forward;
    d.Replay = choices.PlayMode == TPlayMode::Replay;
    d.TimeCntAbsolute = choices.CountPerSession;
    d.ProgOwner = AnsiField<24>(owner);
    d.ProgName = AnsiField<24>(progName);
    return d;
}

// The year offset sits from bit 9 up, the month in bits 5 to 8 and the day in bits 0 to 4. For
// example, 15 March 2024 gives 24 * 512 + 3 * 32 + 15 = 12399.
uint16_t ProgDateOf(const QDateTime& createDate) {
    if (!createDate.isValid() || createDate.date().year() < 2000) return 0;
    const QDate d = createDate.date();
    return uint16_t((d.year() - 2000) * 512 + d.month() * 32 + d.day());
}

// A disconnection wins over any cause, and an empty cause falls back to the generic cut text. The
// incomplete-slot note is appended after a space.
QString WriteInterruptedText(int slot, bool disconnected, const QString& cause,
                             bool slotIncomplete) {
    QString text = disconnected      ? StrF(S::DevWriteDisconnected, {(long long)slot})
                   : cause.isEmpty() ? StrF(S::DevWriteCut, {(long long)slot})
                                     : cause;
    if (slotIncomplete) text += u' ' + StrF(S::DevSlotIncomplete, {(long long)slot});
    return text;
}

// Values are narrowed to uint8_t, so negative results wrap. The start volume is stored plus 6, and
// the bone volume as StartVol - 6 + BoneBoost: StartVol 10 with BoneBoost 3 stores 16 and 7.
TSessionRecord MakeSessionRecord(const TSessionRow& s, const TDataDef& dataDef,
                                 const THID_VelquinController* link, const TFirmware& firmware,
                                 uint8_t duration, bool* sourceMissing) {
    TSessionRecord rec;
    rec.SetU16(TSessionRecord::OFS_SIZE, TSessionRecord::kRecSize);
    rec.SetU8(2, TSessionRecord::kRecVersion);
    rec.SetU8(3, 0);
    rec.SetU8(TSessionRecord::OFS_BALANCE, uint8_t(s.Balance));
    rec.SetU8(TSessionRecord::OFS_STARTVOL, uint8_t(s.StartVol + 6));
    rec.SetU8(TSessionRecord::OFS_BONEVOL, uint8_t(s.StartVol - 6 + s.BoneBoost));
    rec.SetU8(TSessionRecord::OFS_MICTIME, uint8_t(MicTimeCode(s.MicTime_ID)));
    rec.SetU8(TSessionRecord::OFS_MICF0, 0xF0);
    rec.SetU8(14, 0);
    // MicOpen_ID 0 maps to 0xFB, 1 to 0x00 and any other value to 0x05. A cleared MicFlag replaces
    // all of these with 0xDE.
    uint8_t micOpen = s.MicOpen_ID == 0 ? 0xFB : s.MicOpen_ID == 1 ? 0x00 : 0x05;
    if (!s.MicFlag) micOpen = 0xDE;
    rec.SetU8(TSessionRecord::OFS_MICOPEN, micOpen);
    rec.SetU16(TSessionRecord::OFS_WORD16, 0x1000);
    PutTrigger(rec, TSessionRecord::OFS_MICTRIGGER, dataDef.MicTrigger(s.MicTrigger_ID));

    bool found = false;
    // With a null link the source counts as external and found stays false, so a named source is
    // then reported missing.
    const bool intern = link && link->SourceIsIntern(s.Sourcepath, found);
    const bool hasSource = !s.Sourcepath.trimmed().isEmpty();
    // BoneAir lands in bits 4 to 6, with higher bits masked off. Bit 0 marks a named source that
    // is not internal: BoneAir 3 gives 0x30, or 0x31 with an external source.
    uint8_t srcFlags = uint8_t((s.BoneAir * 16) & 0x70);
    if (hasSource && !intern) srcFlags |= 0x01;
    rec.SetU8(TSessionRecord::OFS_SRCFLAGS, srcFlags);
    // An empty source is no missing source: the warning lists only named files.
    if (sourceMissing) *sourceMissing = hasSource && !found;

    // Track duration is capped at the session duration: TrackDur 40 with duration 30 stores 30.
    // With 255 (no time chosen), any smaller TrackDur is kept.
    rec.SetU8(TSessionRecord::OFS_TRACKDUR, s.TrackDur < duration ? uint8_t(s.TrackDur) : duration);
    uint16_t music = 0x0400;
    // Read as signed, 0xDE is -34 and 0xFB is -5. Only the cleared-MicFlag value passes the <= -34
    // test, so with 0xFB, 0x00 or 0x05 the mode stays 0x0400 unless the source is empty or the
    // session repeats.
    if (static_cast<int8_t>(micOpen) <= -34 || s.Sourcepath.isEmpty() || s.RepeatFlag)
        music = 0x1000;
    rec.SetU16(TSessionRecord::OFS_MUSICMODE, music);
    // Trigger_ID is used whenever the music mode is 0x1000, which a repeat flag already forces.
    // Otherwise music trigger 0 is written.
    const int t = (music == 0x1000 || s.RepeatFlag) ? s.Trigger_ID : 0;
    PutTrigger(rec, TSessionRecord::OFS_MUSICTRIGGER, dataDef.MusicTrigger(t));

    // The name is cut to LEN_SRCNAME characters before conversion and to LEN_SRCNAME bytes after
    // it. A shorter name leaves the rest of the field untouched.
    const QByteArray name = ToAnsi(s.Sourcepath.left(int(TSessionRecord::LEN_SRCNAME)));
    rec.SetBytes(TSessionRecord::OFS_SRCNAME, reinterpret_cast<const uint8_t*>(name.constData()),
                 std::min<size_t>(size_t(name.size()), TSessionRecord::LEN_SRCNAME));

    PutFilter(rec, s);

    // Each gain is shifted by 8 into one nibble, so -8 to 7 map to 0 to 15 and other values wrap
    // modulo 16. For example, C1_1 = -2 gives 6 and C1_2 = 3 gives 11, and the four nibbles fill
    // the word from the low end.
    auto nib = [](int v) { return uint16_t(uint8_t(v + 8) & 15); };
    rec.SetU16(TSessionRecord::OFS_GAINS,
               uint16_t(nib(s.C1_1) + nib(s.C1_2) * 16 + nib(s.C2_1) * 256 + nib(s.C2_2) * 4096));
    // The low byte holds Presession + Delay and the high byte Delay alone: Presession 5 with Delay
    // 10 gives 0x0A0F.
    rec.SetU16(TSessionRecord::OFS_DELAY,
               uint16_t(uint8_t(s.Presession + s.Delay) | (uint16_t(uint8_t(s.Delay)) << 8)));
    uint16_t gating = 0x0301;
    // Bit 0x2000 is set only when the firmware is not older than the gating minimum and the
    // session has gating on.
    if (!FirmwareIsOlder(firmware, MinGatingFirmware()) && s.Gating > 0) gating |= 0x2000;
    rec.SetU16(TSessionRecord::OFS_GATING, gating);
    // The high byte is 0xFF and the low byte the language index; a negative index becomes 0.
    rec.SetU16(TSessionRecord::OFS_LANGUAGE,
               uint16_t(0xFF00 + std::max(0, LanguageIndex(s.Language))));
    return rec;
}

// ================================================================ TProgramTransfer

TProgramTransfer::TProgramTransfer(TDBDataModule& db, const TDataDef& dataDef,
                                   THID_VelquinController& link, TMessageBoxes& boxes)
    : FDb(db), FDataDef(dataDef), FLink(link), FBoxes(boxes) {}

// Also true while the link has any request pending, including one this class did not start.
bool TProgramTransfer::Busy() const {
    return FChainRunning || FWriteRunning || FLink.RequestPending();
}

// Without an extension record, days are clamped to the program record's last day, and in every
// case to the extension record's last day. The first day with no rows fails the whole fill and
// leaves the records partly written. Database errors reach the caller, which catches them.
bool TProgramTransfer::FillProgData4Download(int ProgID, TAPP_Program_Control* ProgData,
                                             const TFirmware& ControllerFW,
                                             const TProgDownloadAddData& AddData,
                                             TAPP_ExtProgram_Control* ExtProgData) {
    if (!ProgData) return false;
    const auto program = FDb.GetTherapy(ProgID);
    if (!program) return false;
    int days = program->DayCount;
    if (!ExtProgData && days > TAPP_Program_Control::kLastDay)
        days = TAPP_Program_Control::kLastDay;
    days = std::min(days, TAPP_ExtProgram_Control::kLastDay);
    for (int d = 1; d <= days; ++d) {
        const auto rows = FDb.ProgData4Download(ProgID, d);
        if (rows.empty()) return false;
        for (const TSessionRow& row : rows) {
            // Slots outside 1-4 have no place in the record.
            if (row.SessionNr < 1 || row.SessionNr > kSessionsPerDay) continue;
            bool missing = false;
            const TSessionRecord rec =
                MakeSessionRecord(row, FDataDef, &FLink, ControllerFW, AddData.Duration, &missing);
            // Each missing source is listed once. The list is sorted after every insertion, so the
            // warning shows it in order.
            if (missing && !FSourceWarningList.contains(row.Sourcepath)) {
                FSourceWarningList.append(row.Sourcepath);
                FSourceWarningList.sort();
            }
            // Because of the clamp above, a day beyond the program record's range only occurs when
            // ExtProgData is non-null.
            if (d <= TAPP_Program_Control::kLastDay)
                ProgData->SetSession(d, row.SessionNr, rec);
            else
                ExtProgData->SetSession(d, row.SessionNr, rec);
        }
    }
    return true;
}

bool TProgramTransfer::SendProgramToDevice(int ProgID, int slot,
                                           const TProgDownloadAddData& AddData) {
    // The slot must index both the program table and its memory table.
    if (slot < 0 || slot >= static_cast<int>(FLink.Table_Progs.size())) return false;
    if (slot >= static_cast<int>(FLink.Table_ProgMem.size())) return false;
    // Work on copies: the link's tables change only when the records are complete, so a
    // failure leaves them as the device holds them.
    TAPP_Program_Control rec = FLink.Table_Progs[size_t(slot)];
    const TMemory_Get_Ctr& mem = FLink.Table_ProgMem[size_t(slot)];
    // A memory length of at least kFullSize gives the full size, and one between kShortSize and
    // kFullSize the short size. Below kShortSize, the size copied from the table is kept.
    if (mem.getLength >= TAPP_Program_Control::kShortSize &&
        mem.getLength < TAPP_Program_Control::kFullSize)
        rec.SetwSize(TAPP_Program_Control::kShortSize);
    else if (mem.getLength >= TAPP_Program_Control::kFullSize)
        rec.SetwSize(TAPP_Program_Control::kFullSize);
    rec.SetbVers(17);
    uint8_t flags = 0;
    // The flag bits are 0x01 wireless, 0x02 auto play, 0x04 random, 0x08 replay, and 0x10 when
    // TimeCntAbsolute is false.
    if (AddData.HSType == 1) flags |= 0x01;
    if (AddData.AutoPlay) flags |= 0x02;
    if (AddData.RandomPlay) flags |= 0x04;
    if (AddData.Replay) flags |= 0x08;
    if (!AddData.TimeCntAbsolute) flags |= 0x10;
    rec.SetFlags(flags);
    rec.SetProgramID(uint32_t(ProgID));
    // A database error here only sets the program date to 0. The fill below catches its own
    // database errors.
    std::optional<TTherapyRow> program;
    try {
        program = FDb.GetTherapy(ProgID);
    } catch (const TDbError&) {
    }
    rec.SetProgDate(program ? ProgDateOf(program->CreateDate) : 0);
    rec.Fill(TAPP_Program_Control::OFS_SESSDONE, TAPP_Program_Control::LEN_SESSDONE, 0xFF);
    rec.Fill(TAPP_Program_Control::OFS_FREES, TAPP_Program_Control::LEN_FREES, 0);
    // Clears the session area copied from the table, so days this program does not fill hold zeros
    // instead of the slot's previous sessions.
    rec.Fill(TAPP_Program_Control::OFS_SESSIONCTRL, 3480, 0);
    const size_t add = TAPP_Program_Control::OFS_SESSADDINFO;
    rec.SetU16(add, 52);
    rec.SetU8(add + 2, 17);
    rec.SetU8(add + 3, 0);
    rec.SetBytes(TAPP_Program_Control::OFS_OWNER, AddData.ProgOwner.data(), 24);
    rec.SetBytes(TAPP_Program_Control::OFS_PROGNAME, AddData.ProgName.data(), 24);
    // Only a full-size record receives the client short text.
    if (rec.wSize() >= TAPP_Program_Control::kFullSize)
        rec.SetBytes(TAPP_Program_Control::OFS_CLIENTSHORT, AddData.ClientShort.data(), 16);

    // The extension record is used only when the link reports an extension table with an entry for
    // this slot. Its header mirrors the program record's version, flags, ID and date.
    const bool extension =
        FLink.HasExtensionTable() && slot < static_cast<int>(FLink.Table_ProgsExt.size());
    std::optional<TAPP_ExtProgram_Control> ext;
    if (extension) {
        ext = FLink.Table_ProgsExt[size_t(slot)];
        ext->SetwSize(TAPP_ExtProgram_Control::kFullSize);
        ext->SetbVers(rec.bVers());
        ext->SetFlags(rec.Flags());
        ext->SetU8(TAPP_ExtProgram_Control::OFS_FREES, rec.U8(TAPP_Program_Control::OFS_FREES));
        ext->SetProgramID(rec.ProgramID());
        ext->SetProgDate(rec.ProgDate());
        ext->Fill(TAPP_ExtProgram_Control::OFS_SESSDONE, TAPP_ExtProgram_Control::LEN_SESSDONE,
                  0xFF);
        ext->Fill(TAPP_ExtProgram_Control::OFS_FREES, TAPP_ExtProgram_Control::LEN_FREES, 0);
        ext->Fill(TAPP_ExtProgram_Control::OFS_SESSIONCTRL, 1856, 0);
    }

    bool filled = false;
    try {
        filled = FillProgData4Download(ProgID, &rec, FLink.ConnectedDeviceFirmware(), AddData,
                                       ext ? &*ext : nullptr);
    } catch (const TDbError&) {
        filled = false;
    }
    // On failure the copies are dropped, so the link's tables keep what the device holds.
    if (!filled) {
        FBoxes.Information(Str(S::DataNotDownloaded));
        return false;
    }
    // OnWriteStarted fires before the request. FWriteRunning records whether the link started the
    // write, and DeviceProgramSent clears it.
    FLink.Table_Progs[size_t(slot)] = rec;
    if (ext) FLink.Table_ProgsExt[size_t(slot)] = *ext;
    if (OnWriteStarted) OnWriteStarted();
    FWriteRunning = extension ? FLink.SetTable_ProgInfoExt(slot) : FLink.SetTable_ProgInfo(slot);
    return FWriteRunning;
}

bool TProgramTransfer::DownloadProgram(TTransferSource source, int ProgID, const QString& progName,
                                       const QString& clientFullName, bool pmDataLoaded, int slot,
                                       const TTransferChoices& choices) {
    if (Busy()) {
        // A second write would interleave its frames with the running one.
        FBoxes.Information(Str(S::TransferStillRunning));
        return false;
    }
    const TProgDownloadAddData options =
        MakeDownloadOptions(choices, ProgOwnerText(source, clientFullName, pmDataLoaded), progName);
    // Cleared first so the warning lists only this transfer's sources. It is shown only when the
    // write started, one file name per line without its last suffix (completeBaseName turns
    // "a.b.mp3" into "a.b").
    FSourceWarningList.clear();
    const bool started = SendProgramToDevice(ProgID, slot, options);
    if (started && !FSourceWarningList.isEmpty()) {
        QString text = StrF(S::SourcesNotOnDevice, {progName});
        for (const QString& src : FSourceWarningList)
            text += QStringLiteral("\n\r") + QFileInfo(src).completeBaseName();
        text += QStringLiteral("\n\r");
        FBoxes.Warning(text);
    }
    return started;
}

// Unlike a program write, this edits the link's table entries in place. It sets flags to 0 and the
// program ID to the empty ID before the write.
bool TProgramTransfer::DeleteProgramOnDevice(int slot) {
    if (slot < 0 || slot >= static_cast<int>(FLink.Table_Progs.size())) return false;
    TAPP_Program_Control& rec = FLink.Table_Progs[size_t(slot)];
    rec.SetwSize(TAPP_Program_Control::kFullSize);
    rec.SetbVers(17);
    rec.SetFlags(0);
    rec.SetProgramID(kEmptyProgramID);
    const bool extension =
        FLink.HasExtensionTable() && slot < static_cast<int>(FLink.Table_ProgsExt.size());
    if (extension) {
        TAPP_ExtProgram_Control& ext = FLink.Table_ProgsExt[size_t(slot)];
        ext.SetwSize(TAPP_Program_Control::kFullSize);
        ext.SetbVers(17);
        ext.SetFlags(0);
        ext.SetProgramID(kEmptyProgramID);
    }
    if (OnWriteStarted) OnWriteStarted();
    FWriteRunning = extension ? FLink.SetTable_ProgInfoExt(slot) : FLink.SetTable_ProgInfo(slot);
    return FWriteRunning;
}

// Pops slots until one write starts. A slot that fails to start is skipped while the device stays
// connected, and a disconnection ends the chain. When nothing starts, FChainRunning is cleared and
// the result is false.
bool TProgramTransfer::StartChainStep() {
    while (!FDeleteChain.empty()) {
        const int slot = FDeleteChain.front();
        FDeleteChain.pop_front();
        if (DeleteProgramOnDevice(slot)) return true;
        if (!FLink.DevConnected()) break;
    }
    FChainRunning = false;
    return false;
}

bool TProgramTransfer::DeleteSelected(const std::vector<int>& slotList) {
    if (Busy()) {
        FBoxes.Information(Str(S::TransferStillRunning));
        return false;
    }
    // An empty list leaves FChainRunning false, so StartChainStep returns false at once.
    FDeleteChain.assign(slotList.begin(), slotList.end());
    FChainRunning = !FDeleteChain.empty();
    return StartChainStep();
}

bool TProgramTransfer::DeleteAll(const std::vector<int>& slotList) {
    if (Busy()) {
        FBoxes.Information(Str(S::TransferStillRunning));
        return false;
    }
    // The confirmation comes after the Busy check, so a refused delete never asks.
    if (!FBoxes.ConfirmYesNo(Str(S::DeleteAllOnDevice))) return false;
    return DeleteSelected(slotList);
}

// The previous write has ended, so FWriteRunning is cleared before the next chain step can set it
// again.
TProgramTransfer::TSentResult TProgramTransfer::DeviceProgramSent() {
    FWriteRunning = false;
    if (FChainRunning) {
        if (StartChainStep()) return TSentResult::ChainContinues;
        return TSentResult::ChainDone;
    }
    return TSentResult::TransferDone;
}

// Drops the remaining slots and both flags. A request still pending at the link keeps Busy true.
void TProgramTransfer::Abort() {
    FDeleteChain.clear();
    FChainRunning = false;
    FWriteRunning = false;
}

}  // namespace velquin
