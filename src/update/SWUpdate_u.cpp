/*
 * Reads the INI-style update files through TIniParse, cutting every text to kUpdateTextMax
 * characters, and turns the firmware text a device reports into a TFirmware. The version rules
 * compare major, minor and release in that order, and the first pair that differs decides. An
 * address from a manifest becomes a local file only through UpdateFileName and
 * UpdateFileNameAllowed. A name that could leave the download folder, or that names a file the
 * program keeps, yields an empty path, which callers treat as nothing to fetch or read.
 */
#include "SWUpdate_u.h"

#include <QDir>
#include <QFileInfo>

#include "parsefile.h"

namespace velquin {
namespace {

QString Cut(const QString& text) {
    return text.left(kUpdateTextMax);
}

/// Digits with leading blanks allowed; 0 otherwise.
int32_t NumberOrZero(QStringView text) {
    while (text.startsWith(u' ')) text = text.mid(1);
    // A text of only blanks ends up empty and reads as 0, as does any text with a non-digit: " 5"
    // gives 5, "5 " gives 0.
    if (text.isEmpty()) return 0;
    int32_t v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return 0;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

int32_t DigitOrZero(QChar c) {
    return (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0;
}

}  // namespace

bool ReadUpdateSource(const QString& fileName, TSWUpdateInfo& info) {
    // A folder, or a path that does not exist, fails before parsing and leaves `info` as it was.
    // Absent keys read as empty texts, and Type reads as 0.
    if (!QFileInfo(fileName).isFile()) return false;
    TIniParse ini;
    if (!ini.Load(fileName)) return false;
    const QString s = QStringLiteral("Update");
    info.Link = Cut(ini.ReadString(s, QStringLiteral("Link"), {}));
    info.User = Cut(ini.ReadString(s, QStringLiteral("User"), {}));
    info.Pwd = Cut(ini.ReadString(s, QStringLiteral("Pwd"), {}));
    info.Typ = ini.ReadInteger(s, QStringLiteral("Type"), 0);
    return true;
}

bool ReadSoftwareInfo(const QString& fileName, TSoftwareInfo& info) {
    TIniParse ini;
    // Unlike ReadUpdateSource, a failure resets `info` to its defaults, so a caller that ignores
    // the result sees an empty manifest with no URL.
    if (!QFileInfo(fileName).isFile() || !ini.Load(fileName)) {
        info = TSoftwareInfo{};
        return false;
    }
    const QString s = QStringLiteral("Software");
    info.MajVers = ini.ReadInteger(s, QStringLiteral("MajVers"), 0);
    info.MinVers = ini.ReadInteger(s, QStringLiteral("MinVers"), 0);
    info.Release = ini.ReadInteger(s, QStringLiteral("Release"), 0);
    info.Size = ini.ReadInteger(s, QStringLiteral("Size"), -1);
    info.URL = Cut(ini.ReadString(s, QStringLiteral("URL"), {}));
    return true;
}

void ClearFirmwareInfo(TDLFirmwareInfo& info) {
    FirmwareClear(info.Vers);
    info.Size = -1;
    info.URL.clear();
}

bool ReadFirmwareOffers(const QString& fileName, TFirmwareInfoList& offers) {
    // Every entry is cleared first, so a missing section and an unreadable file both leave cleared
    // entries; index n-1 holds section Firmware-HWn.
    for (TDLFirmwareInfo& o : offers) ClearFirmwareInfo(o);
    TIniParse ini;
    if (!QFileInfo(fileName).isFile() || !ini.Load(fileName)) return false;
    for (int n = 1; n <= kFirmwareHWCount; ++n) {
        const QString s = QStringLiteral("Firmware-HW%1").arg(n);
        if (!ini.SectionExists(s)) continue;
        TDLFirmwareInfo& o = offers[size_t(n - 1)];
        o.Vers = FirmwareFromText(ini.ReadString(s, QStringLiteral("Version"), {}));
        o.URL = Cut(ini.ReadString(s, QStringLiteral("URL"), {}));
        // A section without a Size key gives 0, not the -1 of a cleared entry; LocalFirmwareReady
        // accepts a file of any size for both.
        o.Size = ini.ReadInteger(s, QStringLiteral("Size"), 0);
    }
    return true;
}

TFirmware FirmwareFromText(const QString& text) {
    TFirmware fw;
    // Positions are fixed. For "1.2c (Mar 05 2016)": character 0 gives VersMaj 1, character 2
    // VersMin 2, character 3 the build 'c', characters 6..16 the date "Mar 05 2016", "05" gives
    // Day 5 and "2016" gives Year 2016.
    if (text.size() != 18) return fw;
    fw.VersMaj = DigitOrZero(text.at(0));
    fw.VersMin = DigitOrZero(text.at(2));
    fw.Build = text.at(3).unicode() < 256 ? char(text.at(3).unicode()) : '?';
    fw.DateTxt = text.mid(6, 11);
    fw.Month = 0;
    const QString month = text.mid(6, 3);
    // Month is the position, counted from 1, of the MonthNames entry equal to the three letters;
    // with no match it stays 0.
    for (size_t m = 0; m < MonthNames.size(); ++m)
        if (month == QLatin1String(MonthNames[m])) fw.Month = int32_t(m + 1);
    fw.Day = NumberOrZero(QStringView(text).mid(10, 2));
    fw.Year = NumberOrZero(QStringView(text).mid(13, 4));
    fw.FullTxt = text;
    return fw;
}

bool SoftwareIsNewer(const TFileVersion& own, const TSoftwareInfo& offer) {
    // Example: own 2.3.9 against an offer 2.4.0 is decided by the minor numbers, 3 < 4, so the
    // offer is newer; equal versions give false.
    if (own.Major != offer.MajVers) return own.Major < offer.MajVers;
    if (own.Minor != offer.MinVers) return own.Minor < offer.MinVers;
    return own.Release < offer.Release;
}

bool SoftwareIsNewer(const QString& programFile, const TSoftwareInfo& offer) {
    TFileVersion own;
    if (!own.GetFileVersion(programFile)) return false;
    return SoftwareIsNewer(own, offer);
}

bool FirmwareIsNewer(const TFirmware& device, int hw, const TFirmwareInfoList& downloaded) {
    // Uses index hw-1 of `downloaded`. Any hw outside 1..9, 10 included, gives false without
    // touching the array.
    if (hw < 1 || hw > 9) return false;
    return FirmwareIsOlder(device, downloaded[size_t(hw - 1)].Vers);
}

QString UpdateFileName(const QString& url) {
    // With neither separator, lastIndexOf gives -1 and the whole text is kept; "fw/HW2\x.hex"
    // gives "x.hex".
    const qsizetype slash = std::max(url.lastIndexOf(u'/'), url.lastIndexOf(u'\\'));
    return url.mid(slash + 1).trimmed();
}

bool UpdateFileNameAllowed(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // A NUL would end the name where the system reads it ("Data.db\0.hex" is "Data.db"),
    // and no file the update brings has a line break or other control character in its name.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    static const char* const kept[] = {
        "download.inf",       "update.ini",        "DLStatus.dat",   "udat.dat",
        "Data.db",            "Data.db-journal",   "Data.db-wal",    "Data.db-shm",
        "MicTriggers.txt",    "MusicTriggers.txt", "StandardSort.txt", "Content.txt",
        "SourceListFilters.ini", "export_settings.xls", "velquin-program-manager.ini",
        "velquin-program-manager",
    };
    for (const char* k : kept)
        if (name.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return false;
    // Databases and their backups are never replaced by a download.
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) return false;
    return true;
}

QString LocalUpdateFile(const QString& downloadFolder, const QString& url) {
    const QString name = UpdateFileName(url);
    // The name holds no separator and is neither "." nor "..", so cleanPath keeps the result
    // inside `downloadFolder`.
    if (!UpdateFileNameAllowed(name)) return {};
    // Joined as text: QDir::filePath takes a name that begins with ':' for a resource path
    // of its own and returns it instead of a file in the folder.
    return QDir::cleanPath(QDir(downloadFolder).path() + u'/' + name);
}

bool LocalFirmwareReady(const QString& file, int32_t size) {
    if (file.isEmpty()) return false;
    const QFileInfo info(file);
    if (!info.isFile()) return false;
    // A size of 0 or -1 means the offer names none, and any regular file of that name counts as
    // ready.
    return size <= 0 || info.size() == size;
}

TFirmwareInfoList ReadDownloadedFirmware(const QString& downloadFolder) {
    TFirmwareInfoList list;
    // A missing manifest leaves all ten entries cleared with no URL, so its result is not needed;
    // an entry whose name is refused gets an empty URL.
    ReadFirmwareOffers(QDir(downloadFolder).filePath(QString::fromLatin1(kManifestName)), list);
    for (TDLFirmwareInfo& o : list)
        if (!o.URL.isEmpty()) o.URL = LocalUpdateFile(downloadFolder, o.URL);
    return list;
}

}  // namespace velquin
