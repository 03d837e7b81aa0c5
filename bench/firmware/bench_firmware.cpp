// Start, length and CRC-16 of a firmware image with 1 MB of data (GetHexImageInfo).
//
//   bench_firmware [benchmark flags]       runs the benchmark on a file it writes itself
//   bench_firmware --make-hex FILE BYTES   writes an Intel HEX file with BYTES of data
//   bench_firmware --hex-info FILE         prints start, length and CRC (as velquin-cli
//                                          hex-info does), for bench/firmware/compare.sh

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "HexFormat_u.h"

using namespace velquin;

namespace {

QByteArray Line(uint8_t type, uint16_t address, const uint8_t* data, int n) {
    uint8_t bytes[4 + 255 + 1];
    bytes[0] = uint8_t(n);
    bytes[1] = uint8_t(address >> 8);
    bytes[2] = uint8_t(address);
    bytes[3] = type;
    std::memcpy(bytes + 4, data, size_t(n));
    uint8_t sum = 0;
    for (int i = 0; i < 4 + n; ++i) sum = uint8_t(sum + bytes[i]);
    bytes[4 + n] = uint8_t(0x100 - sum);
    return ":" + QByteArray(reinterpret_cast<const char*>(bytes), 5 + n).toHex().toUpper() + "\n";
}

// 16 data bytes per record, as the device's toolchain writes them, from 0x1D000000 up, with
// an extended linear address record at every 64 KB; pseudo-random content.
bool MakeHex(const QString& path, long long bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    uint32_t seed = 12345;
    QByteArray out;
    for (long long at = 0; at < bytes; at += 16) {
        const uint32_t address = 0x1D000000u + uint32_t(at);
        if ((address & 0xFFFF) == 0) {
            const uint8_t upper[2] = {uint8_t(address >> 24), uint8_t(address >> 16)};
            out += Line(4, 0, upper, 2);
        }
        uint8_t data[16];
        const int n = int(std::min<long long>(16, bytes - at));
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            data[i] = uint8_t(seed >> 16);
        }
        out += Line(0, uint16_t(address), data, n);
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size()) return false;
            out.clear();
        }
    }
    out += Line(1, 0, nullptr, 0);
    return file.write(out) == out.size();
}

QString BenchFile() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath("bench.hex");
    static const bool made = MakeHex(path, 1 << 20);
    return made ? path : QString();
}

void BM_GetHexImageInfo(benchmark::State& state) {
    THexFile hex;
    if (!hex.OpenHexFile(BenchFile())) {
        state.SkipWithError("cannot write the benchmark file");
        return;
    }
    THexImageInfo info;
    for (auto _ : state) {
        if (!hex.GetHexImageInfo(info)) {
            state.SkipWithError(hex.LastError().toLocal8Bit().constData());
            return;
        }
        benchmark::DoNotOptimize(info);
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_GetHexImageInfo)->Unit(benchmark::kMillisecond);

// The whole command: opening (and counting the lines) included.
void BM_ReadHexImageInfo(benchmark::State& state) {
    const QString path = BenchFile();
    THexImageInfo info;
    QString error;
    for (auto _ : state) {
        if (!ReadHexImageInfo(path, info, error)) {
            state.SkipWithError(error.toLocal8Bit().constData());
            return;
        }
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_ReadHexImageInfo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--make-hex") == 0)
        return MakeHex(QString::fromLocal8Bit(argv[2]), std::atoll(argv[3])) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--hex-info") == 0) {
        THexImageInfo info;
        QString error;
        if (!ReadHexImageInfo(QString::fromLocal8Bit(argv[2]), info, error)) {
            std::fprintf(stderr, "bench_firmware: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%s\n", FormatHexImageInfo(info).toLocal8Bit().constData());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
