/*
 * A scripted HID backend for the link tests. It keeps a list of present devices and records every
 * 65-byte report written to it. It answers each report at once by queueing replies, which
 * DeliverOne later emits one at a time as InputReport or DevicesChanged. Memory tables, records
 * and file lists are served frame by frame through cursors kept between next-page requests. Knobs
 * counted from one corrupt, rename, silence or fail chosen answers and writes. PumpUntilIdle
 * alternates queue delivery with timer firing, and MakeProgram and MakeExtension build records
 * with a chosen number of filled days.
 */
#include "FakeDevice.h"

#include "Ansi.h"

namespace velquin::test {

namespace {
// The entry for index i sits at base + i, so Answer can map an address back to a serial entry, a
// program or an extension by range.
constexpr uint32_t kSerialBase = 0x1000, kProgramBase = 0x2000, kExtBase = 0x3000;
// This is a null array, and DeliverOne uses isNull to tell a queued device change apart from a
// report.
const QByteArray kDevicesChanged;  // queue marker: a device change, not a report
}  // namespace

THidDeviceInfo TFakeBackend::VelquinDevice(const QString& path, const QString& product) {
    THidDeviceInfo d;
    d.Path = path;
    d.VendorID = kVelquinVendorID;
    d.ProductID = kVelquinProductID;
    d.ProductString = product;
    return d;
}

// The signal is emitted at once, so the link reacts before Plug returns.
void TFakeBackend::Plug(const THidDeviceInfo& dev) {
    Present.push_back(dev);
    emit DevicesChanged();
}

void TFakeBackend::Unplug(const QString& path) {
    std::erase_if(Present, [&](const THidDeviceInfo& d) { return d.Path == path; });
    // Removing the open device also closes it, so later writes fail as not open.
    if (FOpenPath == path) FOpenPath.clear();
    emit DevicesChanged();
}

// FailOpen fails every path; otherwise only a path that is present can be opened.
bool TFakeBackend::Open(const QString& path) {
    if (FailOpen) {
        FError = QStringLiteral("Permission denied");
        return false;
    }
    for (const auto& d : Present)
        if (d.Path == path) {
            FOpenPath = path;
            return true;
        }
    FError = QStringLiteral("No such file or directory");
    return false;
}

std::vector<THidMessage> TFakeBackend::WrittenMessages() const {
    std::vector<THidMessage> out;
    // The first byte of each report is dropped before parsing.
    for (const QByteArray& r : Written) out.push_back(THidMessage::FromBytes(r.mid(1)));
    return out;
}

bool TFakeBackend::Write(const QByteArray& report65) {
    // Writes are numbered from 1. A failed write is not recorded, so once FailFromWrite is reached
    // the number stops growing and every later write fails too.
    const int writeNo = int(Written.size()) + 1;
    if (!IsOpen() || report65.size() != kHidOutReportSize ||
        (FailFromWrite > 0 && writeNo >= FailFromWrite)) {
        FError = QStringLiteral("Input/output error");
        FErrorCode = 5;
        return false;
    }
    Written.push_back(report65);
    // The write itself succeeds and is recorded, but no answer follows, only the change marker
    // that DeliverOne emits.
    if (UnplugAfterWrite > 0 && writeNo == UnplugAfterWrite) {
        std::erase_if(Present, [&](const THidDeviceInfo& d) { return d.Path == FOpenPath; });
        FOpenPath.clear();
        FPending.push_back(kDevicesChanged);
        return true;
    }
    const THidMessage msg = THidMessage::FromBytes(report65.mid(1));
    // A silenced message gets no answer at all.
    if (Silence && Silence(msg)) return true;
    Answer(msg);
    return true;
}

bool TFakeBackend::DeliverOne() {
    // It returns false on an empty queue, which is how PumpUntilIdle knows to turn to the timer.
    if (FPending.empty()) return false;
    const QByteArray next = FPending.front();
    FPending.pop_front();
    if (next.isNull())
        emit DevicesChanged();
    else
        emit InputReport(next);
    return true;
}

void TFakeBackend::Queue(THidMessage msg) {
    // AnswersSent counts every queued answer from 1, and the corrupt and wrong knobs compare
    // against that count.
    ++AnswersSent;
    if (AnswersSent == CorruptAnswerNo) msg.Bytes[3] ^= 0x5A;
    if (AnswersSent == WrongAnswerNo) {
        msg.Bytes[0] = 9;
        msg.Bytes[1] = 9;
        msg.UpdateChecksum();
    }
    FPending.push_back(msg.ToByteArray());
}

std::vector<TMemory_Get_Ctr> TFakeBackend::MemTable(uint8_t tag) const {
    std::vector<TMemory_Get_Ctr> out;
    const auto add = [&](uint8_t entryTag, uint32_t addr, size_t len) {
        // Every entry gets the same header length of 3; only the tag, address and length vary.
        out.push_back({TCMD_Tag_Header{entryTag, 3}, addr, uint16_t(len)});
    };
    if (tag == TAG_SERIAL)
        for (size_t i = 0; i < SerialEntries.size(); ++i)
            add(TAG_SERIAL, kSerialBase + uint32_t(i), size_t(SerialEntries[i].size()));
    if (tag == TAG_PROGRAM)
        for (size_t i = 0; i < Programs.size(); ++i)
            add(TAG_PROGRAM, kProgramBase + uint32_t(i), ProgramLength);
    if (tag == TAG_EXTENSION && Extensions)
        for (size_t i = 0; i < Extensions->size(); ++i)
            add(TAG_EXTENSION, kExtBase + uint32_t(i), TAPP_ExtProgram_Control::kSize);
    return out;
}

void TFakeBackend::AnswerMemTable(uint8_t tag, const std::vector<TMemory_Get_Ctr>& entries) {
    FMemTag = tag;
    FMemCursor = entries;
    // Only the first EntriesPerFrame entries go into this frame, and the rest stay in FMemCursor
    // for next-page requests; for example, ten entries with three per frame give frames of 3, 3, 3
    // and 1.
    const size_t n = std::min<size_t>(FMemCursor.size(), size_t(EntriesPerFrame));
    // The header holds the tag and the total entry count, not the count in this frame, and each
    // entry then takes 10 bytes from offset 4.
    uint8_t body[kMsgMaxLength] = {tag, uint8_t(entries.size()), 0x23, 0x10};
    for (size_t i = 0; i < n; ++i) FMemCursor[i].Write(body + 4 + i * 10);
    FMemCursor.erase(FMemCursor.begin(), FMemCursor.begin() + long(n));
    // The frame is marked last when the cursor is empty, and FMemTag is then reset so a later
    // request starts a new table.
    Queue(THidMessage::Build(CMD_READ, SUBCMD_MEMTABLE, body, 4 + n * 10, FMemCursor.empty()));
    if (FMemCursor.empty()) FMemTag = 0;
}

void TFakeBackend::AnswerRecordFrame() {
    // Each frame takes up to kMsgPayloadSize bytes from FReadPos, and FReadData is cleared after
    // the last so next-page requests move on to file lists.
    const int n = std::min<int>(kMsgPayloadSize, int(FReadData.size()) - FReadPos);
    QByteArray body("\xFF\x00\x23\x10", 4);
    body += FReadData.mid(FReadPos, n);
    FReadPos += n;
    const bool last = FReadPos >= FReadData.size();
    Queue(THidMessage::Build(CMD_READ, SUBCMD_TABLEDATA, body, last));
    if (last) FReadData.clear();
}

void TFakeBackend::Answer(const THidMessage& msg) {
    const uint8_t cmd = msg.Command(), sub = msg.SubCommand();
    const int len = msg.Length();
    // A next-page request is a length of 4 with 0xFF at byte 4.
    const bool nextPage = msg.Bytes[4] == 0xFF && len == 4;
    if (cmd == CMD_READ && sub == SUBCMD_MEMTABLE) {
        // A repeated serial request while the serial table is still open continues that table
        // instead of restarting it.
        if (nextPage || (FMemTag == TAG_SERIAL && msg.Bytes[4] == TAG_SERIAL)) {
            AnswerMemTable(FMemTag, FMemCursor);
            return;
        }
        const uint8_t tag = msg.Bytes[4];
        if (tag == TAG_EXTENSION && !Extensions) {
            Queue(THidMessage::Build(CMD_READ, SUBCMD_NOTABLE, QByteArray("\xFF\x00\x23\x10", 4),
                                     true));
            return;
        }
        AnswerMemTable(tag, MemTable(tag));
        return;
    }
    if (cmd == CMD_READ && sub == SUBCMD_TABLEDATA) {
        // Next-page requests are served in this order: pending record data first, then pending
        // file names, else an empty last frame.
        if (nextPage) {
            if (!FReadData.isEmpty()) {
                AnswerRecordFrame();
                return;
            }
            if (FFilePos < FFileCursor.size()) {
                const TFakeFile& f = FFileCursor[FFilePos++];
                THidMessage m;
                TFileNameInfo info;
                info.Location = f.Location;
                // The short name is cut to 12 bytes after conversion.
                const QByteArray s = ToAnsi(f.Short).left(12);
                for (int i = 0; i < s.size(); ++i) info.Short[size_t(i)] = s[i];
                info.Long = f.Long;
                m.Bytes[0] = CMD_READ;
                m.Bytes[1] = SUBCMD_TABLEDATA;
                m.Bytes[2] = kMsgMaxLength;
                info.ToFrame(m);
                m.UpdateChecksum();
                Queue(m);
                return;
            }
            Queue(THidMessage::Build(CMD_READ, SUBCMD_TABLEDATA, QByteArray("\xFF\x00\x23\x10", 4),
                                     true));
            return;
        }
        // A file list request keeps only the files of the asked location and answers with the
        // first one through the next-page path.
        if (len == 5 && (msg.Bytes[4] == TAG_FILES_INTERN || msg.Bytes[4] == TAG_FILES_EXTERN)) {
            FFileCursor.clear();
            for (const TFakeFile& f : Files)
                if (f.Location == msg.Bytes[4]) FFileCursor.push_back(f);
            FFilePos = 0;
            // The first frame is the answer to the list request itself.
            FReadData.clear();
            Answer(BuildNextPageRequest(SUBCMD_TABLEDATA));
            return;
        }
        // An entry request with a serial address is answered in one frame with at most 56 data
        // bytes; a program or extension address starts a framed record read.
        if (len == 11) {
            const TMemory_Get_Ctr e = TMemory_Get_Ctr::Read(msg.Bytes.data() + 4);
            if (e.getAddr >= kSerialBase && e.getAddr < kSerialBase + SerialEntries.size()) {
                const QByteArray& data = SerialEntries[e.getAddr - kSerialBase];
                Queue(THidMessage::Build(CMD_READ, SUBCMD_TABLEDATA,
                                         QByteArray("\x03\x03\x23\x10", 4) + data.left(56), true));
                return;
            }
            if (e.getAddr >= kProgramBase && e.getAddr < kProgramBase + Programs.size()) {
                const auto& r = Programs[e.getAddr - kProgramBase];
                FReadData = QByteArray(reinterpret_cast<const char*>(r.data()), int(r.size()));
            } else if (Extensions && e.getAddr >= kExtBase &&
                       e.getAddr < kExtBase + Extensions->size()) {
                const auto& r = (*Extensions)[e.getAddr - kExtBase];
                FReadData = QByteArray(reinterpret_cast<const char*>(r.data()), int(r.size()));
            } else {
                return;  // unknown entry: no answer
            }
            FReadPos = 0;
            AnswerRecordFrame();
            return;
        }
        // Other read requests are ignored.
        return;
    }
    if (cmd == CMD_WRITE && sub == SUBCMD_TABLEDATA) {
        // The first frame names the entry and carries kFirstWriteFrameBytes of data from byte 16;
        // later frames carry len - 4 bytes from byte 8, stopping at FWriteSize.
        if (msg.Bytes[4] != 0xFF) {  // first frame: names the entry
            const TMemory_Get_Ctr e = TMemory_Get_Ctr::Read(msg.Bytes.data() + 4);
            // An unknown address leaves the target null, so its data is dropped, yet every frame
            // is still acknowledged.
            FWriteTarget = nullptr;
            if (e.getAddr >= kProgramBase && e.getAddr < kProgramBase + Programs.size()) {
                FWriteTarget = Programs[e.getAddr - kProgramBase].data();
                FWriteSize = TAPP_Program_Control::kSize;
            } else if (Extensions && e.getAddr >= kExtBase &&
                       e.getAddr < kExtBase + Extensions->size()) {
                FWriteTarget = (*Extensions)[e.getAddr - kExtBase].data();
                FWriteSize = TAPP_ExtProgram_Control::kSize;
            }
            FWritePos = 0;
            for (int i = 0; i < kFirstWriteFrameBytes && FWriteTarget; ++i)
                FWriteTarget[FWritePos++] = msg.Bytes[size_t(16 + i)];
        } else {
            for (int i = 0; i < len - 4 && FWriteTarget && FWritePos < FWriteSize; ++i)
                FWriteTarget[FWritePos++] = msg.Bytes[size_t(8 + i)];
        }
        Queue(THidMessage::Build(CMD_WRITE, SUBCMD_TABLEDATA, QByteArray("\xFF\x00\x23\x10", 4),
                                 true));
    }
}

int PumpUntilIdle(TFakeBackend& fake, TManualTimerSource& timer, int maxSteps) {
    int steps = 0;
    for (; steps < maxSteps; ++steps) {
        // The queue always comes first, and the timer fires only when nothing is queued; the loop
        // stops when both are empty or after maxSteps, and returns the step count.
        if (fake.DeliverOne()) continue;
        if (!timer.FireNext()) break;
    }
    return steps;
}

namespace {
template <typename R>
void FillDays(R& rec, uint32_t id, int days, int sessions) {
    // The session area of every day is zeroed, then sessions 1 to sessions of the first days days
    // are filled with a duration of d*4+s and the ID as balance.
    rec.SetwSize(uint16_t(R::kSize));
    rec.SetbVers(17);
    rec.SetProgramID(id);
    rec.Fill(R::OFS_SESSIONCTRL, size_t(R::kLastDay - R::kFirstDay + 1) * kDayBytes, 0);
    for (int d = 0; d < days; ++d)
        for (int s = 1; s <= sessions; ++s) {
            TSessionRecord sess;
            sess.SetU16(TSessionRecord::OFS_SIZE, 58);
            sess.SetU8(TSessionRecord::OFS_VERSION, 16);
            sess.SetU8(TSessionRecord::OFS_TRACKDUR, uint8_t(d * 4 + s));
            sess.SetU8(TSessionRecord::OFS_BALANCE, uint8_t(id));
            rec.SetSession(R::kFirstDay + d, s, sess);
        }
}
}  // namespace

TAPP_Program_Control MakeProgram(uint32_t id, int days, int sessions) {
    TAPP_Program_Control r;
    // The background pattern depends on id, so records made with different IDs differ outside the
    // day area too.
    for (size_t i = 0; i < r.size(); ++i) r.Bytes[i] = uint8_t(i * 7 + id);
    FillDays(r, id, days, sessions);
    return r;
}

TAPP_ExtProgram_Control MakeExtension(uint32_t id, int days, int sessions) {
    TAPP_ExtProgram_Control r;
    for (size_t i = 0; i < r.size(); ++i) r.Bytes[i] = uint8_t(i * 3 + id);
    FillDays(r, id, days, sessions);
    return r;
}

}  // namespace velquin::test
