// The string table of library Quiltor.
#include "resources/quiltor/quiltor_ids.h"
#include "resources/resource_parts.h"

namespace quiltor {
namespace {

// Text 1 describes the library to the host.
constexpr StringEntry kStrings[] = {
    {1, "Varnex's Quiltex Map"},
    {IDS_QUILTEX_CLASS_NAME, "Quiltex"},
    {IDS_PARAMETERS, "Parameters"},
    {IDS_SUBMAPS, "Submaps"},
    {IDS_ALL_GAMMA, "General Gamma"},
    {IDS_ALL_HUE, "General Hue"},
    {IDS_ALL_SAT, "General Saturation"},
    {IDS_RND_GAMMA, "Random Gamma"},
    {IDS_RND_HUE, "Random Hue"},
    {IDS_RND_SAT, "Random Saturation"},
    {IDS_OCC_GAMMA, "Occurance Gamma"},
    {IDS_OCC_HUE, "Occurance Hue"},
    {IDS_OCC_SAT, "Occurance Saturation"},
    {IDS_RND_BY, "Randomize by"},
    {IDS_SEED, "Seed"},
    {IDS_BLUR, "Blur"},
    {IDS_FILTERING, "Filtering"},
};

// The lambda captures nothing, so it converts to the plain function pointer a part holds. The last
// null is the dialogs slot; menus and bitmaps fall back to their null defaults. Both Quiltor parts
// must spell the library name alike, since parts are matched by that text.
const varnex::ResourcePartRegistration kPart({"Quiltor", "strings", [] { return std::span<const StringEntry>(kStrings); },
                                              nullptr});

}  // namespace
}  // namespace quiltor
