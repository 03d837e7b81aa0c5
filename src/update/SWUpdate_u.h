#pragma once
// The two update files: "update.ini" names the update source, the manifest "download.inf"
// announces the newest program version and, per device hardware version, the newest
// firmware. Reading them, the records they fill, and the rules that decide whether an
// offered program or firmware version is newer than the one in use.
//
// Where the files live: "update.ini" is looked up in the working folder. Every file the
// update fetches (the manifest, the installer, firmware files) is saved in the download
// folder, the program folder, under the file-name part of its address, and is read from
// there: the manifest just fetched, a manifest of an earlier run, and the firmware files
// it names.

#include <QString>
#include <array>
#include <cstdint>

#include "FileVersion.h"
#include "HID_Msg.h"

namespace velquin {

inline constexpr const char* kUpdateIniName = "update.ini";
inline constexpr const char* kManifestName = "download.inf";
/// Texts of the update files are at most this long (longer ones are cut).
inline constexpr int kUpdateTextMax = 255;
/// Firmware offers: index 0..9 for hardware versions 1..10.
inline constexpr int kFirmwareHWCount = 10;

/// `TSWUpdateInfo`: section Update of "update.ini".
struct TSWUpdateInfo {
    QString Link;  ///< base address of the update source, no trailing separator; empty = none
    QString User;  ///< read, no effect
    QString Pwd;   ///< read, no effect
    int32_t Typ = 0;  ///< key Type; read, no effect
};

/// `TSoftwareInfo`: section Software of the manifest.
struct TSoftwareInfo {
    int32_t MajVers = 0;
    int32_t MinVers = 0;
    int32_t Release = 0;
    int32_t Size = -1;  ///< bytes; -1 unknown
    QString URL;        ///< installer relative to Link; empty: no program version offered

    bool operator==(const TSoftwareInfo&) const = default;
};

/// `TDLFirmwareInfo`: one firmware offer.
struct TDLFirmwareInfo {
    TFirmware Vers;
    int32_t Size = -1;
    /// Firmware file relative to Link; in DownloadedFirmware the local file.
    QString URL;

    bool operator==(const TDLFirmwareInfo&) const = default;
};

using TFirmwareInfoList = std::array<TDLFirmwareInfo, kFirmwareHWCount>;

/// Reads `fileName` ("update.ini"): true and `info` filled when it exists, else false and
/// `info` unchanged.
bool ReadUpdateSource(const QString& fileName, TSWUpdateInfo& info);
/// Section Software of the manifest. A missing file gives the record of an empty manifest
/// (versions 0, Size -1, no URL) and false.
bool ReadSoftwareInfo(const QString& fileName, TSoftwareInfo& info);
/// Sections Firmware-HW1 .. Firmware-HW10. A missing section clears its entry; a missing
/// file clears all ten and gives false.
bool ReadFirmwareOffers(const QString& fileName, TFirmwareInfoList& offers);
/// `Vers` all zero, `Size` -1, `URL` empty.
void ClearFirmwareInfo(TDLFirmwareInfo& info);

/// The 18-character firmware text ("1.2c (Mar 05 2016)", as the device reports it); a text
/// of another length reads as an empty version.
TFirmware FirmwareFromText(const QString& text);

/// The offer is newer than `own` by major, minor and release (the build is not compared).
bool SoftwareIsNewer(const TFileVersion& own, const TSoftwareInfo& offer);
/// The same against the version of `programFile`; false when it carries none.
bool SoftwareIsNewer(const QString& programFile, const TSoftwareInfo& offer);
/// Firmware of `downloaded` for hardware version `hw` (1..9; 10 is never offered) is newer
/// than the device's.
bool FirmwareIsNewer(const TFirmware& device, int hw, const TFirmwareInfoList& downloaded);

/// The file-name part of an address (after its last "/" or "\").
QString UpdateFileName(const QString& url);
/// Whether a file of that name may be saved in the program folder: not empty, not "." or
/// "..", and none of the files the program keeps there (the database, the settings and side
/// files, the password table, the manifest itself), whatever a manifest says.
bool UpdateFileNameAllowed(const QString& name);
/// Where the file of `url` is saved: `downloadFolder` + its file-name part; empty when the
/// name is not allowed.
QString LocalUpdateFile(const QString& downloadFolder, const QString& url);
/// A firmware file fetched before is there: a regular file, of the offer's size when the
/// offer names one.
bool LocalFirmwareReady(const QString& file, int32_t size);

/// DownloadedFirmware as the program starts: the offers of the manifest kept in
/// `downloadFolder`, each URL turned into its local file there.
TFirmwareInfoList ReadDownloadedFirmware(const QString& downloadFolder);

}  // namespace velquin
