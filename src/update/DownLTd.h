#pragma once
// TDLThread: a worker thread that fetches a queue of files one after the other over HTTP,
// HTTPS or FTP (libcurl) and saves each to a local file, reporting per-file state, progress
// and the end of the queue on the GUI thread.
//
// Threads: every method is called on the thread that created the object (the GUI thread).
// The worker runs the steps of the queue and hands each report to the creating thread,
// waiting until the handler has returned, so handlers may read the entries. The queue is
// changed only while the worker is idle (ClearDownloadList enforces it; the owner adds
// downloads between queues). The worker counts as idle from the moment it reports the end
// of a queue, so the handler of that report may post work that refills the queue.
//
// Files: a download is written to a temporary file beside its destination and takes the
// destination's name only when it is complete; a failed or cancelled download leaves the
// destination as it was (a file of an earlier run stays usable) and no partial file behind.
// A destination that is there and is no regular file (a device, a FIFO, a folder) is never
// replaced: the download fails and says so.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velquin {

enum TDLStatus : uint8_t {
    DL_None = 0,     ///< waiting
    DL_Started = 1,  ///< fetching
    DL_Stopped = 2,  ///< never entered
    DL_Paused = 3,   ///< never entered
    DL_Ended = 4,    ///< complete
    DL_Error = 5,    ///< failed or cancelled
};

enum TDLConnType : uint8_t { DLC_HTTP = 0, DLC_HTTPS = 1, DLC_FTP = 2 };

enum TDLTdStatus { DLT_None = 0, DLT_OK = 1, DLT_NotAllDone = 2 };

/// `TDLInfoRec`: one queued download, also the 778-byte record of the status file.
struct TDLInfoRec {
    static constexpr int kSize = 778;
    static constexpr int kTextMax = 255;

    QString Name;         ///< key of the download in the queue
    QString Destination;  ///< local file
    QString DLLink;       ///< HTTP(S) address, or FTP path
    TDLStatus Status = DL_None;
    int32_t Progress = 0;  ///< bytes received so far
    int32_t DLSize = -1;   ///< expected size; -1 unknown
    TDLConnType CType = DLC_HTTP;

    bool operator==(const TDLInfoRec&) const = default;

    /// The packed record: three texts of one length byte and up to 255 single-byte
    /// characters (zero-filled to 256), status, progress, size, connection type.
    QByteArray Pack() const;
    /// False for fewer than kSize bytes. Unknown status or connection bytes are kept as
    /// they are stored.
    static bool Unpack(const QByteArray& bytes, TDLInfoRec& rec);
};

class TDLThread : public QObject {
    Q_OBJECT
public:
    /// Created idle: the worker starts with the first StartDownload.
    explicit TDLThread(QObject* parent = nullptr);
    /// Tells the worker to end, breaks off a transfer under way and waits for it.
    ~TDLThread() override;
    TDLThread(const TDLThread&) = delete;
    TDLThread& operator=(const TDLThread&) = delete;

    // ---- the queue ------------------------------------------------------------------------
    /// Appends a download; every "\" of the link becomes "/"; texts are cut to 255
    /// characters. Returns its index.
    int AddDownload(const QString& name, const QString& destination, TDLConnType type,
                    int32_t expectedSize, const QString& link);
    /// Removes the first download of that name (letter case ignored); its former index or
    /// -1.
    int DelDownload(const QString& name);
    /// Removes the download at `index`; `index`, or -1 when there is none there.
    int DelDownloadByIndex(int index);
    /// Empties the queue, but only while the worker is not working on it.
    void ClearDownloadList();
    /// Works through the queue from its first entry; starts the worker the first time.
    void StartDownload();
    /// The download under way ends as DL_Error (its transfer is broken off), later ones too
    /// once they have begun.
    void CancelDownload();
    /// Goes on from the first download that is not complete: it and every later one are
    /// fetched again from their first byte. With every download complete the queue is
    /// emptied.
    void ResumeDownload();
    /// Sets the status of every queued download (between queues only).
    void SetAllStatus(TDLStatus status);

    int DLCount() const { return int(FDLData.size()); }
    TDLTdStatus DLStatus() const;
    /// A copy of the entry; outside the queue an empty record.
    TDLInfoRec GetDLInfoRec(int index) const;
    /// Why the download at `index` failed, in one line for the user; empty while it has not.
    QString GetDLError(int index) const;
    QString GetDLName(int index) const;
    void SetDLName(int index, const QString& name);
    QString GetDLDest(int index) const;
    void SetDLDest(int index, const QString& dest);
    int AktDLIdx() const { return FAktDLIdx.load(); }
    /// The worker is idle (between queues or never started).
    bool NothingToDo() const { return FNothingToDo.load(); }
    bool Started() const { return FStarted; }

    // ---- status file ----------------------------------------------------------------------
    bool UseStatusFile = false;
    /// The status file; a bare name is taken relative to the process's current folder, so
    /// the owner passes a full path.
    QString StatusFileName = QStringLiteral("DLStatus.dat");
    /// Loads the queue from the status file when it is used; its result, else DLT_None.
    TDLTdStatus CheckStatusFile();
    /// Writes every entry to the status file; false when it could not be written whole.
    bool WriteStatusFile() const;
    /// Replaces the queue with the records of the status file (a short last record ends it).
    /// Only a regular file of at most kMaxStatusRecords records is read; else false and the
    /// queue stays.
    bool ReadStatusFile();
    static constexpr int kMaxStatusRecords = 1000;

    // ---- settings (set between queues) ----------------------------------------------------
    /// Milliseconds between steps of the worker. Consecutive ranges of one file follow each
    /// other without it.
    uint16_t PauseTime = 10;
    /// Fetch each HTTP file with one request; else in ranges of kRangeSize bytes.
    bool AllAtOnce = true;
    QString FTPHost;  ///< host, or host:port, of FTP paths that are no ftp:// address
    QString FTPUser;  ///< empty: anonymous
    QString FTPPwd;
    bool FTPPassive = true;
    /// Certificate authorities that HTTPS servers are checked against (a PEM file); empty:
    /// the system's trust store.
    QString CABundle;
    /// A transfer slower than LowSpeedBytes a second for StallSeconds seconds is given up
    /// (a server that sends a byte now and then would otherwise hold the queue for good).
    int LowSpeedBytes = 1024;
    int StallSeconds = 30;

    static constexpr int32_t kRangeSize = 65536;

    // ---- events (run on the creating thread while the worker waits) -----------------------
    std::function<void(int index)> OnStatusChange;
    std::function<void(int index, int32_t progress, int32_t size)> OnProgress;
    std::function<void()> OnDownloadEnd;

private:
    struct TDLInfo;
    class TDestFile;
    struct TCurl;

    void Execute();
    /// One step on the current entry; true when the next step should follow at once.
    bool Step();
    bool StepHttpBegin(TDLInfo& e, int index);
    bool StepHttpRange(TDLInfo& e, int index);
    void StepFtp(TDLInfo& e, int index);
    void StepEnd(TDLInfo& e, int index);
    /// The end of a one-request transfer (whole HTTP file or FTP): the file put in place, or
    /// the entry failed with its cause. `curl` and `transfer` are the request's handle and
    /// state, `resultCode` its result.
    void FinishWhole(void* curl, int resultCode, const void* transfer, TDLInfo& e, int index);
    void SetStatus(TDLInfo& e, int index, TDLStatus status);
    /// The entry failed for `cause`: DL_Error, reported.
    void SetFailed(TDLInfo& e, int index, const QString& cause);
    /// Runs `fn` on the creating thread and waits for it (or for the end of the worker).
    void Report(std::function<void()> fn);
    void ReportProgress(int index, bool force);
    void Wake();
    QString HttpAddress(const TDLInfo& e) const;
    QString FtpAddress(const TDLInfo& e) const;
    /// Whether the worker may be left alone with the queue changed under it.
    bool QueueFree() const;

    std::vector<std::unique_ptr<TDLInfo>> FDLData;
    std::atomic<int> FAktDLIdx{-1};
    std::atomic<bool> FStopFlag{false};
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FNothingToDo{true};
    std::atomic<bool> FTerminated{false};
    bool FStarted = false;
    std::thread FWorker;
    /// Guards the fields of the records the worker changes while a queue runs (status,
    /// progress, size): the owner's thread may read a record at any time.
    mutable std::mutex FRecordMutex;
    template <class T>
    void SetRecord(TDLInfo& e, T TDLInfoRec::*field, T value);
    void SetRecord(TDLInfo& e, QString TDLInfo::*field, const QString& value);
    std::mutex FWakeMutex;
    std::condition_variable FWakeCond;
    bool FWakeFlag = false;
    std::unique_ptr<TCurl> FCurl;  // the worker's protocol clients
    // Receiver of the reports on the creating thread; gone with the object, so a report
    // that a dying worker left behind is never run.
    std::unique_ptr<QObject> FReceiver;
};

}  // namespace velquin
