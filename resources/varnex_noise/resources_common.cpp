// The mapping rollout (dialog 112) and the curve rollout (dialog 104) that every map of the
// library shows, with their strings; their layouts and texts come with the mapping and curve
// code.
#include "common/resource_ids.h"
#include "resources/resource_parts.h"

namespace varnex {
namespace {

std::span<const DialogTemplate> commonDialogs() {
    static const DialogTemplate dialogs[] = {xyzMappingDialog(), curveDialog()};
    return dialogs;
}

const ResourcePartRegistration kCommonPart({"VarnexNoise", "common",
                                            [] { return std::span<const StringEntry>(kCommonStrings); },
                                            commonDialogs});

}  // namespace
}  // namespace varnex
