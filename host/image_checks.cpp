#include "host/image_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

unsigned be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The IPTC records of a block: each a 0x1C byte, a record number, a data set number and a
// two-byte length, then its data. The reader walks them while they start so.
bool recordsFit(const unsigned char* p, size_t size) {
    while (size > 0 && p[0] == 0x1C) {
        if (size < 5) return false;
        const size_t length = be16(p + 3);
        if (length > size - 5) return false;
        p += 5 + length;
        size -= 5 + length;
    }
    return true;
}

}  // namespace

std::string jpegMetadataFault(const unsigned char* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return "";
    static const char kPhotoshop[] = "Photoshop 3.0";  // with its terminating zero
    size_t at = 2;
    // The markers before the image data, each with a two-byte length that counts itself. As
    // the decoder does, bytes between markers are passed over, as are the 0xFF that pad one.
    for (;;) {
        while (at < size && data[at] != 0xFF) ++at;
        while (at + 1 < size && data[at + 1] == 0xFF) ++at;
        if (at + 4 > size) break;
        const unsigned marker = data[at + 1];
        if (marker == 0x00) {
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // the image data, or the end
        const size_t length = be16(data + at + 2);
        if (length < 2) break;
        const unsigned char* segment = data + at + 4;
        const size_t held = std::min(length - 2, size - (at + 4));
        // The IPTC block of a Photoshop segment: "8BIM", resource 0x0404, four bytes and a
        // two-byte size, then the records.
        if (marker == 0xED && held >= sizeof kPhotoshop && std::memcmp(segment, kPhotoshop, sizeof kPhotoshop) == 0) {
            const unsigned char* block = segment + sizeof kPhotoshop;
            const size_t left = held - sizeof kPhotoshop;
            if (left >= 12 && std::memcmp(block, "8BIM", 4) == 0 && be16(block + 4) == 0x0404) {
                const size_t claimed = be16(block + 10);
                if (claimed > left - 12) return "its IPTC metadata claims more bytes than its segment holds";
                if (!recordsFit(block + 12, claimed)) return "an IPTC metadata record runs past its block";
            }
        }
        at += 2 + length;
    }
    return "";
}

std::string ddsPixelFormatFault(const unsigned char* data, size_t size) {
    // "DDS ", the 124-byte header, its pixel format at 76 of it: size, flags, four-character
    // code, bits per pixel, then the red, green, blue and alpha masks.
    if (size < 128 || std::memcmp(data, "DDS ", 4) != 0) return "";
    const unsigned char* pf = data + 4 + 72;
    const uint32_t flags = le32(pf + 4);
    constexpr uint32_t kAlphaPixels = 0x1, kFourCC = 0x4, kRGB = 0x40, kLuminance = 0x20000;
    if ((flags & kFourCC) || !(flags & (kRGB | kLuminance))) return "";
    const uint32_t bits = le32(pf + 12);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return "its pixel format has " + std::to_string(bits) + " bits a pixel";
    const uint32_t masks[4] = {le32(pf + 16), le32(pf + 20), le32(pf + 24), le32(pf + 28)};
    const bool used[4] = {true, (flags & kRGB) != 0, (flags & kRGB) != 0, (flags & kAlphaPixels) != 0};
    const uint64_t within = (uint64_t(1) << bits) - 1;
    uint32_t seen = 0;
    for (int c = 0; c < 4; ++c) {
        if (!used[c]) continue;
        const uint32_t m = masks[c];
        const uint32_t run = m ? m >> __builtin_ctz(m) : 0;
        if (m == 0 || (run & (run + 1)) != 0 || m > within || (m & seen) != 0)
            return "its pixel format's colour masks are not separate runs of its bits";
        seen |= m;
    }
    return "";
}
