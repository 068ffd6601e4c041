/*
 * Reads a mesh file through Assimp and flattens its node tree into one MeshData in Z-up object
 * space. readMesh checks the file and its size before loading, then counts triangles and UV sets
 * before building, so that too large a mesh is refused early. MeshBuilder walks the nodes and
 * appends transformed vertices and usable triangles; its output must have its channels sized
 * beforehand. Normals are repaired next and tangents computed last, because each step uses the
 * results of the one before. Failures found on the way are thrown as MeshError.
 */
#include "app/mesh/mesh_file.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace varnex {

namespace {

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Also used alone for UVs, which must not be turned with the up axis.
Point3 point(const aiVector3D& v) { return Point3(v.x, v.y, v.z); }

// Y up to Z up: a quarter turn about X, (x, y, z) -> (x, -z, y).
Point3 zUp(const Point3& p, UpAxis up) { return up == UpAxis::Y ? Point3(p.x, -p.z, p.y) : p; }

// Holds references only, so the scene, the options and the output must outlive it.
class MeshBuilder {
public:
    MeshBuilder(const aiScene& scene, const MeshReadOptions& options, MeshData& out)
        : scene_(scene), options_(options), out_(out) {
        // Assimp puts a material of its own first for faces that name none (OBJ); when no face
        // uses it, the file's materials keep their own numbers from 0.
        bool defaultUsed = false;
        for (unsigned i = 0; i < scene.mNumMeshes; ++i) defaultUsed = defaultUsed || scene.mMeshes[i]->mMaterialIndex == 0;
        if (scene.mNumMaterials > 0 && !defaultUsed &&
            scene.mMaterials[0]->GetName() == aiString(AI_DEFAULT_MATERIAL_NAME))
            firstMaterial_ = 1;
    }

    // Depth first, with the parent's matrix on the left since Assimp transforms column vectors. A
    // mesh named by two nodes is added twice, each time with that node's transform.
    void node(const aiNode& n, const aiMatrix4x4& parent) {
        const aiMatrix4x4 m = parent * n.mTransformation;
        for (unsigned i = 0; i < n.mNumMeshes; ++i) mesh(*scene_.mMeshes[n.mMeshes[i]], m);
        for (unsigned i = 0; i < n.mNumChildren; ++i) node(*n.mChildren[i], m);
    }

private:
    void mesh(const aiMesh& mesh, const aiMatrix4x4& m) {
        if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) return;
        aiMatrix3x3 nm(m);
        // A negative determinant, as from a scale of (-1, 1, 1), turns triangles inside out. The
        // turn to Z up is a pure rotation and does not affect this.
        const bool mirrored = nm.Determinant() < 0.0f;
        // Normals need the inverse transpose to stay perpendicular under uneven scaling: with a
        // scale of (2, 1, 1), the normal direction (1, 1, 0) becomes (0.5, 1, 0).
        nm.Inverse().Transpose();
        // Face indices count from 0 within each Assimp mesh; with 100 vertices already present,
        // index 3 becomes 103.
        const int base = static_cast<int>(out_.positions.size());
        for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
            out_.positions.push_back(zUp(point(m * mesh.mVertices[i]), options_.up));
            Point3 n;
            if (mesh.mNormals) n = Normalize(zUp(point(nm * mesh.mNormals[i]), options_.up));
            out_.normals.push_back(n);
            // Every channel gets an entry for every vertex, zero where this mesh lacks the UV set,
            // so that one index serves positions, normals and channels alike.
            for (int c = 0; c < out_.numChannels(); ++c)
                out_.channels[c].push_back(mesh.HasTextureCoords(c) ? point(mesh.mTextureCoords[c][i]) : Point3());
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue;
            MeshTriangle t;
            t.mtlNum = static_cast<int>(mesh.mMaterialIndex) - firstMaterial_;
            // For a mirrored mesh the corners are taken as 2, 1, 0, which keeps the front
            // counter-clockwise.
            for (int k = 0; k < 3; ++k) t.v[k] = base + static_cast<int>(face.mIndices[mirrored ? 2 - k : k]);
            // Only the triangle is left out; its vertices stay, so the indices of later triangles
            // remain valid.
            if (usable(t)) out_.triangles.push_back(t);
            else ++out_.skippedTriangles;
        }
    }

    // A triangle with finite positions and UVs and a nonzero area.
    bool usable(const MeshTriangle& t) const {
        for (int k = 0; k < 3; ++k) {
            if (!finite(out_.positions[t.v[k]])) return false;
            for (const auto& ch : out_.channels)
                if (!finite(ch[t.v[k]])) return false;
        }
        const Point3 n = faceNormal(out_, t);
        return finite(n) && n.LengthSquared() > 0.0f;
    }

    const aiScene& scene_;
    const MeshReadOptions& options_;
    MeshData& out_;
    int firstMaterial_ = 0;
};

// Vertex normals that the file left out or that are not usable: the angle-weighted mean of
// the normals of the faces around the vertex.
void repairNormals(MeshData& mesh) {
    // Stays empty until the first unusable normal turns up, so a mesh with good normals needs no
    // extra memory.
    std::vector<Point3> sum;
    for (const MeshTriangle& t : mesh.triangles) {
        // Unit length makes each face count equally, whatever its area.
        const Point3 fn = Normalize(faceNormal(mesh, t));
        for (int k = 0; k < 3; ++k) {
            Point3& n = mesh.normals[t.v[k]];
            // Tells unit normals, with squared length 1, from missing ones, with 0. The normals
            // are not changed until the last loop, so the order of the triangles does not matter.
            if (finite(n) && n.LengthSquared() > 0.5f) continue;
            if (sum.empty()) sum.resize(mesh.numVertices());
            sum[t.v[k]] += fn;
        }
    }
    if (sum.empty()) return;
    for (size_t i = 0; i < sum.size(); ++i)
        if (sum[i].LengthSquared() > 0.0f) mesh.normals[i] = Normalize(sum[i]);
}

}  // namespace

std::shared_ptr<const MeshData> readMesh(const std::string& path, const MeshReadOptions& options) {
    namespace fs = std::filesystem;
    // With an error code the file queries do not throw filesystem errors; a failed query makes the
    // tests below refuse the file with a MeshError.
    std::error_code ec;
    if (!fs::exists(path, ec)) throw MeshError(path + ": the mesh file does not exist");
    if (!fs::is_regular_file(path, ec)) throw MeshError(path + ": not a mesh file (a folder or a device)");
    const uintmax_t bytes = fs::file_size(path, ec);
    if (bytes == 0) throw MeshError(path + ": the mesh file is empty");
    if (bytes > options.maxFileBytes)
        throw MeshError(path + ": " + std::to_string(bytes >> 20) + " MB, more than the " +
                        std::to_string(options.maxFileBytes >> 20) + " MB a mesh file may have");

    // Owns the scene that ReadFile returns, so it must live until MeshBuilder has copied
    // everything out.
    Assimp::Importer importer;
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, options.smoothingAngle);
    // Points and lines are dropped: only triangles are surfaces.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                                       aiProcess_GenSmoothNormals | aiProcess_SortByPType |
                                                       aiProcess_ValidateDataStructure);
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
        const std::string why = importer.GetErrorString();
        const std::string ext = std::filesystem::path(path).extension().string();
        // The extension is one Assimp knows, yet no reader accepted the content, so the message
        // blames the file rather than the format. substr(1) drops the dot: ".obj" gives "obj".
        if (!ext.empty() && importer.IsExtensionSupported(ext) && why.find("No suitable reader") != std::string::npos)
            throw MeshError(path + ": not a readable " + ext.substr(1) + " file (damaged or cut short)");
        throw MeshError(path + ": cannot read the mesh" + (why.empty() ? std::string() : ": " + why));
    }

    size_t triangles = 0;
    unsigned channels = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh& m = *scene->mMeshes[i];
        if (m.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) triangles += m.mNumFaces;
        // The mesh with the most UV sets decides, up to MAX_MESH_CHANNELS: meshes with 1 and 3
        // sets give three channels.
        channels = std::max(channels, std::min(m.GetNumUVChannels(), static_cast<unsigned>(MAX_MESH_CHANNELS)));
    }
    if (triangles > options.maxTriangles)
        throw MeshError(path + ": " + std::to_string(triangles) + " triangles, more than the " +
                        std::to_string(options.maxTriangles) + " a mesh may have");

    auto mesh = std::make_shared<MeshData>();
    mesh->channels.resize(channels);
    MeshBuilder(*scene, options, *mesh).node(*scene->mRootNode, aiMatrix4x4());
    // Tells a file whose triangles were all rejected from one that had none.
    if (mesh->triangles.empty()) {
        if (mesh->skippedTriangles > 0)
            throw MeshError(path + ": all " + std::to_string(mesh->skippedTriangles) +
                            " triangles are degenerate or not finite");
        throw MeshError(path + ": the file has no triangles");
    }
    // Must come before computeTangents, which makes each tangent orthogonal to its vertex normal.
    repairNormals(*mesh);
    computeTangents(*mesh);
    return mesh;
}

}  // namespace varnex
