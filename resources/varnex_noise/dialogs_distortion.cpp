// Dialog template of the distortion map's main rollout (106): the re-mapped texture map's
// button on top, then the distortion group. Coordinates are dialog units: x, y, width, height.
#include "resources/resource_parts.h"
#include "resources/varnex_noise/distortion_ids.h"

namespace varnex {
namespace {

using K = ControlKind;

DialogTemplate makeMainDialog() {
    DialogTemplate d{IDD_DISTORTION_MAIN, 217, 62, {}};
    auto& c = d.controls;
    c.push_back({IDC_DISTORTION_TEXMAP, K::MapButton, "None", 8, 4, 201, 12});

    c.push_back({-1, K::Group, "Distortion", 4, 20, 209, 38});
    c.push_back({-1, K::Static, "Use distortion:", 8, 32, 50, 8});
    c.push_back({IDC_DISTORTION_USE_DISTORTION, K::CheckBox, "", 60, 32, 10, 8});
    c.push_back({IDC_DISTORTION_MAP, K::MapButton, "None", 76, 31, 130, 10});
    c.push_back({-1, K::Static, "Strength:", 8, 45, 32, 8});
    c.push_back({IDC_DISTORTION_STR_EDIT, K::Edit, "", 42, 44, 30, 10});
    c.push_back({IDC_DISTORTION_STR_SPIN, K::Spinner, "", 72, 44, 7, 10});
    c.push_back({IDC_DISTORTION_STRENGTH_MAP, K::MapButton, "None", 84, 44, 122, 10});
    return d;
}

std::span<const DialogTemplate> distortionDialogs() {
    static const DialogTemplate dialogs[] = {makeMainDialog()};
    return dialogs;
}

const ResourcePartRegistration kDistortionDialogsPart({"VarnexNoise", "distortion dialogs", nullptr,
                                                      distortionDialogs});

}  // namespace
}  // namespace varnex
