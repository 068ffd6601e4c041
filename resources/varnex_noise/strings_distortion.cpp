// String entries of the distortion map: its class name, parameter labels and sub-map slot
// names. The entries it shares with the library's other maps carry the same numbers and texts
// as theirs; the "Mapping" title of its mapping rollout is the shared rollouts' entry.
#include "resources/resource_parts.h"
#include "resources/varnex_noise/distortion_ids.h"

namespace varnex {
namespace {

constexpr StringEntry kDistortionStrings[] = {
    {IDS_DISTORTION_PARAMETERS, "Parameters"},
    {IDS_DISTORTION_STRENGTH_LABEL, "Distortion strength"},
    {IDS_DISTORTION_MAP_LABEL, "Distortion map"},
    {IDS_DISTORTION_STRENGTH_MAP_LABEL, "Distortion strength map"},
    {IDS_DISTORTION_USE, "Use distortion"},
    {IDS_DISTORTION_TEXMAP_LABEL, "Map1"},
    {IDS_DISTORTION_CLASS_NAME, "VarnexMapping"},
};

const ResourcePartRegistration kDistortionStringsPart(
    {"VarnexNoise", "distortion strings", [] { return std::span<const StringEntry>(kDistortionStrings); }, nullptr});

}  // namespace
}  // namespace varnex
