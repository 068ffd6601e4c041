// Feeds arbitrary text to the pattern reader and checks what the tile lookup relies on: one
// height per row, no row without widths, totals equal to the sums, the same text reading the
// same way twice, and every field read as a stream extraction of a double reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "maps/tile/bond_pattern.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool sameFloat(float a, float b) { return a == b || (a != a && b != b); }

// A stream's reading of one field: 0 for a failed read, the range limit on overflow.
float streamRead(std::string_view field) {
    std::istringstream in{std::string(field)};
    double value = 0.0;
    in >> value;
    return static_cast<float>(value);
}

void checkFields(std::string_view text) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == ',') {
            if (i > begin) {
                const std::string_view field = text.substr(begin, i - begin);
                check(sameFloat(varnex::readPatternField(field), streamRead(field)));
            }
            begin = i + 1;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    varnex::TilePattern pattern;
    const bool complete = pattern.parsePattern(text);

    check(pattern.rows.size() == pattern.heights.size());
    std::size_t slashes = 0;
    for (char c : text) slashes += c == '/';
    check(pattern.rows.size() <= slashes + 1);
    float totalHeight = 0.0f;
    for (std::size_t i = 0; i < pattern.rows.size(); ++i) {
        const varnex::TilePatternRow& row = pattern.rows[i];
        check(!row.widths.empty());
        float totalWidth = 0.0f;
        for (float w : row.widths) totalWidth += w;
        check(sameFloat(row.totalWidth, totalWidth));
        totalHeight += pattern.heights[i];
    }
    check(sameFloat(pattern.totalHeight, totalHeight));

    varnex::TilePattern again;
    check(again.parsePattern(text) == complete);
    check(again.rows.size() == pattern.rows.size());
    for (std::size_t i = 0; i < pattern.rows.size(); ++i) {
        check(sameFloat(again.rows[i].offset, pattern.rows[i].offset));
        check(again.rows[i].widths.size() == pattern.rows[i].widths.size());
    }

    checkFields(text);
    return 0;
}
