#include "FuzzEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>

#include "BootloaderProtocol.h"
#include "DBData.h"
#include "Data_def.h"
#include "DeviceSimulator.h"
#include "DownLTd.h"
#include "HID_Msg.h"
#include "HID_USBVelquin.h"
#include "HexFormat_u.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "ProgramFile.h"
#include "SWUpdate_u.h"
#include "Settings.h"
#include "SimState.h"
#include "TimerSource.h"
#include "User_u.h"

namespace velquin::fuzz {
namespace {

QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The files of the file-based readers live in one folder of this process, written anew for
// every input.
const QDir& WorkDir() {
    static QTemporaryDir dir;
    static const QDir d(dir.path());
    return d;
}

QString WriteWorkFile(const QString& name, const QByteArray& content) {
    const QString path = WorkDir().filePath(name);
    QFile::remove(path);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(content);
    return path;
}

// Takes the input piece by piece; an exhausted input gives zeros.
class TInput {
public:
    TInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool Empty() const { return FPos >= FSize; }
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    QByteArray Take(size_t n) {
        n = std::min(n, FSize - std::min(FPos, FSize));
        QByteArray b(reinterpret_cast<const char*>(FData + FPos), qsizetype(n));
        FPos += n;
        return b;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// ------------------------------------------------------------------------ device link

// The simulated device behind a HidBackend whose answers the fuzzer sees before the link
// does. Answers are queued, never delivered from inside Write().
class TFuzzBackend final : public HidBackend {
public:
    explicit TFuzzBackend(devsim::TDeviceSimulator& sim) : FSim(sim) {}
    std::vector<THidDeviceInfo> Enumerate() override {
        if (!FPresent) return {};
        THidDeviceInfo info;
        info.Path = QStringLiteral("fuzz:device");
        info.VendorID = kVelquinVendorID;
        info.ProductID = kVelquinProductID;
        info.ProductString = QStringLiteral("Velquin");
        return {info};
    }
    bool Open(const QString&) override { return FOpen = FPresent; }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Write(const QByteArray& report65) override {
        if (!FOpen || FFailWrites) return false;
        const devsim::TSimWriteResult r = FSim.HandleOutputReport(report65);
        if (!r.Written) return false;
        for (const QByteArray& a : r.Answers) Pending.push_back(a);
        return true;
    }
    void Deliver(const QByteArray& report) { emit InputReport(report); }
    void SetPresent(bool present) {
        FPresent = present;
        if (!present) FOpen = false;
        emit DevicesChanged();
    }

    std::deque<QByteArray> Pending;
    bool FFailWrites = false;

private:
    devsim::TDeviceSimulator& FSim;
    bool FPresent = true;
    bool FOpen = false;
};

QByteArray WithChecksum(QByteArray report) {
    THidMessage m = THidMessage::FromBytes(report);
    m.UpdateChecksum();
    return m.ToByteArray();
}

}  // namespace

// ============================================================================ entries

int FuzzHexFile(const uint8_t* data, size_t size) {
    THexFile hex;
    if (!hex.OpenHexData(Bytes(data, size), QStringLiteral("fuzz.hex"))) return 0;
    THexImageInfo info;
    if (hex.GetHexImageInfo(info) && (info.Start < kHexImageBase || info.Length > kHexImageSize ||
                                      info.Start - kHexImageBase > kHexImageSize - info.Length))
        std::abort();  // an image range outside the program memory would be sent as it is
    // The records as the bootloader sender hands them out, packed into commands.
    if (!hex.RewindHexFile()) return 0;
    TProgramPayload payload;
    QByteArray record;
    for (int n = 0; n < 100000; ++n) {
        const int got = hex.ReadHexRecord(record);
        if (got <= 0) break;
        if (got > kHexMaxRecordBytes || record.size() != got) std::abort();
        if (!payload.TryAppend(record)) payload = TProgramPayload();
        if (EncodeBootloaderFrame(payload.Payload()).size() > kBootloaderSndDataSize) std::abort();
    }
    return 0;
}

int FuzzBootloaderFrames(const uint8_t* data, size_t size) {
    const QByteArray all = Bytes(data, size);
    TBootloaderFrameAssembler assembler;
    for (qsizetype at = 0; at < all.size(); at += kBootloaderPieceSize) {
        const QByteArray report = all.mid(at, kBootloaderPieceSize);
        const TBLDecodeResult r = DecodeBootloaderFrame(report);
        if (r.Status == TBLFrameStatus::Valid) {
            if (r.Data.size() < 3 || r.Data.size() > kBootloaderMaxAnswerBytes) std::abort();
            BootInfoVersion(r);
            DeviceCrcOf(r);
            // What the program accepts, the device side reads back the same once framed.
            const QByteArray frame = EncodeBootloaderFrame(r.Payload());
            if (!frame.isEmpty() && DecodeBootloaderFrame(frame).Data != r.Data) std::abort();
        }
        if (assembler.Feed(report) != TBLFrameStatus::NoEnd) {
            const TBLDecodeResult& command = assembler.Result();
            ParseReadCrcCommand(command);
            SplitProgramRecords(command);
        }
    }
    return 0;
}

int FuzzDeviceLink(const uint8_t* data, size_t size) {
    TInput in(data, size);
    const uint8_t shape = in.Byte();
    devsim::TDeviceSimulator sim(devsim::NewSimState(
        1 + shape % 12, (shape & 0x10) == 0,
        (shape & 0x20) ? devsim::SIM_PROGRAM_RECORD_SIZE_SHORT : devsim::SIM_PROGRAM_RECORD_SIZE));
    auto backendOwned = std::make_unique<TFuzzBackend>(sim);
    TFuzzBackend& backend = *backendOwned;
    auto timerOwned = std::make_unique<TManualTimerSource>();
    TManualTimerSource& timer = *timerOwned;
    TLinkTiming timing;
    timing.Timer = std::move(timerOwned);
    timing.Clock = [] { return QDateTime(QDate(2020, 2, 29), QTime(23, 59, 59)); };
    THID_VelquinController link(std::move(backendOwned), std::move(timing));
    THexFile hexFile;
    hexFile.OpenHexData(":020000041D00DD\n:10000000000102030405060708090A0B0C0D0E0F78\n",
                        QStringLiteral("fuzz.hex"));
    link.SetHexFile(&hexFile);
    link.Start();

    // Each step: one byte says what happens next; an exhausted input lets the exchange run.
    int idleTicks = 0;
    for (int step = 0; step < 4000; ++step) {
        if (in.Empty()) {
            // The rest of the exchange runs undisturbed until the link has nothing left to do.
            if (!backend.Pending.empty()) {
                const QByteArray next = backend.Pending.front();
                backend.Pending.pop_front();
                backend.Deliver(next);
            } else if (!timer.Enabled() || ++idleTicks > 600) {
                break;
            } else {
                timer.FireNext();
            }
            continue;
        }
        const uint8_t op = in.Byte();
        switch (op % 10) {
            case 0:
            case 1:
            case 2:  // the device's answer as it is
                if (!backend.Pending.empty()) {
                    const QByteArray next = backend.Pending.front();
                    backend.Pending.pop_front();
                    backend.Deliver(next);
                } else {
                    timer.FireNext();
                }
                break;
            case 3: {  // the answer with a few bytes changed, its checksum made right or not
                QByteArray next =
                    backend.Pending.empty() ? QByteArray(64, '\0') : backend.Pending.front();
                if (!backend.Pending.empty()) backend.Pending.pop_front();
                const int changes = 1 + in.Byte() % 4;
                for (int i = 0; i < changes; ++i) {
                    const int at = in.Byte() % 64;
                    if (at < next.size()) next[at] = char(in.Byte());
                }
                backend.Deliver(op & 0x80 ? next : WithChecksum(next));
                break;
            }
            case 4: {  // a report of the input's bytes (short ones too)
                const QByteArray report = in.Take(in.Byte() % 65);
                backend.Deliver(op & 0x80 ? report : WithChecksum(report));
                break;
            }
            case 5:  // the answer is lost
                if (!backend.Pending.empty()) backend.Pending.pop_front();
                break;
            case 6:  // time passes
                timer.Advance(int(in.Byte()) * 40);
                break;
            case 7: {  // the program asks for something
                const uint8_t what = in.Byte();
                const int slot = in.Byte() % 14;
                switch (what % 8) {
                    case 0:
                        link.GetProgramTable();
                        break;
                    case 1:
                        link.SetTable_ProgInfo(slot);
                        break;
                    case 2:
                        link.SetTable_ProgInfoExt(slot);
                        break;
                    case 3:
                        link.WriteProgramSlot(slot);
                        break;
                    case 4:
                        link.CancelRequest();
                        break;
                    case 5:
                        link.SetBootloaderMode(!link.BootloaderMode());
                        break;
                    case 6:
                        link.SendBootloaderCommand(TBootloaderCmds(1 + what / 8 % 5),
                                                   uint16_t(1 + slot % 3), 10);
                        break;
                    default:
                        link.GetProgramDayCount(slot);
                        link.GetProgramSessionCount(slot, in.Byte() % 24);
                        link.ProgramIncomplete(slot);
                        break;
                }
                break;
            }
            case 8:  // the device leaves or comes back
                backend.SetPresent(op & 0x80);
                break;
            default:  // writes fail from now on, or work again
                backend.FFailWrites = (op & 0x80) != 0;
                break;
        }
    }
    return 0;
}

int FuzzProgramFile(const uint8_t* data, size_t size) {
    TInput in(data, size);
    QByteArray bytes;
    // Most inputs are shaped into a file of the right size with a right checksum, so that the
    // fuzzer reaches the layout checks; the rest go in raw.
    if (in.Byte() & 1) {
        bytes = in.Take(size);
        bytes.resize(PROGRAM_FILE_SIZE, '\0');
        bytes[12] = char(ProgramFileChecksum(bytes));
    } else {
        bytes = in.Take(size);
    }
    const TProgramFileDecoded decoded = DecodeProgramFile(bytes);
    if (decoded.Fault == TProgramFileFault::None) {
        if (!decoded.Image) std::abort();
        // Every file the reader accepts is byte for byte what the writer writes.
        if (EncodeProgramFile(*decoded.Image) != bytes) std::abort();
    } else if (decoded.Image) {
        std::abort();
    }
    return 0;
}

int FuzzIniFiles(const uint8_t* data, size_t size) {
    const QByteArray content = Bytes(data, size);
    TIniFile ini;
    ini.Parse(content);
    for (const char* section : {"Database", "ListTitles", "MU", "VL", ""}) {
        ini.HasSection(QLatin1String(section));
        ini.SectionValues(QLatin1String(section));
        ini.IntValue(QLatin1String(section), QStringLiteral("Path"), 7);
        ini.BoolValue(QLatin1String(section), QStringLiteral("MU"), false);
    }
    // The same bytes as the settings file and as "SourceListFilters.ini".
    const TSettings settings = TSettings::Read(WriteWorkFile("fuzz.ini", content));
    (void)settings;
    TDataDef model;
    ReadSourceListFilters(model,
                          WriteWorkFile(QString::fromLatin1(SOURCE_LIST_FILTERS_FILE), content));
    for (const char* name : {"GR_TRACK.WAV", "ZZ.WAV", "mu1.wav", "", "X"})
        SourceCategory(model, QLatin1String(name));
    return 0;
}

int FuzzTriggerFiles(const uint8_t* data, size_t size) {
    const QByteArray content = Bytes(data, size);
    WriteWorkFile(QString::fromLatin1(MIC_TRIGGERS_FILE), content);
    // The music file gets the input from its second half on, so both differ.
    WriteWorkFile(QString::fromLatin1(MUSIC_TRIGGERS_FILE), content.mid(content.size() / 2));
    TDataDef model;
    ReadTriggerFiles(model, WorkDir().path());
    return 0;
}

int FuzzStandardSort(const uint8_t* data, size_t size) {
    TDataDef model;
    LoadStandardSort(model,
                     WriteWorkFile(QString::fromLatin1(STANDARD_SORT_FILE), Bytes(data, size)));
    for (int id : {0, 1, 12, 300, 2147483647, -1}) SROrderIndex(model, id);
    return 0;
}

int FuzzUdat(const uint8_t* data, size_t size) {
    TPasswordTable table;
    const QString path = WriteWorkFile(QStringLiteral("udat.dat"), Bytes(data, size));
    table.Load(path);
    table.LevelOf(QStringLiteral("Lantern-3"));
    table.LevelOf(QString());
    // A short file is rewritten whole; a long one is left as it is.
    QFile after(path);
    if (size < 64 && after.size() != 64) std::abort();
    return 0;
}

int FuzzDatabase(const uint8_t* data, size_t size) {
    const QString dir = WorkDir().filePath(QStringLiteral("db"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    {
        QFile f(QDir(dir).filePath(QStringLiteral("Data.db")));
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TFolders folders{dir, dir};
    TScriptedMessageBoxes boxes;
    TDataDef model;
    TDBDataModule db(folders, boxes, model);
    if (!db.DataModuleCreate()) return 0;
    try {
        db.TableRowCounts();
        std::vector<TTherapyRow> programs = db.ProgramList();
        for (auto list : {db.CustomProgramList(), db.CRProgramList()})
            programs.insert(programs.end(), list.begin(), list.end());
        for (const TClientNameRow& client : db.PatientNames()) {
            const auto own = db.ClientPrograms(client.ID);
            programs.insert(programs.end(), own.begin(), own.end());
        }
        db.Patients();
        db.Devices();
        int read = 0;
        for (const TTherapyRow& p : programs) {
            if (++read > 50) break;
            db.ProgramSessions(p.ID);
            db.Sessions4Prog(p.ID, 1);
            db.DayInfo(p.ID, std::clamp(p.DayCount, 1, 20));
        }
    } catch (const TDbError&) {
        // A damaged file may fail any read; the error is what the user is shown.
    }
    return 0;
}

int FuzzUpdateManifest(const uint8_t* data, size_t size) {
    // The input is the manifest; its second half is also "update.ini", so both differ.
    const QByteArray content = Bytes(data, size);
    const QString dir = WorkDir().filePath(QStringLiteral("update"));
    QDir().mkpath(dir);
    const QString manifest =
        WriteWorkFile(QStringLiteral("update/") + QString::fromLatin1(kManifestName), content);
    TSWUpdateInfo source;
    ReadUpdateSource(WriteWorkFile(QStringLiteral("update/update.ini"), content.mid(size / 2)),
                     source);
    TSoftwareInfo software;
    ReadSoftwareInfo(manifest, software);
    TFirmwareInfoList offers;
    ReadFirmwareOffers(manifest, offers);
    // Every text is cut to the manifest's length, and a file the manifest names is saved in
    // the download folder itself under a name the program does not keep there, or not at all.
    auto checkFile = [&](const QString& url) {
        if (url.size() > kUpdateTextMax) std::abort();
        const QString local = LocalUpdateFile(dir, url);
        if (local.isEmpty()) return;
        const QFileInfo info(local);
        if (info.absolutePath() != QFileInfo(dir).absoluteFilePath() ||
            !UpdateFileNameAllowed(info.fileName()) || info.fileName() != UpdateFileName(url))
            std::abort();
    };
    if (source.Link.size() > kUpdateTextMax) std::abort();
    checkFile(software.URL);
    for (const TDLFirmwareInfo& o : offers) checkFile(o.URL);
    SoftwareIsNewer(TFileVersion{6, 0, 2, 1}, software);
    const TFirmwareInfoList downloaded = ReadDownloadedFirmware(dir);
    TFirmware device = FirmwareFromText(QStringLiteral("1.2c (Mar 05 2016)"));
    for (int hw = 0; hw <= kFirmwareHWCount + 1; ++hw) {
        FirmwareIsNewer(device, hw, downloaded);
        FirmwareIsNewer(offers[size_t(hw % kFirmwareHWCount)].Vers, hw, downloaded);
    }
    for (const TDLFirmwareInfo& o : downloaded) {
        if (!o.URL.isEmpty() && QFileInfo(o.URL).absolutePath() != QFileInfo(dir).absoluteFilePath())
            std::abort();
        LocalFirmwareReady(o.URL, o.Size);
    }
    return 0;
}

int FuzzDownloadStatus(const uint8_t* data, size_t size) {
    const QString path = WriteWorkFile(QStringLiteral("DLStatus.dat"), Bytes(data, size));
    TDLThread queue;
    queue.UseStatusFile = true;
    queue.StatusFileName = path;
    queue.CheckStatusFile();
    // What was read is written back and read again unchanged, record for record.
    std::vector<TDLInfoRec> read;
    for (int i = 0; i < queue.DLCount(); ++i) read.push_back(queue.GetDLInfoRec(i));
    if (size >= size_t(TDLInfoRec::kSize) && size <= size_t(TDLThread::kMaxStatusRecords) *
                                                         TDLInfoRec::kSize &&
        read.size() != size / TDLInfoRec::kSize)
        std::abort();
    for (const TDLInfoRec& r : read) {
        TDLInfoRec again;
        if (!TDLInfoRec::Unpack(r.Pack(), again) || !(again == r)) std::abort();
    }
    queue.StatusFileName = WorkDir().filePath(QStringLiteral("DLStatus2.dat"));
    if (!queue.WriteStatusFile()) return 0;
    TDLThread reread;
    reread.UseStatusFile = true;
    reread.StatusFileName = queue.StatusFileName;
    reread.CheckStatusFile();
    if (reread.DLCount() != int(read.size())) std::abort();
    for (int i = 0; i < reread.DLCount(); ++i)
        if (!(reread.GetDLInfoRec(i) == read[size_t(i)])) std::abort();
    // The queue's own handling of what the file said, without a transfer.
    queue.UseStatusFile = false;
    queue.GetDLName(0);
    queue.DelDownload(QStringLiteral("download.inf"));
    queue.SetAllStatus(DL_Ended);
    if (queue.DLCount() > 0 && queue.DLStatus() != DLT_OK) std::abort();
    return 0;
}

// ------------------------------------------------------------------------ the list

namespace {
constexpr TFuzzTarget kTargets[] = {
    {"hex_file", FuzzHexFile},           {"bootloader_frames", FuzzBootloaderFrames},
    {"device_link", FuzzDeviceLink},     {"program_file", FuzzProgramFile},
    {"ini_files", FuzzIniFiles},         {"trigger_files", FuzzTriggerFiles},
    {"standard_sort", FuzzStandardSort}, {"udat", FuzzUdat},
    {"database", FuzzDatabase},          {"update_manifest", FuzzUpdateManifest},
    {"download_status", FuzzDownloadStatus},
};
}  // namespace

const TFuzzTarget* FuzzTargets(size_t* count) {
    *count = std::size(kTargets);
    return kTargets;
}

}  // namespace velquin::fuzz
