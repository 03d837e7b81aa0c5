#pragma once
// One entry function per parser of outside input. The libFuzzer programs call them with the
// fuzzer's inputs; the replay test of the ordinary build calls them with every saved input
// (seed corpora and the inputs of findings), so a fault found once stays found.
//
// An entry never throws and returns 0; a broken promise of the parser under test (an input
// it accepts that it would not write back the same) ends the process with abort(), which
// both the fuzzer and the replay test report.

#include <cstddef>
#include <cstdint>

namespace velquin::fuzz {

using TFuzzEntry = int (*)(const uint8_t* data, size_t size);

struct TFuzzTarget {
    const char* Name;  ///< also the folder of its corpus and of its regression inputs
    TFuzzEntry Entry;
};

/// Intel HEX firmware file: line count, image info, records handed out for sending.
int FuzzHexFile(const uint8_t* data, size_t size);
/// Bootloader answers (one input report each) and the frames the device side assembles.
int FuzzBootloaderFrames(const uint8_t* data, size_t size);
/// The device link against the simulated device, every answer passed, changed, replaced,
/// dropped or delayed as the input says, while reads and writes are under way.
int FuzzDeviceLink(const uint8_t* data, size_t size);
/// Program data files: decoding, and writing back what was accepted.
int FuzzProgramFile(const uint8_t* data, size_t size);
/// The INI reader, the settings file and "SourceListFilters.ini".
int FuzzIniFiles(const uint8_t* data, size_t size);
/// "MicTriggers.txt" and "MusicTriggers.txt".
int FuzzTriggerFiles(const uint8_t* data, size_t size);
/// "StandardSort.txt".
int FuzzStandardSort(const uint8_t* data, size_t size);
/// "udat.dat".
int FuzzUdat(const uint8_t* data, size_t size);
/// A database file: opened as at start-up, then every list read.
int FuzzDatabase(const uint8_t* data, size_t size);
/// The update manifest "download.inf" (and "update.ini"): offers, the files they name, and
/// the firmware of an earlier run.
int FuzzUpdateManifest(const uint8_t* data, size_t size);
/// The download queue's status file.
int FuzzDownloadStatus(const uint8_t* data, size_t size);

/// Every target, in the order scripts/fuzz.sh runs them.
const TFuzzTarget* FuzzTargets(size_t* count);

}  // namespace velquin::fuzz
