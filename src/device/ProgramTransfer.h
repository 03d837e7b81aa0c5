#pragma once
// Copying a program of the database into a program slot of the device, and deleting
// programs on the device. Composes the program record (and the extension record for days
// 16-23) from the program's sessions with the device codes of the session vocabularies,
// hands the records to the device link, collects the sources the device does not hold,
// and runs the delete chains that advance on each program-sent event.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "HID_Msg.h"

namespace velquin {

class TDBDataModule;
class TDataDef;
class TMessageBoxes;
class THID_VelquinController;
struct TSessionRow;

/// `TProgDownloadAddData`: the transfer options of one write.
struct TProgDownloadAddData {
    uint8_t Duration = 255;  ///< session time in minutes; 255 when none is chosen
    int32_t HSType = 0;      ///< 0 wired, 1 wireless
    QString Comment;
    std::array<uint16_t, 4> SessInitInfo{};
    bool AutoPlay = true;
    bool RandomPlay = false;
    bool Replay = false;
    bool TimeCntAbsolute = true;  ///< time counted per session (true) or per track
    std::array<uint8_t, 16> ClientShort{};
    std::array<uint8_t, 24> ProgOwner{};
    std::array<uint8_t, 24> ProgName{};
};

/// The list a program is transferred from; it decides the owner text.
enum class TTransferSource { SRList, CUSTOMList, ERList, ClientList };
enum class TPlayMode { Forward, Replay, Random };

/// The choices of the Programs page that make up the options.
struct TTransferChoices {
    int SessionTimeTag = 3;  ///< 0 → 10, 1 → 15, 2 → 20, 3 → 30 minutes; -1 none checked
    bool Wired = true;
    TPlayMode PlayMode = TPlayMode::Forward;
    bool CountPerSession = true;  ///< "Time count": "Session"
};

/// Session time in minutes of a session-time tag; 255 for none.
uint8_t SessionTimeOfTag(int tag);
/// Owner text of a transfer: the client's full name (first 22 characters) for client
/// programs, otherwise the list's word ("PROGRAM" for SR with the list-names library).
QString ProgOwnerText(TTransferSource source, const QString& clientFullName, bool pmDataLoaded);
/// Composes the options; texts are converted to single-byte, cut to 24 bytes, zero-padded.
TProgDownloadAddData MakeDownloadOptions(const TTransferChoices& choices, const QString& owner,
                                         const QString& progName);
/// Device date of a program: (year - 2000) * 512 + month * 32 + day; 0 before 2000.
uint16_t ProgDateOf(const QDateTime& createDate);
/// What the user is told when the write of `slot` ended without being acknowledged (the
/// link's OnWriteInterrupted): the device was disconnected, or `cause` (an error text of
/// the link); and, when the slot was left incomplete, that the program must be sent again.
QString WriteInterruptedText(int slot, bool disconnected, const QString& cause,
                             bool slotIncomplete);
/// The 58-byte session record of one stored session. `sourceMissing` is set when the source
/// is on neither of the device's file lists.
TSessionRecord MakeSessionRecord(const TSessionRow& row, const TDataDef& dataDef,
                                 const THID_VelquinController* link, const TFirmware& firmware,
                                 uint8_t duration, bool* sourceMissing);

class TProgramTransfer {
public:
    /// What the program-sent event finished.
    enum class TSentResult {
        ChainContinues,  ///< the next slot of a delete chain is being written
        ChainDone,       ///< a delete chain ended: redraw the device tree from the tables
        TransferDone,    ///< a program write ended: read the device status again
    };

    TProgramTransfer(TDBDataModule& db, const TDataDef& dataDef, THID_VelquinController& link,
                     TMessageBoxes& boxes);

    /// Called when a write starts (the Programs page sets its progress bar to 0 and shows it).
    std::function<void()> OnWriteStarted;

    /// Writes every session of the program into the records: days 1-15 into `ProgData`,
    /// days 16-23 into `ExtProgData`; without an extension record only days 1-15. False
    /// when a day has no sessions or cannot be read.
    bool FillProgData4Download(int ProgID, TAPP_Program_Control* ProgData,
                               const TFirmware& ControllerFW, const TProgDownloadAddData& AddData,
                               TAPP_ExtProgram_Control* ExtProgData);
    /// Prepares the records of slot `slot` and starts the write. False (after the box
    /// "Error! Data could not be downloaded!" when the data was at fault) when nothing is
    /// written.
    bool SendProgramToDevice(int ProgID, int slot, const TProgDownloadAddData& AddData);
    /// The whole transfer of one program into one slot, with the source warning afterwards.
    /// A transfer while another write runs is refused with an information box.
    bool DownloadProgram(TTransferSource source, int ProgID, const QString& progName,
                         const QString& clientFullName, bool pmDataLoaded, int slot,
                         const TTransferChoices& choices);
    /// Marks a slot empty and writes it.
    bool DeleteProgramOnDevice(int slot);
    /// Deletes the given slots one after another, each after the previous one is written.
    bool DeleteSelected(const std::vector<int>& slotList);
    /// Asks "Do you really want to delete ALL programs on the device?" and deletes `slotList`.
    bool DeleteAll(const std::vector<int>& slotList);
    /// The program-sent event of the link: continues a chain or reports what ended.
    TSentResult DeviceProgramSent();
    /// A write error or an unplugged device ends any chain.
    void Abort();

    /// True while a write of this transfer or chain runs.
    bool Busy() const;
    /// Sources of the last transfer that the device holds in neither list, sorted.
    const QStringList& SourceWarningList() const { return FSourceWarningList; }

private:
    bool StartChainStep();

    TDBDataModule& FDb;
    const TDataDef& FDataDef;
    THID_VelquinController& FLink;
    TMessageBoxes& FBoxes;
    QStringList FSourceWarningList;
    std::deque<int> FDeleteChain;
    bool FChainRunning = false;
    bool FWriteRunning = false;
};

}  // namespace velquin
