// String entries of library VarnexNoise that belong to no single map: the library's
// description and the sub-animatable names the maps share. The mapping and curve rollouts
// register their own part (resources_common.cpp).
#include "resources/resource_parts.h"
#include "resources/varnex_noise/noise_ids.h"

namespace varnex {
namespace {

constexpr StringEntry kLibraryStrings[] = {
    {IDS_LIB_DESCRIPTION, "Varnex's Noise Map"},
    {IDS_CATEGORY_3D, "3D maps"},
    {IDS_PARAMETERS, "Parameters"},
    {IDS_COORDINATES, "Coordinates"},
    {IDS_OUTPUT, "Output"},
    {IDS_CURVE_PARAM, "Curve param"},
    {IDS_MAP_PARAMETERS, "Map parameters"},
};

const ResourcePartRegistration kLibraryPart({"VarnexNoise", "library",
                                            [] { return std::span<const StringEntry>(kLibraryStrings); }, nullptr});

}  // namespace
}  // namespace varnex
