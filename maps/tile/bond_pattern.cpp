#include "maps/tile/bond_pattern.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace varnex {

const char* const bondStyleNames[kBondStyleCount] = {
    "Custom (See the text field below)",
    "Herringbone",
    "Stack Bond",
    "Stretcher Bond",
    "Flemish Stretcher Bond",
    "Common Bond",
    "Flemish Bond",
    "Monk Bond",
    "Flemish Garden Wall Bond",
    "English Bond",
    "English Cross Bond",
    "Double English Cross Bond",
};

// Parsed with the same reader as the user's text, so their spacing carries no meaning.
const char* const bondPresets[kBondPresetCount] = {
    "0, 1, 1",
    "0, 1, 1 / 0.5, 1, 1",
    ".25, 1, 1, .5 / -.5, 1, 1 / -.5, 1, 1 / -.5, 1, 1 / -.5, 1, 1",
    ".25, 1, .5 / -.5, 1, 1 / -.5, 1, 1 / -.5, 1, 1 / -.5, 1, 1",
    "0, 1, 1, .5 / .75, 1, 1, .5",
    "0, 1, 1, 1, .5 / 1.25, 1, 1, 1, .5",
    "0, 1, 1, 1, 1, .5 / 1.75, 1, 1, 1, 1, .5",
    ".25, 1, .5 / 0, 1, 1",
    "0,1,1 / -.25,1,.5 / -.25,1,1 / -.25,1,.5",
    "0,1,.5 / -.25,1,.5 / -.25,1,1 / -.25,1,1",
};

namespace {

// The white space a stream skips before a number in the classic locale.
bool isStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Takes the next maximal run of characters without `delim` from the front of `rest`.
// Runs of delimiters count as one and leading or trailing ones vanish, so a piece is never
// empty; the empty view means the text is used up.
std::string_view nextPiece(std::string_view& rest, char delim) {
    std::size_t begin = 0;
    while (begin < rest.size() && rest[begin] == delim) ++begin;
    std::size_t end = begin;
    while (end < rest.size() && rest[end] != delim) ++end;
    const std::string_view piece = rest.substr(begin, end - begin);
    rest.remove_prefix(end);
    return piece;
}

}  // namespace

float readPatternField(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && isStreamSpace(field[i])) ++i;
    const std::size_t signAt = i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    const std::size_t mantissaAt = i;
    // Decimal position of the leading non-zero digit, needed only to tell an overflow from an
    // underflow when the value leaves the double range.
    long magnitude = 0;
    bool nonZeroSeen = false;
    bool digitSeen = false;
    while (i < field.size() && isDigit(field[i])) {
        digitSeen = true;
        nonZeroSeen = nonZeroSeen || field[i] != '0';
        if (nonZeroSeen) ++magnitude;
        ++i;
    }
    if (i < field.size() && field[i] == '.') {
        ++i;
        while (i < field.size() && isDigit(field[i])) {
            digitSeen = true;
            if (!nonZeroSeen) {
                if (field[i] != '0')
                    nonZeroSeen = true;
                else
                    --magnitude;
            }
            ++i;
        }
    }
    if (!digitSeen) return 0.0f;
    // A stream takes the exponent mark after any mantissa digit; a mark without exponent
    // digits leaves an incomplete number, which is a failed read.
    if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
            expNegative = field[i] == '-';
            ++i;
        }
        long exponent = 0;
        bool expDigit = false;
        while (i < field.size() && isDigit(field[i])) {
            expDigit = true;
            if (exponent < 100000) exponent = exponent * 10 + (field[i] - '0');
            ++i;
        }
        if (!expDigit) return 0.0f;
        magnitude += expNegative ? -exponent : exponent;
    }
    // from_chars takes a minus but no plus sign.
    const char* first = field.data() + (negative ? signAt : mantissaAt);
    const char* last = field.data() + i;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec == std::errc::result_out_of_range) {
        if (!nonZeroSeen || magnitude <= 0) return negative ? -0.0f : 0.0f;
        return negative ? -std::numeric_limits<float>::infinity()
                        : std::numeric_limits<float>::infinity();
    }
    if (r.ec != std::errc()) return 0.0f;
    return static_cast<float>(value);
}

bool TilePattern::parsePattern(std::string_view text) {
    rows.clear();
    heights.clear();
    bool complete = true;
    std::string_view rest = text;
    for (std::string_view piece = nextPiece(rest, '/'); !piece.empty(); piece = nextPiece(rest, '/')) {
        std::string_view fields = piece;
        const std::string_view offsetField = nextPiece(fields, ',');
        const std::string_view heightField = nextPiece(fields, ',');
        const std::string_view firstWidth = nextPiece(fields, ',');
        if (firstWidth.empty()) {
            complete = false;
            break;
        }
        TilePatternRow row;
        row.offset = readPatternField(offsetField);
        row.widths.push_back(readPatternField(firstWidth));
        for (std::string_view w = nextPiece(fields, ','); !w.empty(); w = nextPiece(fields, ','))
            row.widths.push_back(readPatternField(w));
        rows.push_back(std::move(row));
        heights.push_back(readPatternField(heightField));
    }
    computeTotals();
    return complete;
}

bool TilePattern::parsePattern(const char* text) {
    return parsePattern(text != nullptr ? std::string_view(text) : std::string_view());
}

void TilePattern::setPreset(int index) {
    if (index >= 0 && index < kBondPresetCount) parsePattern(bondPresets[index]);
}

void TilePattern::computeTotals() {
    for (TilePatternRow& row : rows) {
        float sum = 0.0f;
        for (float w : row.widths) sum += w;
        row.totalWidth = sum;
    }
    float sum = 0.0f;
    for (float h : heights) sum += h;
    totalHeight = sum;
}

}  // namespace varnex
