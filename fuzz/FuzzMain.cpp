// The libFuzzer program of one target: VELQUIN_FUZZ_TARGET names its entry in FuzzTargets().
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzEntries.h"

namespace {
velquin::fuzz::TFuzzEntry gEntry = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Some readers use Qt objects; they want an application object as in the program.
    static QCoreApplication app(*argc, *argv);
    size_t count = 0;
    const velquin::fuzz::TFuzzTarget* targets = velquin::fuzz::FuzzTargets(&count);
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(targets[i].Name, VELQUIN_FUZZ_TARGET) == 0) gEntry = targets[i].Entry;
    if (!gEntry) {
        std::fprintf(stderr, "no fuzz entry named %s\n", VELQUIN_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gEntry(data, size);
}
