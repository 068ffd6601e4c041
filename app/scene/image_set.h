// Image files in scene files: sets of images for maps that hold them, and the check that every
// bitmap texture of a scene can show its file. (File names themselves: file_names.h.)
#pragma once

#include <string>
#include <vector>

#include "app/scene/file_names.h"
#include "app/scene/located_json.h"
#include "app/scene/scene.h"
#include "host/bitmap_texture.h"

namespace varnex {

// The most images a set of a scene file holds, its folders' files counted one by one: about
// what the map's own file dialog returns at most (260,000 characters of names, some 10,000
// names as a camera gives them), and far more than a render could keep in memory at once.
// A folder is listed only as far as the bound, however many files it holds.
constexpr size_t MAX_SET_IMAGES = 10000;

// A set of images named in a scene file, for a map that holds a table of sub-maps (Quiltex):
//
//   "quilt": { "class": "Quiltex", "images": ["images/bricks/", "images/extra.png"], ... }
//
// Each entry is a file or a folder, relative to the scene file; a folder stands for the
// image files in it (by their extensions), in name order. Every file becomes a bitmap texture
// named after it and is appended to the map's first table of texture maps. Files that cannot
// be read are reported by imageErrors, not here. Returns what the set made, for the writer;
// notes in names how its entries and their files were given.
ImageSet readImageSet(const LocatedJson& doc, const nlohmann::ordered_json& list, const std::string& pointer,
                      const std::string& mapName, Texmap* map, GivenFileNames& names);

// A bitmap texture of a set as readImageSet makes it: named after its file, showing it.
BitmapTex* newSetBitmap(const std::string& file);
// Gives to a bitmap the values a map hands to every bitmap of its set (a Quiltex hands its
// filtering and blur when it is updated, and again once the set is read back), from another.
void takeHandedDown(BitmapTex* to, BitmapTex* from);

// The entries of a set for a scene file written into folder, named as GivenFileNames::written
// names them; folders end in '/'.
nlohmann::ordered_json imageSetJson(const ImageSet& set, const GivenFileNames& names, const std::string& folder);

// "PATH: REASON" for every bitmap texture among the scene's maps and their sub-maps whose
// file cannot be shown, each file once, in scene order.
std::vector<std::string> imageErrors(const Scene& scene);

}  // namespace varnex
