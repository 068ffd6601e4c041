// Writing meshes as OBJ (with its material library) and as glTF 2.0 (a .gltf with its .bin),
// Y up as both formats are read; OBJ keeps channel 1, glTF every channel. Used by the generator of the project's
// own assets and by tests; a file and its companion appear complete together or not at all.
#pragma once

#include <string>

#include "app/mesh/mesh_data.h"

namespace varnex {

// path ends in .obj; the material library goes beside it with the extension .mtl. Triangles
// are grouped by material ID, each written as material "mtl<ID>".
bool writeObj(const MeshData& mesh, const std::string& path, std::string& error);
// path ends in .gltf; the buffer goes beside it with the extension .bin. One primitive per
// material ID, which is the index of its material.
bool writeGltf(const MeshData& mesh, const std::string& path, std::string& error);

}  // namespace varnex
