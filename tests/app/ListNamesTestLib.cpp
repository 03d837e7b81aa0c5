// A stand-in for the optional list-names library: fills the two records with known titles.
#include <cstddef>
#include <cstring>

namespace {
// Writes text as UTF-16 little-endian, low byte first, then a two-byte zero terminator; nothing
// bounds it, so base must hold offset + 2 × (length + 1) bytes, e.g. 40 bytes for the 19 units of
// "Standard Programs Ü".
void Put(unsigned char* base, size_t offset, const char16_t* text) {
    size_t i = 0;
    for (; text[i]; ++i) {
        base[offset + 2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        base[offset + 2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    base[offset + 2 * i] = base[offset + 2 * i + 1] = 0;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void GetPMListNames(void* longNames,
                                                                      void* shortNames) {
    auto* l = static_cast<unsigned char*>(longNames);
    auto* s = static_cast<unsigned char*>(shortNames);
    // Zeroing first leaves every byte that no title covers at zero.
    std::memset(l, 0, 104);
    std::memset(s, 0, 44);
    Put(l, 0, u"Standard Programs Ü");
    // Each title ends before the next begins: "Extra Progs" fills bytes 46 to 69, below 72, and
    // "Own Programs" ends at byte 97, inside the 104.
    Put(l, 46, u"Extra Progs");
    Put(l, 72, u"Own Programs");
    Put(s, 0, u"Standard");
    Put(s, 24, u"EX");
    Put(s, 30, u"Own");
}
