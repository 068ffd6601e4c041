// Image files in scene files: file names given relative to the scene file, sets of images for
// maps that hold them, and the check that every bitmap texture of a scene can show its file.
#pragma once

#include <string>
#include <vector>

#include "app/scene/located_json.h"
#include "app/scene/scene.h"

namespace varnex {

// A file name of a scene file as the maps see it: relative names are taken from the scene
// file's folder; absolute ones, and every name of a scene given as text without a file,
// stay as they are.
std::string scenePath(const std::string& sceneFile, const std::string& name);

// A set of images named in a scene file, for a map that holds a table of sub-maps (Quiltex):
//
//   "quilt": { "class": "Quiltex", "images": ["images/bricks/", "images/extra.png"], ... }
//
// Each entry is a file or a folder, relative to the scene file; a folder stands for the
// image files in it (by their extensions), in name order. Every file becomes a bitmap texture
// named after it and is appended to the map's first table of texture maps. Files that cannot
// be read are reported by imageErrors, not here.
void readImageSet(const LocatedJson& doc, const nlohmann::ordered_json& list, const std::string& pointer,
                  const std::string& mapName, Texmap* map);

// "PATH: REASON" for every bitmap texture among the scene's maps and their sub-maps whose
// file cannot be shown, each file once, in scene order.
std::vector<std::string> imageErrors(const Scene& scene);

}  // namespace varnex
