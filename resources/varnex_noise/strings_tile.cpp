// String entries of the tile map: class name, parameter labels, sub-animatable and sub-map
// slot names and the entries of its four drop-down lists. The entries it shares with the
// library's other maps carry the same numbers and texts as theirs.
#include "resources/resource_parts.h"
#include "resources/varnex_noise/tile_ids.h"

namespace varnex {
namespace {

// List entries are numbered as first id plus position, so their order here must match the lists'
// order. The four ranges adjoin: the styles end at 5030 + 11 = 5041 and the soften texts begin at
// 5042, so a thirteenth style would take the number of the soften entry "None". Adding an entry
// means moving the later ranges and updating the entry counts in tile_ids.h. "Map1" (73) and "Map
// 1" (1053) are different entries: the first names a map of the map-parameter rollout, the second
// the map of colour 1.
constexpr StringEntry kTileStrings[] = {
    {IDS_TILE_PARAMETERS, "Parameters"},
    {IDS_TILE_COORDINATES, "Coordinates"},
    {IDS_TILE_OUTPUT, "Output"},
    {IDS_TILE_DISTORTION_STRENGTH, "Distortion strength"},
    {IDS_TILE_DISTORTION_MAP, "Distortion map"},
    {IDS_TILE_DISTORTION_STRENGTH_MAP, "Distortion strength map"},
    {IDS_TILE_USE_DISTORTION, "Use distortion"},
    {IDS_TILE_CLASS_NAME, "VarnexTile"},
    {IDS_TILE_MAP_PARAMETERS, "Map parameters"},
    {IDS_TILE_BMAP1, "Map1"},
    {IDS_TILE_BMAP2, "Map2"},
    {IDS_TILE_BMAP1_ON, "MapOn1"},
    {IDS_TILE_BMAP2_ON, "MapOn2"},
    {IDS_TILE_COLOR1, "Color 1"},
    {IDS_TILE_COLOR2, "Color 2"},
    {IDS_TILE_MAP1, "Map 1"},
    {IDS_TILE_MAP2, "Map 2"},
    {IDS_TILE_MAP1_ENABLE, "Map 1 Enable"},
    {IDS_TILE_MAP2_ENABLE, "Map 2 Enable"},
    {IDS_TILE_COLOR3, "Color 3"},
    {IDS_TILE_MAP3, "Map 3"},
    {IDS_TILE_MAP3_ENABLE, "Map 3 Enable"},

    {IDS_TILE_LOCK_EDGE, "Lock edge"},
    {IDS_TILE_STYLE, "Tile style"},
    {IDS_TILE_SIZE, "Tile size"},
    {IDS_TILE_WIDTH, "Tile width"},
    {IDS_TILE_HEIGHT, "Tile height"},
    {IDS_TILE_EDGE_WIDTH, "Tile edge width"},
    {IDS_TILE_EDGE_HEIGHT, "Tile edge height"},
    {IDS_TILE_SOFTEN, "Tile soften"},
    {IDS_TILE_SOFTEN_RADIUS, "Tile soften radius"},
    {IDS_TILE_ROUND, "Tile round"},
    {IDS_TILE_ROUND_RADIUS, "Tile round radius"},
    {IDS_TILE_MAP_UV, "Map UV"},
    {IDS_TILE_ROT_UV, "Rot UV"},
    {IDS_TILE_AUTO_SCALING, "Auto scaling"},
    {IDS_TILE_UV_CHANNEL, "Tile mapping channel"},
    {IDS_TILE_RAND_X, "Random offset X"},
    {IDS_TILE_RAND_Y, "Random offset Y"},
    {IDS_TILE_RAND_SX, "Random size X"},
    {IDS_TILE_RAND_SY, "Random size Y"},
    {IDS_TILE_LOCK_SIZE, "Lock random size"},
    {IDS_TILE_RAND_ROT, "Random rotation"},
    {IDS_TILE_FLIP_X, "Random flip x-axis"},
    {IDS_TILE_FLIP_Y, "Random flip y-axis"},
    {IDS_TILE_RAND_Z, "Randomize Quiltex and VarnexGradient"},
    {IDS_TILE_CENTER, "Enable center mapping"},
    {IDS_TILE_CENTER_CHANNEL, "Center mapping channel"},
    {IDS_TILE_PATTERN, "Custom bond pattern"},

    {IDS_TILE_STYLE_FIRST + 0, "Custom (See the text field below)"},
    {IDS_TILE_STYLE_FIRST + 1, "Herringbone"},
    {IDS_TILE_STYLE_FIRST + 2, "Stack Bond"},
    {IDS_TILE_STYLE_FIRST + 3, "Stretcher Bond"},
    {IDS_TILE_STYLE_FIRST + 4, "Flemish Stretcher Bond"},
    {IDS_TILE_STYLE_FIRST + 5, "Common Bond"},
    {IDS_TILE_STYLE_FIRST + 6, "Flemish Bond"},
    {IDS_TILE_STYLE_FIRST + 7, "Monk Bond"},
    {IDS_TILE_STYLE_FIRST + 8, "Flemish Garden Wall Bond"},
    {IDS_TILE_STYLE_FIRST + 9, "English Bond"},
    {IDS_TILE_STYLE_FIRST + 10, "English Cross Bond"},
    {IDS_TILE_STYLE_FIRST + 11, "Double English Cross Bond"},

    {IDS_TILE_SOFTEN_FIRST + 0, "None"},
    {IDS_TILE_SOFTEN_FIRST + 1, "Linear"},
    {IDS_TILE_SOFTEN_FIRST + 2, "Round"},
    {IDS_TILE_SOFTEN_FIRST + 3, "Smooth"},

    {IDS_TILE_ROT_FIRST + 0, "None"},
    {IDS_TILE_ROT_FIRST + 1, "180 Degrees"},
    {IDS_TILE_ROT_FIRST + 2, "90 Degrees"},
    {IDS_TILE_ROT_FIRST + 3, "Random\u00b0"},

    {IDS_TILE_AUTO_FIRST + 0, "No auto scale"},
    {IDS_TILE_AUTO_FIRST + 1, "UV"},
    {IDS_TILE_AUTO_FIRST + 2, "UV Fit"},
    {IDS_TILE_AUTO_FIRST + 3, "UV Fit Keep aspect"},
    {IDS_TILE_AUTO_FIRST + 4, "UV Normalized"},
    {IDS_TILE_AUTO_FIRST + 5, "UV Normalized Keep aspect"},
};

// The constructor runs during static initialization, whose order across source files is not fixed.
// The table is constexpr and therefore ready before any such constructor, and its static storage
// keeps the span valid for the whole run. Number 4, "Parameters", is also registered by the
// library and distortion parts under the same "VarnexNoise" name, so a shared text has to be
// changed in all of them together; otherwise one number would stand for two texts. The null last
// field means that this part brings no dialogs.
const ResourcePartRegistration kTileStringsPart({"VarnexNoise", "tile strings",
                                                [] { return std::span<const StringEntry>(kTileStrings); }, nullptr});

}  // namespace
}  // namespace varnex
