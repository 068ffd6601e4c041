// Overrides of a read scene from the command line, "MAP.PARAM=VALUE", for wedges and
// variants: the parameter named as in the scene file ("wall.size", "wall.Mapping.xyz_angle_z",
// "wall.output.rgbLevel", a parameter of the texture output), the value as JSON or, when it reads as no JSON, as a text
// ("wall.style=Flemish Bond").
#pragma once

#include <string>

#include "app/scene/scene.h"

namespace varnex {

// Throws SceneError "--set ASSIGNMENT: ..." with the scene file's message, and the nearest
// known names for an unknown map or parameter.
void applyOverride(Scene& scene, const std::string& assignment);

}  // namespace varnex
