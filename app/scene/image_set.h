// Image files in scene files: file names given relative to the scene file, and the check
// that every bitmap texture of a scene can show its file.
#pragma once

#include <string>
#include <vector>

#include "app/scene/scene.h"

namespace varnex {

// A file name of a scene file as the maps see it: relative names are taken from the scene
// file's folder; absolute ones, and every name of a scene given as text without a file,
// stay as they are.
std::string scenePath(const std::string& sceneFile, const std::string& name);

// "PATH: REASON" for every bitmap texture among the scene's maps and their sub-maps whose
// file cannot be shown, each file once, in scene order.
std::vector<std::string> imageErrors(const Scene& scene);

}  // namespace varnex
