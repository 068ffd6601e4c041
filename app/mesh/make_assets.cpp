// varnex_make_assets FOLDER: writes the project's own meshes, each as OBJ and glTF, and the
// rounded box also as FBX (through Assimp's exporter), for the examples and the tests.
#include <cstdio>
#include <filesystem>
#include <string>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "app/mesh/mesh_shapes.h"
#include "app/mesh/mesh_writer.h"

namespace {

using namespace varnex;

bool both(const MeshData& mesh, const std::string& folder, const std::string& name) {
    std::string error;
    if (writeObj(mesh, folder + "/" + name + ".obj", error) && writeGltf(mesh, folder + "/" + name + ".gltf", error))
        return true;
    std::fprintf(stderr, "varnex_make_assets: %s\n", error.c_str());
    return false;
}

// The FBX is the OBJ read and written again by Assimp, the library that reads it back, in
// FBX's text form: the binary files of Assimp 5.2's exporter do not read back.
bool fbx(const std::string& folder, const std::string& name) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(folder + "/" + name + ".obj", 0);
    const std::string out = folder + "/" + name + ".fbx";
    if (scene && Assimp::Exporter().Export(scene, "fbxa", out) == AI_SUCCESS) return true;
    std::fprintf(stderr, "varnex_make_assets: %s: cannot write the FBX file\n", out.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnex_make_assets FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Object units as the scenes use them: the box 60 x 60 x 60 with edges of radius 6, the
    // vase 57 tall, the column 200, eight planks of 120 x 15.
    const bool ok = both(roundedBox(Point3(60.0f, 60.0f, 60.0f), 6.0f, 8), folder, "rounded_box") &&
                    fbx(folder, "rounded_box") &&
                    both(lathe(vaseProfile(), 96), folder, "vase") &&
                    both(lathe(columnProfile(), 96), folder, "column") &&
                    both(plankFloor(8, 120.0f, 15.0f, 3.0f, 0.8f), folder, "plank_floor");
    return ok ? 0 : 1;
}
