// Bond patterns of the tile map: a stack of rows that repeats without end up and down, each
// row a sequence of tile widths that repeats without end left and right. Patterns come from
// the text a user types ("offset, height, width1, width2, ... / offset, height, ...") or from
// one of the named bond presets. Built at update time; read-only while rendering.
#pragma once

#include <string_view>
#include <vector>

namespace varnex {

struct TilePatternRow {
    // Horizontal shift of the row, in tile widths. A negative offset is multiplied by the
    // row number when the tiles are laid, so the shift grows row by row.
    float offset = 0.0f;
    // Sum of `widths`: the length of one repeat of the row, in tile widths.
    float totalWidth = 0.0f;
    // Widths of the tiles of one repeat, left to right, in tile widths; never empty once parsed.
    std::vector<float> widths;
};

struct TilePattern {
    // Sum of `heights`: the height of one repeat of the stack, in tile heights.
    float totalHeight = 0.0f;
    // Height of each row in tile heights; entry i belongs to rows[i].
    std::vector<float> heights;
    std::vector<TilePatternRow> rows;

    // Replaces the pattern by the rows of `text`. Reading stops at the first row with fewer
    // than three fields; the rows before it stay. True when every row was accepted.
    bool parsePattern(std::string_view text);
    // A null text (no string stored) reads as the empty text.
    bool parsePattern(const char* text);
    // Loads preset `index` (0 to 9); any other index leaves the pattern unchanged.
    void setPreset(int index);
    // Sums every row's widths and the stack's heights in list order, single precision.
    void computeTotals();
};

// Positions of the "Pattern:" list, the values of the map's `style` parameter.
constexpr int kBondStyleCount = 12;
constexpr int kStyleCustom = 0;       // the user's `pattern` text
constexpr int kStyleHerringbone = 1;  // a fixed layout that reads no pattern
constexpr int kFirstPresetStyle = 2;  // style s uses preset s - 2
constexpr int kBondPresetCount = 10;

// List texts of the styles, in list order.
extern const char* const bondStyleNames[kBondStyleCount];
// Pattern texts of the presets; preset i belongs to style i + 2.
extern const char* const bondPresets[kBondPresetCount];

// Default of the map's `pattern` parameter.
inline constexpr const char* kDefaultPatternText = "0,1,1/.5,.5,1";

// Reads one field the way a stream extraction of a double does (leading white space, sign,
// digits, decimal point, exponent, stop at the first character that cannot continue the
// number), converted to float. A field holding no complete number reads 0.
float readPatternField(std::string_view field);

}  // namespace varnex
