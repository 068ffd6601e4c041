#include "app/tool/icc_profile.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace varnex {

namespace {

using Matrix = double[3][3];

void multiply(const Matrix a, const Matrix b, Matrix out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

bool invert(const Matrix m, Matrix out) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det) < 1e-12) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

// XYZ (Y = 1) of a chromaticity.
void xyzOf(double x, double y, double out[3]) {
    out[0] = x / y;
    out[1] = 1.0;
    out[2] = (1.0 - x - y) / y;
}

constexpr double D50[3] = {0.9642, 1.0, 0.8249};  // the profile connection space's white
constexpr Matrix BRADFORD = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};

class Writer {
public:
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void s15f16(double v) { u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)))); }
    void sig(const char* s) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(s[i]));
    }
    void pad() {
        while (bytes.size() % 4) u8(0);
    }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    std::vector<uint8_t> bytes;
};

}  // namespace

std::string iccProfile(const ColorTag& tag) {
    if (tag.data) return {};
    const float* xy = tag.chromaticities;
    // Linear RGB to XYZ: the primaries' XYZ scaled so that RGB white gives the white's XYZ.
    Matrix prim, inv;
    double w[3];
    for (int c = 0; c < 3; ++c) {
        double p[3];
        xyzOf(xy[2 * c], xy[2 * c + 1], p);
        for (int r = 0; r < 3; ++r) prim[r][c] = p[r];
    }
    xyzOf(xy[6], xy[7], w);
    if (!invert(prim, inv)) return {};
    Matrix toXYZ;
    for (int c = 0; c < 3; ++c) {
        const double s = inv[c][0] * w[0] + inv[c][1] * w[1] + inv[c][2] * w[2];
        for (int r = 0; r < 3; ++r) toXYZ[r][c] = prim[r][c] * s;
    }
    // Bradford adaptation from the space's white to D50.
    Matrix bInv, scale{}, tmp, adapt, colorants;
    invert(BRADFORD, bInv);
    for (int r = 0; r < 3; ++r) {
        const double src = BRADFORD[r][0] * w[0] + BRADFORD[r][1] * w[1] + BRADFORD[r][2] * w[2];
        const double dst = BRADFORD[r][0] * D50[0] + BRADFORD[r][1] * D50[1] + BRADFORD[r][2] * D50[2];
        scale[r][r] = dst / src;
    }
    multiply(bInv, scale, tmp);
    multiply(tmp, BRADFORD, adapt);
    multiply(adapt, toXYZ, colorants);

    Writer o;
    // Header, its size filled in at the end.
    o.u32(0);
    o.u32(0);                 // preferred colour management module: none
    o.u32(0x02100000);        // version 2.1
    o.sig("mntr");
    o.sig("RGB ");
    o.sig("XYZ ");
    for (uint16_t v : {2027, 1, 1, 0, 0, 0}) o.u16(v);  // the profile's own date, fixed: same bytes every run
    o.sig("acsp");
    for (int i = 0; i < 7; ++i) o.u32(0);  // platform, flags, maker, model, attributes (8 bytes), intent
    for (double v : D50) o.s15f16(v);
    o.u32(0);                               // creator
    while (o.bytes.size() < 128) o.u8(0);

    const std::string description = "Varnex " + tag.space;
    struct Tag {
        const char* sig;
        int data;  // index into the blocks below
    };
    std::vector<std::vector<uint8_t>> blocks;
    const auto block = [&](auto fill) {
        Writer b;
        fill(b);
        blocks.push_back(b.bytes);
        return static_cast<int>(blocks.size() - 1);
    };
    const int desc = block([&](Writer& b) {
        b.sig("desc");
        b.u32(0);
        b.u32(static_cast<uint32_t>(description.size() + 1));
        for (char c : description) b.u8(static_cast<uint8_t>(c));
        b.u8(0);
        b.u32(0);  // Unicode language and count
        b.u32(0);
        b.u16(0);  // ScriptCode code and count, and its 67 bytes
        b.u8(0);
        for (int i = 0; i < 67; ++i) b.u8(0);
    });
    const int cprt = block([&](Writer& b) {
        b.sig("text");
        b.u32(0);
        for (char c : std::string("No copyright, use freely")) b.u8(static_cast<uint8_t>(c));
        b.u8(0);
    });
    const auto xyzBlock = [&](double x, double y, double z) {
        return block([&](Writer& b) {
            b.sig("XYZ ");
            b.u32(0);
            b.s15f16(x);
            b.s15f16(y);
            b.s15f16(z);
        });
    };
    const int wtpt = xyzBlock(w[0], w[1], w[2]);
    const int rXYZ = xyzBlock(colorants[0][0], colorants[1][0], colorants[2][0]);
    const int gXYZ = xyzBlock(colorants[0][1], colorants[1][1], colorants[2][1]);
    const int bXYZ = xyzBlock(colorants[0][2], colorants[1][2], colorants[2][2]);
    const int trc = block([&](Writer& b) {
        b.sig("curv");
        b.u32(0);
        switch (tag.curve) {
            case ColorTag::Curve::Linear: b.u32(0); break;  // no entries: the identity
            case ColorTag::Curve::Gamma:
                b.u32(1);
                b.u16(static_cast<uint16_t>(std::lround(tag.gamma * 256.0)));
                break;
            case ColorTag::Curve::SRGB: {
                constexpr int N = 1024;
                b.u32(N);
                for (int i = 0; i < N; ++i) {
                    const double v = i / double(N - 1);
                    const double l = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                    b.u16(static_cast<uint16_t>(std::lround(l * 65535.0)));
                }
                break;
            }
        }
    });
    const Tag tags[] = {{"desc", desc}, {"cprt", cprt}, {"wtpt", wtpt}, {"rXYZ", rXYZ}, {"gXYZ", gXYZ},
                        {"bXYZ", bXYZ}, {"rTRC", trc},  {"gTRC", trc},  {"bTRC", trc}};
    const size_t count = std::size(tags);
    o.u32(static_cast<uint32_t>(count));
    const size_t table = o.bytes.size();
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) o.u32(0);
    std::vector<size_t> at(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        o.pad();
        at[i] = o.bytes.size();
        o.bytes.insert(o.bytes.end(), blocks[i].begin(), blocks[i].end());
    }
    o.pad();
    for (size_t i = 0; i < count; ++i) {
        o.put32(table + 12 * i, static_cast<uint32_t>(tags[i].sig[0]) << 24 | static_cast<uint32_t>(tags[i].sig[1]) << 16 |
                                    static_cast<uint32_t>(tags[i].sig[2]) << 8 | static_cast<uint32_t>(tags[i].sig[3]));
        o.put32(table + 12 * i + 4, static_cast<uint32_t>(at[tags[i].data]));
        o.put32(table + 12 * i + 8, static_cast<uint32_t>(blocks[tags[i].data].size()));
    }
    o.put32(0, static_cast<uint32_t>(o.bytes.size()));
    return std::string(o.bytes.begin(), o.bytes.end());
}

}  // namespace varnex
