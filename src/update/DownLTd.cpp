/*
 * Downloads a queue of files over HTTP(S) or FTP with libcurl on one worker thread, writing each
 * into a temporary file beside its destination that replaces the destination only once complete.
 * The owning thread edits the queue only while QueueFree holds. StartDownload starts the worker,
 * whose Execute loop calls Step for entry FAktDLIdx. Step's action depends on the entry's status:
 * a new entry is begun (a HEAD request, then one whole GET or a series of ranges), a started one
 * gets its next range, and a finished or failed one hands over to the next entry. The worker
 * changes records under FRecordMutex and hands each status change and progress step to the owner's
 * thread through Report, which blocks until the handler has run. The queue can be saved to and
 * read from a status file of fixed-size packed records.
 */
#include "DownLTd.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Ansi.h"
#include "HandOver.h"
#include "SafeFile.h"
#include "Strings.h"

namespace velquin {

// ---------------------------------------------------------------------------- the record

namespace {

// Each text field is one length byte, then at most kTextMax bytes of the ANSI text, then zero
// padding, so it always takes 1 + kTextMax bytes. Text longer than kTextMax bytes after conversion
// is cut.
void PutText(QByteArray& out, const QString& text) {
    QByteArray bytes = ToAnsi(text).left(TDLInfoRec::kTextMax);
    out.append(char(uint8_t(bytes.size())));
    out.append(bytes);
    out.append(QByteArray(TDLInfoRec::kTextMax - bytes.size(), '\0'));
}

// The length byte is read as unsigned, and exactly that many bytes after it are converted. The
// zero padding is ignored.
QString GetText(const char* p) {
    const int len = uint8_t(p[0]);
    return FromAnsi(QByteArray(p + 1, len));
}

// Stores the value least significant byte first. For example, 0x01020304 becomes 04 03 02 01, and
// -1 becomes FF FF FF FF.
void PutInt32(QByteArray& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.append(char(uint8_t(u >> (8 * i))));
}

// Reassembles the four bytes through uint32_t, so FF FF FF FF comes back as -1.
int32_t GetInt32(const char* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(p[i])) << (8 * i);
    return static_cast<int32_t>(u);
}

// Cuts characters before the text is stored in a record; PutText cuts again by bytes after ANSI
// conversion.
QString Cut(const QString& text) {
    return text.left(TDLInfoRec::kTextMax);
}

// The function-local static runs curl_global_init once per process, even with several instances. A
// failed init is not reported here; curl_easy_init then fails and the entry fails with
// CURLE_FAILED_INIT's text.
void EnsureCurl() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

}  // namespace

// The layout that Unpack reads at fixed offsets: three text fields, the status byte at 768,
// Progress at 769, DLSize at 773 and the connection type byte at 777.
QByteArray TDLInfoRec::Pack() const {
    QByteArray out;
    out.reserve(kSize);
    PutText(out, Name);
    PutText(out, Destination);
    PutText(out, DLLink);
    out.append(char(Status));
    PutInt32(out, Progress);
    PutInt32(out, DLSize);
    out.append(char(CType));
    return out;
}

// A slice shorter than kSize gives false, which is how ReadStatusFile finds the end of the file.
// Bytes after kSize are ignored.
bool TDLInfoRec::Unpack(const QByteArray& bytes, TDLInfoRec& rec) {
    if (bytes.size() < kSize) return false;
    const char* p = bytes.constData();
    rec.Name = GetText(p);
    rec.Destination = GetText(p + 256);
    rec.DLLink = GetText(p + 512);
    rec.Status = static_cast<TDLStatus>(uint8_t(p[768]));
    rec.Progress = GetInt32(p + 769);
    rec.DLSize = GetInt32(p + 773);
    rec.CType = static_cast<TDLConnType>(uint8_t(p[777]));
    return true;
}

// ---------------------------------------------------------------------------- the entry

namespace {

/// The line for a write to `path` that failed with `err`: a full disk named as such.
QString WriteFailure(const QString& path, int err) {
    // ENOSPC and EDQUOT are the errno values for a full disk and an exhausted quota.
    bool full = err == ENOSPC || err == EDQUOT;
    if (!full) {
        // Buffered writes may fail later than the call that filled the disk.
        struct statvfs vfs {};
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        // f_bavail counts the blocks free for an unprivileged user; zero means full. When statvfs
        // itself fails, the disk is not called full.
        full = ::statvfs(dir.constData(), &vfs) == 0 && vfs.f_bavail == 0;
    }
    if (full) return StrF(S::DlDiskFull, {path});
    // When the failing call left errno at 0, this becomes the text strerror gives for 0.
    return StrF(S::DlWriteFailed, {path, QString::fromLocal8Bit(std::strerror(err))});
}

}  // namespace

/// The file a download is written to: a temporary file beside the destination that takes
/// the destination's name once the download is complete.
class TDLThread::TDestFile {
public:
    // Nothing is created until Open; the destination path is only stored.
    explicit TDestFile(QString destination) : FDestination(std::move(destination)) {}

    // An empty destination, or one ending in a separator (empty file name), is refused before any
    // folder is made. QTemporaryFile replaces XXXXXX with random characters, for example
    // "fw.bin.a1B2c3.part". The file lies in the destination's own folder, so the final rename
    // never crosses file systems.
    bool Open() {
        const QFileInfo info(FDestination);
        if (FDestination.isEmpty() || info.fileName().isEmpty())
            return Failed(StrF(S::DlDestNotRegular, {FDestination}));
        if (!MayReplace(FDestination)) return Failed(StrF(S::DlDestNotRegular, {FDestination}));
        if (!QDir().mkpath(info.absolutePath())) return Failed(WriteFailure(FDestination, errno));
        FFile = std::make_unique<QTemporaryFile>(info.absoluteFilePath() +
                                                 QStringLiteral(".XXXXXX.part"));
        // errno is cleared so a failure that sets none is not reported with an older, unrelated
        // errno.
        errno = 0;
        if (!FFile->open()) return Failed(WriteFailure(FDestination, errno));
        return true;
    }
    // QIODevice::write may take fewer bytes than offered, so it is called until all n are written.
    // A result of zero or less ends the loop with the error text recorded.
    bool Write(const char* data, qint64 n) {
        if (!FFile) return false;
        qint64 done = 0;
        while (done < n) {
            errno = 0;
            const qint64 w = FFile->write(data + done, n - done);
            if (w <= 0) return Failed(WriteFailure(FDestination, errno));
            done += w;
        }
        // FSize grows only after the whole block is written, so Size() is the byte count the next
        // range starts from.
        FSize += n;
        return true;
    }
    qint64 Size() const { return FSize; }
    /// Why the file could not be opened, written or put in place; empty while it could.
    const QString& Error() const { return FError; }
    /// The download is complete: the destination is replaced in one step.
    bool Commit() {
        if (!FFile) return false;
        errno = 0;
        if (!FFile->flush()) return Failed(WriteFailure(FDestination, errno));
        const QString temp = FFile->fileName();
        FFile->close();
        // Something else may have taken the name while the file came in.
        if (!MayReplace(FDestination)) return Failed(StrF(S::DlDestNotRegular, {FDestination}));
        // rename() replaces an existing destination at once (QFile::rename would refuse).
        if (std::rename(QFile::encodeName(temp).constData(),
                        QFile::encodeName(FDestination).constData()) != 0)
            return Failed(WriteFailure(FDestination, errno));
        // After the rename the temporary name no longer exists; without this, the destructor would
        // try to remove that path.
        FFile->setAutoRemove(false);
        FFile.reset();
        // A temporary file is readable by its owner only; a downloaded file is an ordinary
        // one of the program folder.
        QFile::setPermissions(FDestination, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther);
        return true;
    }

private:
    // Only the first error is kept, so a later failure during cleanup cannot hide the cause. It
    // always returns false so callers can return its result directly.
    bool Failed(const QString& why) {
        if (FError.isEmpty()) FError = why;
        return false;
    }
    QString FDestination;
    std::unique_ptr<QTemporaryFile> FFile;  // removed with this object unless committed
    qint64 FSize = 0;
    QString FError;
};

// One queue entry. DestStream is set only while that entry's file is being written; it is reset
// when the file is committed or abandoned.
struct TDLThread::TDLInfo {
    TDLInfoRec DL;
    std::unique_ptr<TDestFile> DestStream;
    QString Error;  ///< why it failed (under FRecordMutex)
};

// ---------------------------------------------------------------------------- protocols

struct TDLThread::TCurl {
    // Both handles are kept across entries and steps, so connections can be reused. Reset is
    // called when the queue ends and when the worker exits.
    CURL* Http = nullptr;
    CURL* Ftp = nullptr;
    ~TCurl() { Reset(); }
    void Reset() {
        if (Http) curl_easy_cleanup(Http);
        if (Ftp) curl_easy_cleanup(Ftp);
        Http = Ftp = nullptr;
    }
};

namespace {

/// What the callbacks of one request know.
struct TTransfer {
    // Polled by both the write and the progress callbacks, so a cancel takes effect even while no
    // data arrives.
    std::function<bool()> Cancelled;
    std::function<bool(const char*, size_t)> Sink;  // false: stop the transfer
    // Ranged requests: the bytes asked for, and the start and total the answer must name.
    bool Ranged = false;
    long long RangeStart = 0;
    long long RangeLength = 0;
    // -1 accepts any total the server names.
    long long ExpectedTotal = -1;
    // Set by HeaderCallback only when the current answer carries a Content-Range that matches the
    // request.
    bool RangeHeaderOk = false;
    // Bytes WriteCallback accepted, counted before the Sink runs.
    long long Received = 0;
    bool Refused = false;  // the answer was not what was asked for
    // Given to curl as CURLOPT_ERRORBUFFER, so this TTransfer must outlive the request.
    char ErrorText[CURL_ERROR_SIZE] = {};
};

// Always returns n so curl never stops on a header line. Headers are checked only for ranged
// requests.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    if (!t->Ranged) return n;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    // Each status line starts a new answer, so a Content-Range seen in a redirect cannot approve
    // the final answer.
    if (line.startsWith("HTTP/")) t->RangeHeaderOk = false;  // a new answer (redirect)
    // "content-range:" is 14 characters, hence mid(14).
    if (line.toLower().startsWith("content-range:")) {
        // "Content-Range: bytes START-END/TOTAL"
        const QByteArray value = line.mid(14).trimmed();
        const qsizetype dash = value.indexOf('-');
        const qsizetype slash = value.indexOf('/');
        // For example, "bytes 1048576-2097151/5000000" with RangeStart 1048576 and ExpectedTotal
        // 5000000 has its dash at 13. mid(6, 7) gives "1048576", which matches, so the header is
        // accepted. A total of "*" (unknown) is accepted too. The end value is not checked here;
        // WriteCallback enforces the length.
        if (value.startsWith("bytes ") && dash > 6 && slash > dash) {
            bool okStart = false, okTotal = false;
            const long long start = value.mid(6, dash - 6).toLongLong(&okStart);
            const QByteArray totalText = value.mid(slash + 1);
            const long long total = totalText.toLongLong(&okTotal);
            t->RangeHeaderOk = okStart && start == t->RangeStart &&
                               (totalText == "*" ||
                                (okTotal && (t->ExpectedTotal < 0 || total == t->ExpectedTotal)));
        }
    }
    return n;
}

// Returning anything but n makes curl abort the request with a write error. Refused tells
// FailureText that the answer was rejected, not the disk.
size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    if (t->Cancelled()) return 0;
    if (t->Ranged) {
        // A server that ignores the range sends the whole file: never appended.
        if (!t->RangeHeaderOk || t->Received + (long long)n > t->RangeLength) {
            t->Refused = true;
            return 0;
        }
    } else if (t->Received + (long long)n > std::numeric_limits<int32_t>::max()) {
        t->Refused = true;  // no update file is that large
        return 0;
    }
    t->Received += (long long)n;
    // A Sink that fails, such as on a disk write error, stops the request. Received already counts
    // the rejected bytes.
    return t->Sink(data, n) ? n : 0;
}

// A nonzero return aborts the request with CURLE_ABORTED_BY_CALLBACK. Curl calls this regularly
// even while no bytes arrive.
int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<TTransfer*>(user);
    return t->Cancelled() ? 1 : 0;
}

// NOSIGNAL is needed for timeouts on a thread other than the main one. NOPROGRESS 0 enables the
// transfer callback. A transfer slower than lowSpeedBytes per second for stallSeconds is aborted
// as timed out; values below 1 are raised to 1.
void SetCommon(CURL* c, TTransfer& t, int lowSpeedBytes, int stallSeconds) {
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(std::max(1, lowSpeedBytes)));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, stallSeconds)));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.ErrorText);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
}

bool HasScheme(const QString& link) {
    return link.contains(QLatin1String("://"));
}

/// One request; the handle forgets the transfer's error buffer afterwards.
CURLcode Perform(CURL* c) {
    const CURLcode code = curl_easy_perform(c);
    // The error buffer belongs to a TTransfer on the caller's stack. The handle is kept in TCurl,
    // and without this reset it would point into memory that has gone away.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    return code;
}

/// "host:port" of the address the handle last asked.
QString ServerOf(CURL* c) {
    char* url = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &url);
    // A null effective URL gives an empty host.
    const QUrl address(QString::fromUtf8(url ? url : ""));
    return address.port() > 0 ? address.host() + u':' + QString::number(address.port())
                              : address.host();
}

/// The one line for a request that did not succeed: what the server, the network or the
/// disk did.
QString FailureText(CURL* c, CURLcode code, const TTransfer& t, const QString& writeError,
                    bool cancelled, int lowSpeedBytes, int stallSeconds) {
    // A disk failure makes the Sink stop the request, so its own text takes priority over curl's
    // write error. Cancellation and a refused answer come next.
    if (!writeError.isEmpty()) return writeError;
    if (cancelled) return Str(S::DlCancelled);
    if (t.Refused) return Str(S::DlAnswerRefused);
    const QString detail =
        QString::fromUtf8(t.ErrorText[0] ? t.ErrorText : curl_easy_strerror(code));
    switch (code) {
        // Raised because of CURLOPT_FAILONERROR, so the HTTP status is the useful part.
        case CURLE_HTTP_RETURNED_ERROR: {
            long status = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            return StrF(S::DlHttpStatus, {static_cast<long long>(status)});
        }
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return StrF(S::DlCertificateRefused, {detail});
        case CURLE_COULDNT_CONNECT: {
            long osErrno = 0;
            curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
            // A server that actively refused the connection is told apart from one that could not
            // be reached.
            if (osErrno == ECONNREFUSED) return StrF(S::DlConnectionRefused, {ServerOf(c)});
            return StrF(S::DlNoConnection, {ServerOf(c), detail});
        }
        case CURLE_COULDNT_RESOLVE_HOST:
            return StrF(S::DlHostUnknown, {ServerOf(c)});
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
            // A connect time of zero means no connection was ever made. Otherwise the transfer
            // stalled below the speed limit.
            if (connected <= 0) return StrF(S::DlNoAnswer, {ServerOf(c)});
            return StrF(S::DlTimedOut, {static_cast<long long>(std::max(1, lowSpeedBytes)),
                                        static_cast<long long>(std::max(1, stallSeconds))});
        }
        case CURLE_ABORTED_BY_CALLBACK:
            return Str(S::DlCancelled);
        default:
            return StrF(S::DlFailed, {detail});
    }
}

}  // namespace

// ---------------------------------------------------------------------------- life

TDLThread::TDLThread(QObject* parent)
    : QObject(parent), FCurl(std::make_unique<TCurl>()), FReceiver(std::make_unique<QObject>()) {
    // The global curl state is set up before any handle can be created on the worker.
    EnsureCurl();
}

// FTerminated ends the worker's waits and Report's wait loop. The join must come before the queue
// is cleared because the worker holds references to entries.
TDLThread::~TDLThread() {
    FTerminated = true;
    Wake();
    if (FWorker.joinable()) FWorker.join();
    FDLData.clear();
}

// The flag is set under the mutex so a worker between checking its predicate and waiting cannot
// miss the wake-up.
void TDLThread::Wake() {
    {
        std::lock_guard<std::mutex> lock(FWakeMutex);
        FWakeFlag = true;
    }
    FWakeCond.notify_all();
}

// The queue may be changed only when the worker cannot be touching it. That is before it starts,
// after termination, while idle, or while StepEnd waits in its OnDownloadEnd report.
bool TDLThread::QueueFree() const {
    return FTerminated || !FStarted || FStopping || FNothingToDo;
}

// ---------------------------------------------------------------------------- the queue

int TDLThread::AddDownload(const QString& name, const QString& destination, TDLConnType type,
                           int32_t expectedSize, const QString& link) {
    // Returns -1 while the worker is busy; otherwise the new entry's index. Backslashes in the
    // link become forward slashes.
    if (!QueueFree()) return -1;
    auto e = std::make_unique<TDLInfo>();
    e->DL.Name = Cut(name);
    e->DL.Destination = Cut(destination);
    e->DL.DLLink = Cut(QString(link).replace(u'\\', u'/'));
    e->DL.CType = type;
    e->DL.DLSize = expectedSize;
    FDLData.push_back(std::move(e));
    if (UseStatusFile) WriteStatusFile();
    return int(FDLData.size()) - 1;
}

// Deletes the first entry whose name matches regardless of case. Returns -1 when none matches or
// the queue is busy.
int TDLThread::DelDownload(const QString& name) {
    for (size_t i = 0; i < FDLData.size(); ++i)
        if (FDLData[i]->DL.Name.compare(name, Qt::CaseInsensitive) == 0)
            return DelDownloadByIndex(int(i));
    return -1;
}

// Later entries shift down by one, so indices held by the caller past this one change.
int TDLThread::DelDownloadByIndex(int index) {
    if (index < 0 || index >= DLCount() || !QueueFree()) return -1;
    FDLData.erase(FDLData.begin() + index);
    if (UseStatusFile) WriteStatusFile();
    return index;
}

// Unlike add and delete, this does not rewrite the status file.
void TDLThread::ClearDownloadList() {
    if (!QueueFree()) return;
    FDLData.clear();
}

// Entries keep their statuses, so entries already ended are passed over, one per step, via
// StepEnd. The thread is created only on the first call; later calls only wake it. An empty queue
// leaves the worker as it was.
void TDLThread::StartDownload() {
    FAktDLIdx = 0;
    FStopFlag = false;
    if (FDLData.empty()) return;  // nothing to work on: the worker stays idle
    FNothingToDo.store(false, std::memory_order_release);
    if (!FStarted) {
        FStarted = true;
        FWorker = std::thread([this] { Execute(); });
    }
    Wake();
}

// The flag stays set until StartDownload or ResumeDownload clears it. The current request aborts,
// each later entry that reaches a request is aborted too, and the queue runs to its end.
void TDLThread::CancelDownload() {
    FStopFlag = true;
}

// Resumes from the first entry not ended and resets it and every later entry to DL_None, including
// ended ones. For example, statuses Ended, Error, Ended resume at index 1 and fetch entries 1 and
// 2 again. If every entry ended, the queue is emptied instead.
void TDLThread::ResumeDownload() {
    if (!QueueFree()) return;
    size_t first = 0;
    while (first < FDLData.size() && FDLData[first]->DL.Status == DL_Ended) ++first;
    if (first == FDLData.size()) {
        FAktDLIdx = -1;
        FDLData.clear();
        return;
    }
    FAktDLIdx = int(first);
    for (size_t i = first; i < FDLData.size(); ++i) {
        FDLData[i]->DL.Status = DL_None;
        FDLData[i]->DL.Progress = 0;
        FDLData[i]->DestStream.reset();
    }
    FStopFlag = false;
    FNothingToDo.store(false, std::memory_order_release);
    Wake();
}

void TDLThread::SetAllStatus(TDLStatus status) {
    if (!QueueFree()) return;
    for (auto& e : FDLData) e->DL.Status = status;
}

// Empty gives DLT_None. DLT_OK is returned only when every entry is DL_Ended.
TDLTdStatus TDLThread::DLStatus() const {
    if (FDLData.empty()) return DLT_None;
    std::lock_guard<std::mutex> lock(FRecordMutex);
    for (const auto& e : FDLData)
        if (e->DL.Status != DL_Ended) return DLT_NotAllDone;
    return DLT_OK;
}

// The copy is taken under FRecordMutex so the worker's SetRecord writes are never seen half done.
// An index out of range gives a default record.
TDLInfoRec TDLThread::GetDLInfoRec(int index) const {
    if (index < 0 || index >= DLCount()) return {};
    std::lock_guard<std::mutex> lock(FRecordMutex);
    return FDLData[size_t(index)]->DL;
}

QString TDLThread::GetDLError(int index) const {
    if (index < 0 || index >= DLCount()) return {};
    std::lock_guard<std::mutex> lock(FRecordMutex);
    return FDLData[size_t(index)]->Error;
}

// The worker never writes Name or Destination, so these are read without the lock.
QString TDLThread::GetDLName(int index) const {
    return index >= 0 && index < DLCount() ? FDLData[size_t(index)]->DL.Name : QString();
}

void TDLThread::SetDLName(int index, const QString& name) {
    if (index >= 0 && index < DLCount() && QueueFree()) FDLData[size_t(index)]->DL.Name = Cut(name);
}

QString TDLThread::GetDLDest(int index) const {
    return index >= 0 && index < DLCount() ? FDLData[size_t(index)]->DL.Destination : QString();
}

void TDLThread::SetDLDest(int index, const QString& dest) {
    if (index >= 0 && index < DLCount() && QueueFree())
        FDLData[size_t(index)]->DL.Destination = Cut(dest);
}

// ---------------------------------------------------------------------------- status file

bool TDLThread::WriteStatusFile() const {
    // The file is rewritten whole, and its folder is made first. A failed write returns false and
    // leaves only the records written before it.
    const QFileInfo info(StatusFileName);
    QDir().mkpath(info.absolutePath());
    QFile file(StatusFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const auto& e : FDLData) {
        const QByteArray rec = e->DL.Pack();
        if (file.write(rec) != rec.size()) return false;
    }
    return true;
}

bool TDLThread::ReadStatusFile() {
    // A queue holds the manifest, an installer and a firmware file per hardware version; a
    // file of far more records, or one that is no regular file, is no status file of ours.
    const TFileContent content =
        ReadRegularFile(StatusFileName, qint64(kMaxStatusRecords) * TDLInfoRec::kSize);
    // An unreadable or oversized file, or a busy queue, leaves the queue as it was.
    if (!content.Ok() || !QueueFree()) return false;
    FDLData.clear();
    // Unpacks consecutive kSize slices. A trailing partial slice ends the loop; for example, 2.5
    // records' worth of bytes gives two entries. Error texts are not stored, and a record left at
    // DL_Started is failed by Step because it has no open file.
    for (qsizetype at = 0;; at += TDLInfoRec::kSize) {
        auto e = std::make_unique<TDLInfo>();
        if (!TDLInfoRec::Unpack(content.Data.mid(at, TDLInfoRec::kSize), e->DL)) break;
        FDLData.push_back(std::move(e));
    }
    return true;
}

TDLTdStatus TDLThread::CheckStatusFile() {
    // Whether the read succeeded is not checked; the status is that of whatever queue is present
    // afterwards.
    if (!UseStatusFile) return DLT_None;
    ReadStatusFile();
    return DLStatus();
}

// ---------------------------------------------------------------------------- the worker

void TDLThread::Report(std::function<void()> fn) {
    struct THandOver {
        std::mutex M;
        std::condition_variable C;
        // Atomic: what the handler did is then seen by this thread however the wait ended.
        std::atomic<bool> Done{false};
    };
    // Shared so the hand-over outlives whichever side finishes last, even when the queued call
    // never runs.
    auto handOver = std::make_shared<THandOver>();
    HandOverRelease(handOver.get());
    // FReceiver belongs to the thread that built this object, so the queued call runs on that
    // thread's event loop.
    QMetaObject::invokeMethod(
        FReceiver.get(),
        [fn = std::move(fn), handOver] {
            HandOverAcquire(handOver.get());
            struct TRelease {
                THandOver& H;
                ~TRelease() {
                    {
                        std::lock_guard<std::mutex> lock(H.M);
                        H.Done.store(true, std::memory_order_release);
                    }
                    H.C.notify_all();
                }
            } release{*handOver};
            fn();
        },
        Qt::QueuedConnection);
    // The worker polls every 20 ms instead of waiting untimed because FTerminated is never
    // signalled on C. A destructor waiting in join would otherwise deadlock with a handler that
    // can no longer run.
    std::unique_lock<std::mutex> lock(handOver->M);
    // The owner going away ends the wait: its handler will never run.
    while (!handOver->Done.load(std::memory_order_acquire) && !FTerminated)
        handOver->C.wait_for(lock, std::chrono::milliseconds(20));
}

template <class T>
void TDLThread::SetRecord(TDLInfo& e, T TDLInfoRec::*field, T value) {
    // Every worker write to a record goes through here, so the readers that lock FRecordMutex see
    // whole values.
    std::lock_guard<std::mutex> lock(FRecordMutex);
    e.DL.*field = value;
}

void TDLThread::SetRecord(TDLInfo& e, QString TDLInfo::*field, const QString& value) {
    std::lock_guard<std::mutex> lock(FRecordMutex);
    e.*field = value;
}

// The record is changed before the report, so a handler that calls GetDLInfoRec sees the new
// status.
void TDLThread::SetStatus(TDLInfo& e, int index, TDLStatus status) {
    SetRecord(e, &TDLInfoRec::Status, status);
    Report([this, index] {
        if (OnStatusChange) OnStatusChange(index);
    });
}

void TDLThread::SetFailed(TDLInfo& e, int index, const QString& cause) {
    // The error is stored before the status, so an OnStatusChange handler seeing DL_Error can
    // already read GetDLError.
    SetRecord(e, &TDLInfo::Error, cause);
    SetStatus(e, index, DL_Error);
}

void TDLThread::ReportProgress(int index, bool force) {
    // A report costs a round trip to the GUI thread: while bytes stream in, one report per
    // 1 % of the file (at least 256 KB) or per 100 ms is all a progress bar can show.
    static thread_local QElapsedTimer last;
    // These values are thread_local and so carry over from one entry to the next on the worker
    // thread. llabs handles Progress dropping back to 0.
    static thread_local long long lastBytes = 0;
    const TDLInfo& e = *FDLData[size_t(index)];
    // For example, a DLSize of 52,428,800 gives a step of 524,288, while a size of 10,000,000
    // gives 100,000, which is raised to 262,144. A report is skipped only when less than 100 ms
    // and less than one step have passed.
    const long long step = std::max<long long>(256 * 1024, e.DL.DLSize > 0 ? e.DL.DLSize / 100 : 0);
    if (!force && last.isValid() && last.elapsed() < 100 &&
        std::llabs(e.DL.Progress - lastBytes) < step)
        return;
    last.start();
    lastBytes = e.DL.Progress;
    const int32_t progress = e.DL.Progress, size = e.DL.DLSize;
    Report([this, index, progress, size] {
        if (OnProgress && index >= 0 && index < DLCount()) OnProgress(index, progress, size);
    });
}

void TDLThread::Execute() {
    // Step returns true when more work follows at once, namely the next range, so no wait.
    // Otherwise an idle worker sleeps until woken, and a busy one waits up to PauseTime ms before
    // the next step, which also paces moving between entries.
    while (!FTerminated) {
        bool again = false;
        if (!FNothingToDo.load(std::memory_order_acquire) && !FDLData.empty()) again = Step();
        if (again) continue;
        std::unique_lock<std::mutex> lock(FWakeMutex);
        if (FNothingToDo)
            FWakeCond.wait(lock, [this] { return FWakeFlag || FTerminated; });
        else
            FWakeCond.wait_for(lock, std::chrono::milliseconds(PauseTime),
                               [this] { return FWakeFlag || FTerminated.load(); });
        FWakeFlag = false;
    }
    // The handles are released on the worker thread, the one that used them.
    FCurl->Reset();
}

bool TDLThread::Step() {
    const int index = FAktDLIdx;
    if (index < 0 || index >= DLCount()) return false;
    TDLInfo& e = *FDLData[size_t(index)];
    // FTP entries are fetched whole in StepFtp. Only HTTP entries stay at DL_Started between
    // steps. Ended and failed entries both move on, so one failure does not stop the queue.
    switch (e.DL.Status) {
        case DL_None:
            if (e.DL.CType == DLC_FTP) {
                StepFtp(e, index);
                return false;
            }
            return StepHttpBegin(e, index);
        case DL_Started:
            if (e.DL.CType == DLC_FTP || !e.DestStream) {
                // Only a ranged HTTP download stays here between steps; anything else (a
                // status file's record) cannot go on.
                e.DestStream.reset();
                SetStatus(e, index, DL_Error);
                return false;
            }
            return StepHttpRange(e, index);
        case DL_Ended:
        case DL_Error:
            StepEnd(e, index);
            return false;
        default:
            // A state the worker never enters (from a status file) would hold the queue
            // up for good: the download counts as failed.
            SetStatus(e, index, DL_Error);
            return false;
    }
}

QString TDLThread::HttpAddress(const TDLInfo& e) const {
    const QString& link = e.DL.DLLink;
    if (HasScheme(link)) return link;
    return (e.DL.CType == DLC_HTTPS ? QStringLiteral("https://") : QStringLiteral("http://")) +
           link;
}

bool TDLThread::StepHttpBegin(TDLInfo& e, int index) {
    // A new attempt clears the error text from an earlier one.
    SetRecord(e, &TDLInfo::Error, QString());
    if (!FCurl->Http) FCurl->Http = curl_easy_init();
    CURL* c = FCurl->Http;
    if (!c) {
        SetFailed(e, index,
                  StrF(S::DlFailed, {QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT))}));
        return false;
    }
    // An entry that asks for TLS is never fetched without it, also not after a redirect.
    const char* protocols = e.DL.CType == DLC_HTTPS ? "https" : "http,https";
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // HTTP statuses of 400 and above become CURLE_HTTP_RETURNED_ERROR, which FailureText turns
    // into the status number.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);  // the bytes as they are stored
    if (!CABundle.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(CABundle).constData());
    const QByteArray url = HttpAddress(e).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // The handle is reused, so a range left from an earlier entry is cleared.
    curl_easy_setopt(c, CURLOPT_RANGE, nullptr);

    // 1. The headers.
    TTransfer head;
    head.Cancelled = [this] { return FStopFlag || FTerminated; };
    head.Sink = [](const char*, size_t) { return true; };
    SetCommon(c, head, LowSpeedBytes, StallSeconds);
    // This first request is a HEAD request, which fetches the headers only.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // A destination that may not be replaced fails before anything is asked of the server.
    if (!MayReplace(e.DL.Destination)) {
        SetFailed(e, index, StrF(S::DlDestNotRegular, {e.DL.Destination}));
        return false;
    }
    if (const CURLcode code = Perform(c); code != CURLE_OK) {
        SetFailed(
            e, index,
            FailureText(c, code, head, {}, FStopFlag || FTerminated, LowSpeedBytes, StallSeconds));
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An unknown length (-1), or one beyond int32_t, leaves the size given to AddDownload in
    // place.
    if (length > 0 && length <= std::numeric_limits<int32_t>::max())
        SetRecord(e, &TDLInfoRec::DLSize, int32_t(length));
    SetRecord(e, &TDLInfoRec::Progress, 0);

    // 2. The destination (a temporary file beside it until the download is complete).
    e.DestStream = std::make_unique<TDestFile>(e.DL.Destination);
    if (!e.DestStream->Open()) {
        const QString why = e.DestStream->Error();
        e.DestStream.reset();
        SetFailed(e, index, why);
        return false;
    }
    ReportProgress(index, true);

    // With a known size and AllAtOnce off, the file is fetched in ranges; returning true makes
    // Execute step again at once into StepHttpRange.
    if (e.DL.DLSize > 0 && !AllAtOnce) {
        SetStatus(e, index, DL_Started);
        return true;  // the ranges follow at once
    }

    // 3. The whole file in one request.
    SetStatus(e, index, DL_Started);
    TTransfer get;
    bool begun = false;
    get.Cancelled = [this] { return FStopFlag || FTerminated; };
    // The GET answer's announced length can differ from the HEAD answer's, so it is taken again
    // with the first bytes.
    get.Sink = [&](const char* data, size_t n) {
        if (!begun) {
            // Work begins: the size the answer announces.
            begun = true;
            curl_off_t announced = -1;
            curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced >= 0 && announced <= std::numeric_limits<int32_t>::max())
                SetRecord(e, &TDLInfoRec::DLSize, int32_t(announced));
        }
        if (!e.DestStream->Write(data, qint64(n))) return false;
        SetRecord(e, &TDLInfoRec::Progress, int32_t(e.DestStream->Size()));
        ReportProgress(index, false);
        return true;
    };
    SetCommon(c, get, LowSpeedBytes, StallSeconds);
    // HTTPGET undoes the NOBODY set for the HEAD request.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    const CURLcode result = Perform(c);
    // Returning false makes the worker pause before StepEnd moves to the next entry.
    FinishWhole(c, result, &get, e, index);
    return false;
}

bool TDLThread::StepHttpRange(TDLInfo& e, int index) {
    CURL* c = FCurl->Http;
    if (!c) {
        e.DestStream.reset();
        SetStatus(e, index, DL_Error);
        return false;
    }
    // The next range starts at the bytes already on disk. With a kRangeSize of 1,000,000 and a
    // DLSize of 2,500,000, the third call has from 2,000,000 and remaining 500,000, so it asks for
    // "2000000-2499999".
    const long long from = e.DestStream->Size();
    const long long remaining = (long long)e.DL.DLSize - from;
    const long long to = remaining >= kRangeSize ? from + kRangeSize - 1 : e.DL.DLSize - 1;
    const QByteArray range = QByteArray::number(from) + '-' + QByteArray::number(to);

    TTransfer get;
    get.Ranged = true;
    get.RangeStart = from;
    get.RangeLength = to - from + 1;
    get.ExpectedTotal = e.DL.DLSize;
    get.Cancelled = [this] { return FStopFlag || FTerminated; };
    get.Sink = [&](const char* data, size_t n) {
        if (!e.DestStream->Write(data, qint64(n))) return false;
        SetRecord(e, &TDLInfoRec::Progress, int32_t(e.DestStream->Size()));
        ReportProgress(index, false);
        return true;
    };
    SetCommon(c, get, LowSpeedBytes, StallSeconds);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_RANGE, range.constData());
    const CURLcode result = Perform(c);
    curl_easy_setopt(c, CURLOPT_RANGE, nullptr);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    // Only a 206 answer with exactly the bytes asked for is accepted. An answer with the whole
    // file was already stopped by WriteCallback.
    if (result != CURLE_OK || get.Refused || code != 206 || get.Received != get.RangeLength) {
        QString why;
        if (result != CURLE_OK || get.Refused)
            why = FailureText(c, result, get, e.DestStream->Error(), FStopFlag || FTerminated,
                              LowSpeedBytes, StallSeconds);
        else if (code != 206)
            why = Str(S::DlAnswerRefused);
        else
            why = StrF(S::DlCutShort, {from + get.Received, static_cast<long long>(e.DL.DLSize)});
        // Dropping the file removes the temporary file with the earlier ranges, so a later resume
        // starts from zero.
        e.DestStream.reset();
        SetFailed(e, index, why);
        return false;
    }
    SetRecord(e, &TDLInfoRec::Progress, int32_t(e.DestStream->Size()));
    // The report is forced on the last range so the bar reaches its end.
    ReportProgress(index, e.DL.Progress >= e.DL.DLSize);
    // The destination is replaced only after the last range has arrived.
    if (e.DL.Progress >= e.DL.DLSize) {
        const bool ok = e.DestStream->Commit();
        const QString why = e.DestStream->Error();
        e.DestStream.reset();
        if (ok)
            SetStatus(e, index, DL_Ended);
        else
            SetFailed(e, index, why);
        return false;
    }
    // More ranges remain; Execute calls Step again at once.
    return true;
}

QString TDLThread::FtpAddress(const TDLInfo& e) const {
    const QString link = e.DL.DLLink.trimmed();
    if (link.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) return link;
    // A path on FTPHost: folder and file split at the last separator.
    const qsizetype cut = std::max(link.lastIndexOf(u'/'), link.lastIndexOf(u':'));
    const QString folder = link.left(std::max<qsizetype>(cut, 0)).trimmed();
    const QString file = link.mid(cut + 1).trimmed();
    // An empty result makes StepFtp fail the entry as a malformed address.
    if (file.isEmpty() || FTPHost.trimmed().isEmpty()) return {};
    QString path;
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts))
        path += QString::fromLatin1(QUrl::toPercentEncoding(part)) + u'/';
    path += QString::fromLatin1(QUrl::toPercentEncoding(file));
    return QStringLiteral("ftp://") + FTPHost.trimmed() + u'/' + path;
}

// Fetched in one request with no HEAD request first. The size stays as given to AddDownload, and
// FinishWhole checks the bytes against what the server announced.
void TDLThread::StepFtp(TDLInfo& e, int index) {
    SetRecord(e, &TDLInfo::Error, QString());
    const QString address = FtpAddress(e);
    if (address.isEmpty()) {
        // nothing to retrieve
        SetFailed(e, index,
                  StrF(S::DlFailed, {QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT))}));
        return;
    }
    if (!FCurl->Ftp) FCurl->Ftp = curl_easy_init();  // connects with the first retrieval
    CURL* c = FCurl->Ftp;
    if (!c) {
        SetFailed(e, index,
                  StrF(S::DlFailed, {QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT))}));
        return;
    }
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // binary
    // A null FTPPORT keeps passive mode; "-" asks curl for active mode on its default address.
    curl_easy_setopt(c, CURLOPT_FTPPORT, FTPPassive ? nullptr : "-");
    const QByteArray user = FTPUser.toUtf8(), pwd = FTPPwd.toUtf8();
    // Without FTPUser, no credentials are set and curl's defaults apply.
    curl_easy_setopt(c, CURLOPT_USERNAME, FTPUser.isEmpty() ? nullptr : user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, FTPUser.isEmpty() ? nullptr : pwd.constData());
    const QByteArray url = address.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());

    e.DestStream = std::make_unique<TDestFile>(e.DL.Destination);
    if (!e.DestStream->Open()) {
        const QString why = e.DestStream->Error();
        e.DestStream.reset();
        SetFailed(e, index, why);
        return;
    }
    SetRecord(e, &TDLInfoRec::Progress, 0);
    SetStatus(e, index, DL_Started);
    TTransfer get;
    get.Cancelled = [this] { return FStopFlag || FTerminated; };
    get.Sink = [&](const char* data, size_t n) {
        if (!e.DestStream->Write(data, qint64(n))) return false;
        SetRecord(e, &TDLInfoRec::Progress, int32_t(e.DestStream->Size()));
        ReportProgress(index, false);
        return true;
    };
    SetCommon(c, get, LowSpeedBytes, StallSeconds);
    const CURLcode result = Perform(c);
    FinishWhole(c, result, &get, e, index);
}

// The common end of the whole-file GET and the FTP retrieval. The parameters are cast back to the
// curl types here.
void TDLThread::FinishWhole(void* curl, int resultCode, const void* transfer, TDLInfo& e,
                            int index) {
    CURL* c = static_cast<CURL*>(curl);
    const auto result = static_cast<CURLcode>(resultCode);
    const TTransfer& get = *static_cast<const TTransfer*>(transfer);
    curl_off_t announced = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    QString why;
    // The checks go in order: a failed or refused request, then a short file, then the commit.
    if (result != CURLE_OK || get.Refused)
        why = FailureText(c, result, get, e.DestStream->Error(), FStopFlag || FTerminated,
                          LowSpeedBytes, StallSeconds);
    // Fewer bytes than announced is a file cut short (also when the server closed the
    // connection without saying so).
    else if (announced >= 0 && get.Received != announced)
        why = StrF(S::DlCutShort, {get.Received, static_cast<long long>(announced)});
    else if (!e.DestStream->Commit())
        why = e.DestStream->Error();
    // On failure this removes the temporary file, and the destination stays untouched.
    e.DestStream.reset();
    ReportProgress(index, true);
    if (why.isEmpty())
        SetStatus(e, index, DL_Ended);
    else
        SetFailed(e, index, why);
}

// A file still open from a failed step is dropped first.
void TDLThread::StepEnd(TDLInfo& e, int index) {
    e.DestStream.reset();
    // Not the last entry, so the next step works on the next one.
    if (index + 1 < DLCount()) {
        FAktDLIdx = index + 1;
        return;
    }
    // The end of the queue.
    if (UseStatusFile) WriteStatusFile();
    FCurl->Reset();  // disconnects from the FTP server
    // FNothingToDo is set before the report, so the OnDownloadEnd handler finds QueueFree true and
    // may edit or restart the queue. Afterwards, the worker sleeps until Wake.
    FStopping = true;
    FNothingToDo.store(true, std::memory_order_release);
    Report([this] {
        if (OnDownloadEnd) OnDownloadEnd();
    });
    FStopping = false;
}

}  // namespace velquin
