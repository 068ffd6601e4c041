/*
 * Reads and writes the mesh keys of a scene object and shares loaded meshes between objects.
 * readMeshObject checks the keys, resolves the path against the scene's folder and takes the mesh
 * from cachedMesh, whose process-wide table a mutex guards. writeMeshObject gives the keys back,
 * and meshWarnings looks through the finished view for triangles lost on reading.
 */
#include "app/scene/mesh_objects.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "app/mesh/mesh_file.h"

namespace varnex {

const std::initializer_list<const char*> MESH_OBJECT_KEYS = {"type", "name", "handle", "file", "up",
                                                             "position", "rotation", "scale"};

namespace {

// Meshes already read, by path and up axis: a scene that places one file several times, or
// is read again (the tool's scene command, the tests), reads it once. Held weakly so that a
// mesh no scene uses any more is freed.
std::shared_ptr<const MeshData> cachedMesh(const std::string& path, const MeshReadOptions& options) {
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, std::weak_ptr<const MeshData>> cache;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    // The file's modification time is in the key, so an edited file is read anew; 0 stands in when
    // the time cannot be had.
    const std::string key = path + "\n" + std::to_string(ec ? 0 : time.time_since_epoch().count());
    // Held through readMesh too, so one mesh is not read by two threads at once. When readMesh
    // throws, the slot holds no mesh and the next call tries again.
    const std::lock_guard<std::mutex> hold(lock);
    std::weak_ptr<const MeshData>& slot = cache[{key, static_cast<int>(options.up)}];
    if (auto mesh = slot.lock()) return mesh;
    auto mesh = readMesh(path, options);
    slot = mesh;
    return mesh;
}

}  // namespace

void readMeshObject(const LocatedJson& doc, const nlohmann::ordered_json& o, const std::string& p,
                    const std::string& what, ObjectDesc& d) {
    const std::string fp = LocatedJson::child(p, "file");
    if (!o.contains("file")) doc.fail(p, what + " has no \"file\" (the mesh file, relative to the scene)");
    if (!o["file"].is_string() || o["file"].get<std::string>().empty())
        doc.fail(fp, what + " \"file\" is the name of a mesh file, not " + o["file"].dump());
    d.meshFile = o["file"].get<std::string>();
    MeshReadOptions options;
    if (o.contains("up")) {
        const nlohmann::ordered_json& up = o["up"];
        if (!up.is_string() || (up != "y" && up != "z"))
            doc.fail(LocatedJson::child(p, "up"), what + " \"up\": " + up.dump() + " is not one of y, z");
        options.up = up == "z" ? UpAxis::Z : UpAxis::Y;
    }
    d.meshZUp = options.up == UpAxis::Z;
    namespace fs = std::filesystem;
    fs::path path(d.meshFile);
    // "../m/vase.gltf" in "scenes/a.json" becomes "m/vase.gltf" once normalized, so different
    // spellings of one path share a cache entry.
    if (path.is_relative()) path = fs::path(doc.fileName()).parent_path() / path;
    // A whole name stays as given, as a bitmap's does.
    d.meshPath = fs::path(d.meshFile).is_absolute() ? d.meshFile : path.lexically_normal().string();
    try {
        d.mesh = cachedMesh(path.lexically_normal().string(), options);
    } catch (const MeshError& e) {
        // A MeshError knows no scene line; it is turned into a SceneError at the line of the
        // "file" value.
        doc.fail(fp, what + ": " + e.what());
    }
}

void writeMeshObject(const ObjectDesc& d, const std::string& file, nlohmann::ordered_json& j) {
    j["file"] = file;
    if (d.meshZUp) j["up"] = "z";
}

std::vector<std::string> meshWarnings(const ViewDesc& view) {
    std::vector<std::string> lines;
    for (const ObjectDesc& o : view.objects)
        if (o.mesh && o.mesh->skippedTriangles > 0)
            lines.push_back(o.meshFile + ": " + std::to_string(o.mesh->skippedTriangles) +
                            " degenerate or non-finite triangles left out");
    return lines;
}

}  // namespace varnex
