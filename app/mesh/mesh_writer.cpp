#include "app/mesh/mesh_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/render/atomic_file.h"

namespace varnex {

namespace {

namespace fs = std::filesystem;

// Z up to the files' Y up: (x, y, z) -> (x, z, -y), the inverse of what the reader does.
Point3 yUp(const Point3& p) { return Point3(p.x, p.z, -p.y); }

// Writes a mesh file and the file it names (its material library, its buffer) whole and
// together, or neither (see writeFilesAtomically): every write, the flush to the disk and the
// close of both are checked before either replaces its old file, so that a failure never
// leaves a new file beside an old one it does not match. The files are the tool's own outputs,
// so a write-protected one is replaced as before (keeping its mode).
bool writePair(const std::string& path, const std::string& data, const std::string& companion,
               const std::string& companionData, std::string& error) {
    std::string failed, why;
    if (writeFilesAtomically({{companion, companionData}, {path, data}}, /*force=*/true, failed, why)) return true;
    error = failed + ": cannot write: " + why;
    return false;
}

std::map<int, std::vector<const MeshTriangle*>> byMaterial(const MeshData& mesh) {
    std::map<int, std::vector<const MeshTriangle*>> groups;
    for (const MeshTriangle& t : mesh.triangles) groups[t.mtlNum].push_back(&t);
    return groups;
}

template <class T>
void append(std::string& buf, const T& value) {
    buf.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

bool writeObj(const MeshData& mesh, const std::string& path, std::string& error) {
    const fs::path mtl = fs::path(path).replace_extension(".mtl");
    const bool uv = mesh.numChannels() > 0;
    std::ostringstream o, m;
    o.precision(9);
    o << "# Written by varnex\nmtllib " << mtl.filename().string() << "\n";
    for (const Point3& p : mesh.positions) {
        const Point3 q = yUp(p);
        o << "v " << q.x << ' ' << q.y << ' ' << q.z << "\n";
    }
    if (uv)
        for (const Point3& t : mesh.channels[0]) o << "vt " << t.x << ' ' << t.y << "\n";
    for (const Point3& n : mesh.normals) {
        const Point3 q = yUp(n);
        o << "vn " << q.x << ' ' << q.y << ' ' << q.z << "\n";
    }
    for (const auto& [id, tris] : byMaterial(mesh)) {
        o << "usemtl mtl" << id << "\n";
        m << "newmtl mtl" << id << "\nKd 0.8 0.8 0.8\n";
        for (const MeshTriangle* t : tris) {
            o << 'f';
            for (int k = 0; k < 3; ++k) {
                const int v = t->v[k] + 1;
                if (uv) o << ' ' << v << '/' << v << '/' << v;
                else o << ' ' << v << "//" << v;
            }
            o << "\n";
        }
    }
    return writePair(path, o.str(), mtl.string(), m.str(), error);
}

bool writeGltf(const MeshData& mesh, const std::string& path, std::string& error) {
    using json = nlohmann::ordered_json;
    const fs::path bin = fs::path(path).replace_extension(".bin");
    const size_t nv = mesh.numVertices();

    // Buffer layout: positions, normals, UVs, then the indices of each material.
    std::string buf;
    Point3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (const Point3& p : mesh.positions) {
        const Point3 q = yUp(p);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], q[a]);
            hi[a] = std::max(hi[a], q[a]);
            append(buf, q[a]);
        }
    }
    for (const Point3& n : mesh.normals) {
        const Point3 q = yUp(n);
        for (int a = 0; a < 3; ++a) append(buf, q[a]);
    }
    // Every channel, one after the other; glTF counts V from the top of the image.
    for (const auto& channel : mesh.channels)
        for (const Point3& t : channel) {
            append(buf, t.x);
            append(buf, 1.0f - t.y);
        }

    json views = json::array(), accessors = json::array(), primitives = json::array(), materials = json::array();
    auto view = [&](size_t offset, size_t length, int target) {
        views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}, {"target", target}});
        return views.size() - 1;
    };
    constexpr int ARRAY_BUFFER = 34962, ELEMENT_ARRAY_BUFFER = 34963, FLOAT = 5126, UNSIGNED_INT = 5125;
    accessors.push_back({{"bufferView", view(0, nv * 12, ARRAY_BUFFER)}, {"componentType", FLOAT}, {"count", nv},
                         {"type", "VEC3"}, {"min", {lo.x, lo.y, lo.z}}, {"max", {hi.x, hi.y, hi.z}}});
    accessors.push_back({{"bufferView", view(nv * 12, nv * 12, ARRAY_BUFFER)}, {"componentType", FLOAT},
                         {"count", nv}, {"type", "VEC3"}});
    for (size_t c = 0; c < mesh.channels.size(); ++c)
        accessors.push_back({{"bufferView", view(nv * (24 + 8 * c), nv * 8, ARRAY_BUFFER)}, {"componentType", FLOAT},
                             {"count", nv}, {"type", "VEC2"}});
    const auto groups = byMaterial(mesh);
    const int maxId = groups.empty() ? -1 : groups.rbegin()->first;
    for (int id = 0; id <= maxId; ++id)
        materials.push_back({{"name", "mtl" + std::to_string(id)},
                             {"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0.8, 0.8, 1.0}}, {"metallicFactor", 0.0}}}});
    for (const auto& [id, tris] : groups) {
        const size_t offset = buf.size();
        for (const MeshTriangle* t : tris)
            for (int k = 0; k < 3; ++k) append(buf, static_cast<uint32_t>(t->v[k]));
        json attributes = {{"POSITION", 0}, {"NORMAL", 1}};
        for (size_t c = 0; c < mesh.channels.size(); ++c) attributes["TEXCOORD_" + std::to_string(c)] = 2 + c;
        accessors.push_back({{"bufferView", view(offset, tris.size() * 12, ELEMENT_ARRAY_BUFFER)},
                             {"componentType", UNSIGNED_INT}, {"count", tris.size() * 3}, {"type", "SCALAR"}});
        primitives.push_back({{"attributes", attributes}, {"indices", accessors.size() - 1}, {"material", id}});
    }
    json doc = {{"asset", {{"version", "2.0"}, {"generator", "varnex"}}},
                {"scene", 0},
                {"scenes", {{{"nodes", {0}}}}},
                {"nodes", {{{"mesh", 0}, {"name", fs::path(path).stem().string()}}}},
                {"meshes", {{{"primitives", primitives}}}},
                {"materials", materials},
                {"buffers", {{{"uri", bin.filename().string()}, {"byteLength", buf.size()}}}},
                {"bufferViews", views},
                {"accessors", accessors}};
    return writePair(path, doc.dump(1) + "\n", bin.string(), buf, error);
}

}  // namespace varnex
