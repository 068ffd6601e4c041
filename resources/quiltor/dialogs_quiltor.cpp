// Dialog 101, the Quiltex rollout (217 x 196 dialog units), and bitmap 103, the banner at its
// foot: a strip of patches in the hues a quilt of shifted photos takes, drawn on first use.
#include <cmath>

#include "resources/quiltor/quiltor_ids.h"
#include "resources/resource_parts.h"

namespace quiltor {
namespace {

using K = ControlKind;

// Spinner pairs: the edit box and its arrows, 28 + 7 units wide.
#define QUILTEX_SPINNER(edit, spin, x, y) {edit, K::Edit, "", x, y, 28, 10}, {spin, K::Spinner, "", (x) + 29, y, 7, 10}

// The template is a function-local static because its control list is built at run time: the first
// call builds it, later calls return the same array, and the span stays valid after the return.
// Controls with id -1 are frames and labels. The banner control's text "103" is the number of the
// bitmap it shows, so it has to change together with IDB_BANNER.
std::span<const DialogTemplate> dialogs() {
    static const DialogTemplate kDialogs[] = {
        {IDD_QUILTEX, 217, 196, {
            {-1, K::Group, "Bitmaps", 4, 2, 209, 58},
            {IDC_OPEN_FILES, K::Button, "Open files", 10, 13, 60, 14},
            {IDC_RELOAD_FILES, K::Button, "Reload files", 74, 13, 60, 14},
            {-1, K::Group, "Filtering", 10, 30, 134, 26},
            {IDC_FILTER_PYRAMIDAL, K::RadioButton, "Pyramidal", 16, 41, 42, 10},
            {IDC_FILTER_SUMMED_AREA, K::RadioButton, "Summed Area", 60, 41, 52, 10},
            {IDC_FILTER_NONE, K::RadioButton, "None", 114, 41, 28, 10},
            {-1, K::Static, "Blur", 150, 42, 16, 8},
            QUILTEX_SPINNER(IDC_BLUR_EDIT, IDC_BLUR_SPIN, 168, 41),

            {-1, K::Group, "Randomize by", 4, 62, 209, 30},
            {IDC_RND_BY_MATERIAL, K::RadioButton, "Material ID", 10, 75, 50, 10},
            {IDC_RND_BY_OBJECT, K::RadioButton, "Object", 62, 75, 36, 10},
            {IDC_RND_BY_TILE, K::RadioButton, "VarnexTile", 100, 75, 46, 10},
            {-1, K::Static, "Seed", 150, 76, 16, 8},
            QUILTEX_SPINNER(IDC_SEED_EDIT, IDC_SEED_SPIN, 168, 75),

            {-1, K::Group, "Color Adjustment", 4, 96, 209, 54},
            {-1, K::Static, "Gamma", 72, 106, 36, 8},
            {-1, K::Static, "Hue (\xC2\xB0)", 118, 106, 36, 8},
            {-1, K::Static, "Saturation (%)", 162, 106, 48, 8},
            {-1, K::Static, "Overall", 10, 118, 58, 8},
            QUILTEX_SPINNER(IDC_ALL_GAMMA_EDIT, IDC_ALL_GAMMA_SPIN, 72, 117),
            QUILTEX_SPINNER(IDC_ALL_HUE_EDIT, IDC_ALL_HUE_SPIN, 118, 117),
            QUILTEX_SPINNER(IDC_ALL_SAT_EDIT, IDC_ALL_SAT_SPIN, 164, 117),
            {-1, K::Static, "Random (+/-)", 10, 129, 58, 8},
            QUILTEX_SPINNER(IDC_RND_GAMMA_EDIT, IDC_RND_GAMMA_SPIN, 72, 128),
            QUILTEX_SPINNER(IDC_RND_HUE_EDIT, IDC_RND_HUE_SPIN, 118, 128),
            QUILTEX_SPINNER(IDC_RND_SAT_EDIT, IDC_RND_SAT_SPIN, 164, 128),
            {-1, K::Static, "Distribution (%)", 10, 140, 58, 8},
            QUILTEX_SPINNER(IDC_OCC_GAMMA_EDIT, IDC_OCC_GAMMA_SPIN, 72, 139),
            QUILTEX_SPINNER(IDC_OCC_HUE_EDIT, IDC_OCC_HUE_SPIN, 118, 139),
            QUILTEX_SPINNER(IDC_OCC_SAT_EDIT, IDC_OCC_SAT_SPIN, 164, 139),

            {-1, K::Static, "Quiltex Version", 140, 151, 52, 8},
            {-1, K::Static, "1.02", 194, 151, 17, 8},
            {IDC_BANNER, K::Picture, "103", 2, 159, 213, 36},
        }},
    };
    return kDialogs;
}

#undef QUILTEX_SPINNER

// The banner: 320 x 54 pixels of 18-pixel patches, each a hue of its own walked along the
// strip, with light seams between them.
std::span<const BitmapResource> bitmaps() {
    // The lambda runs once, on the first call, and its result is kept for all later ones.
    static const BitmapResource kBanner = [] {
        BitmapResource b{IDB_BANNER, 320, 54, {}};
        // The loop below assigns by index and never appends, so all 320 * 54 = 17280 pixels must
        // exist first.
        b.pixels.resize(static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                // Patch column 0 to 17 and patch row 0 to 2. As 320 is no multiple of 18, the last
                // column starts at x = 306 and is 14 pixels wide.
                const int px = x / 18, py = y / 18;
                // The first pixel column and row of each patch are seam, which leaves 17 x 17
                // coloured pixels in a full patch and no seam along the right and bottom edges.
                const bool seam = x % 18 == 0 || y % 18 == 0;
                // The fraction of the walk is the hue, scaled to six sectors: patch (3, 1) gives
                // 0.411 + 0.31 = 0.721, so h is about 4.33, sector 4, and f is about 0.33.
                const float h = std::fmod(px * 0.137f + py * 0.31f, 1.0f) * 6.0f;
                const float f = h - std::floor(h);
                // HSV to RGB with fixed value and saturation: p is the low channel, q falls from v
                // to p as f grows, and t rises from p to v.
                const float v = 0.85f, s = 0.55f, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
                const float rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
                // The remainder keeps the index within the six rows even if h should reach 6.
                const float* c = rgb[static_cast<int>(h) % 6];
                b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)] =
                    seam ? AColor(0.95f, 0.93f, 0.88f, 1.0f) : AColor(c[0], c[1], c[2], 1.0f);
            }
        return b;
    }();
    // A span over the single static object, valid after the return.
    return {&kBanner, 1};
}

// Only function pointers are stored at static initialisation, so neither the dialog nor the banner
// is built yet. The null slots are strings, which a separate part of the same library supplies,
// and menus.
const varnex::ResourcePartRegistration kPart({"Quiltor", "dialogs", nullptr, dialogs, nullptr, bitmaps});

}  // namespace
}  // namespace quiltor
