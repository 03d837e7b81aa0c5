/*
 * Opens externally named files with POSIX calls so that the type and size are checked on the very
 * descriptor that is then read, and hands that descriptor to a QFile that owns it. ReadRegularFile
 * and ReadRegularFileHead share one bounded reader; they differ in the size accepted at opening
 * and in how many bytes are read. Writers first ask MayReplace, then write a temporary file beside
 * the target and rename it over. FileCheckText turns a check result into a message from the string
 * table.
 */
#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "Strings.h"

namespace velquin {

TFileCheck OpenRegularFile(QFile& file, const QString& path, qint64 maxBytes) {
    if (file.isOpen()) file.close();
    // A NUL would end the name handed to open early and so name another file; both cases report
    // Missing without touching the file system.
    if (path.isEmpty() || path.contains(QChar(u'\0'))) return TFileCheck::Missing;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? TFileCheck::Missing : TFileCheck::Unreadable;
    struct stat st {};
    TFileCheck check = TFileCheck::Ok;
    // Checking with fstat on the open descriptor, not with stat on the name, ensures the file
    // checked is the file read.
    if (::fstat(fd, &st) != 0)
        check = TFileCheck::Unreadable;
    else if (!S_ISREG(st.st_mode))
        check = TFileCheck::NotRegular;
    else if (st.st_size > maxBytes)
        check = TFileCheck::TooLarge;
    else {
        // Reads of a regular file never block; the flag only mattered for opening.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            check = TFileCheck::Unreadable;
    }
    if (check != TFileCheck::Ok) {
        ::close(fd);
        return check;
    }
    // From here on the QFile closes the descriptor when it is closed or destroyed.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return TFileCheck::Unreadable;
    }
    return TFileCheck::Ok;
}

namespace {
TFileContent ReadUpTo(const QString& path, qint64 sizeLimit, qint64 readLimit) {
    TFileContent out;
    QFile file;
    out.Check = OpenRegularFile(file, path, sizeLimit);
    if (!out.Ok()) return out;
    // One byte more than allowed tells a file that grew meanwhile, without reading it all.
    const qint64 want = readLimit < std::numeric_limits<qint64>::max() ? readLimit + 1 : readLimit;
    // The first read is sized by the current size plus one, capped at `want`: a 10-byte file under
    // a 16 MiB limit asks for 11 bytes, not the whole limit.
    out.Data = file.read(std::min<qint64>(want, std::max<qint64>(file.size(), 0) + 1));
    while (file.error() == QFileDevice::NoError && out.Data.size() < want) {
        // Further reads take at most 1 MiB each and stop at `want` or at an empty read, the end of
        // the file.
        const QByteArray more = file.read(std::min<qint64>(want - out.Data.size(), 1 << 20));
        if (more.isEmpty()) break;
        out.Data += more;
    }
    // On a read error any partial data is discarded.
    if (file.error() != QFileDevice::NoError) {
        out.Check = TFileCheck::Unreadable;
        out.Data.clear();
    }
    return out;
}
}  // namespace

TFileContent ReadRegularFile(const QString& path, qint64 maxBytes) {
    TFileContent out = ReadUpTo(path, maxBytes, maxBytes);
    // Only a file that grew after the fstat check gets here, since opening already refused a
    // larger one.
    if (out.Ok() && out.Data.size() > maxBytes) {
        out.Check = TFileCheck::TooLarge;
        out.Data.clear();
    }
    return out;
}

TFileContent ReadRegularFileHead(const QString& path, qint64 count) {
    // The size is not limited at opening; at most count+1 bytes are read and cut to count: asking
    // 4 bytes of a huge file reads 5 and returns 4.
    TFileContent out = ReadUpTo(path, std::numeric_limits<qint64>::max(), count);
    if (out.Data.size() > count) out.Data.truncate(count);
    return out;
}

bool MayReplace(const QString& path) {
    struct stat st {};
    // stat follows links; a missing name may be written, while any other failure, such as an
    // unreadable folder, refuses.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

TWriteResult WriteFileAtomically(const QString& path, const QByteArray& data) {
    if (path.isEmpty() || path.contains(QChar(u'\0'))) return TWriteResult::Failed;
    if (!MayReplace(path)) return TWriteResult::NotRegular;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // The 07777 mask keeps the permission bits, including setuid, setgid and sticky, without the
    // file type.
    const mode_t mode = ::stat(name.constData(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    // mkstemp makes the new file 0600 whatever the umask; nobody else can open it meanwhile.
    QByteArray temp = name + ".XXXXXX";
    // The temporary lies in the target's folder, so the rename stays on one file system; mkostemp
    // replaces the six X's with a unique suffix.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return TWriteResult::Failed;
    bool ok = true;
    // The loop completes short writes and retries on EINTR; a write of zero bytes counts as
    // failure so the loop cannot spin.
    for (qsizetype done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += n;
    }
    // Syncing before the rename puts the new content on disk before the name points to it.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // The descriptor is closed even after a failed step, and a failing close also fails the write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), name.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return TWriteResult::Failed;
    }
    return TWriteResult::Ok;
}

QString FileCheckText(TFileCheck check, const QString& path, qint64 maxBytes) {
    switch (check) {
        case TFileCheck::Ok:
            return {};
        case TFileCheck::Missing:
            return StrF(S::FileMissing, {path});
        case TFileCheck::NotRegular:
            return StrF(S::FileNotRegular, {path});
        case TFileCheck::TooLarge:
            return StrF(S::FileTooLarge, {path, static_cast<long long>(maxBytes)});
        case TFileCheck::Unreadable:
            // Breaking out instead of returning here lets any value outside the enumeration also
            // get the unreadable text.
            break;
    }
    return StrF(S::FileUnreadable, {path});
}

}  // namespace velquin
