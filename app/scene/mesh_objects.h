// Mesh objects of a scene file: an object of type "mesh" names its file, relative to the
// scene file, and may say the file's up axis:
//
//   { "type": "mesh", "name": "vase", "file": "assets/vase.gltf", "up": "y",
//     "position": [0, 0, 0], "rotation": [0, 0, 30], "scale": [1, 1, 1], "handle": 4 }
//
// The file's node hierarchy places its parts; the object's transform places the whole.
#pragma once

#include <string>
#include <vector>

#include "app/render/view.h"
#include "app/scene/located_json.h"

namespace varnex {

// Keys a mesh object may have.
extern const std::initializer_list<const char*> MESH_OBJECT_KEYS;

// Reads the mesh keys of the object at pointer p ("file", "up") into d and loads the file,
// each file once per scene; a file that cannot be used fails with the scene's line.
void readMeshObject(const LocatedJson& doc, const nlohmann::ordered_json& o, const std::string& p,
                    const std::string& what, ObjectDesc& d);

// The mesh keys of an object for the canonical scene text, its file named as file.
void writeMeshObject(const ObjectDesc& d, const std::string& file, nlohmann::ordered_json& j);

// One line for each mesh of a view that lost triangles on reading (degenerate or not finite).
std::vector<std::string> meshWarnings(const ViewDesc& view);

}  // namespace varnex
