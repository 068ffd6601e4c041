#include "app/mesh/mesh_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>

#include "app/mesh/mesh_limits.h"
#include "app/render/input_file.h"
#include "app/render/thread_stack.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEX_HAS_ASAN 1
#endif
#endif
#ifndef VARNEX_HAS_ASAN
#define VARNEX_HAS_ASAN 0
#endif

// Debian's Assimp is built with its internal checks on, and a failed one aborts the process
// (a damaged PLY trips one in the triangulation step). Defined here, the handler takes the
// place of the library's: the check becomes an exception, which ends the read with an error
// naming the file.
namespace Assimp {
void aiAssertViolation(const char* expression, const char* file, int line) {
    throw std::runtime_error(std::string("an internal check of the reader failed (") + expression + ", " + file + ":" +
                             std::to_string(line) + ")");
}
}  // namespace Assimp

namespace varnex {

namespace {

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Also used alone for UVs, which must not be turned with the up axis.
Point3 point(const aiVector3D& v) { return Point3(v.x, v.y, v.z); }

// Y up to Z up: a quarter turn about X, (x, y, z) -> (x, -z, y).
Point3 zUp(const Point3& p, UpAxis up) { return up == UpAxis::Y ? Point3(p.x, -p.z, p.y) : p; }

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

    // The meshes of the hierarchy under root, in the order of a depth-first walk (a node's
    // own meshes, then its children's in order); walked with a stack of its own, so that a
    // deep hierarchy takes no depth of the call stack.
    void nodes(const aiNode& root) {
        std::vector<std::pair<const aiNode*, aiMatrix4x4>> todo{{&root, root.mTransformation}};
        while (!todo.empty()) {
            const auto [n, m] = todo.back();
            todo.pop_back();
            for (unsigned i = 0; i < n->mNumMeshes; ++i) mesh(*scene_.mMeshes[n->mMeshes[i]], m);
            for (unsigned i = n->mNumChildren; i-- > 0;) todo.emplace_back(n->mChildren[i], m * n->mChildren[i]->mTransformation);
        }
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


// ---------------------------------------------------------------------------------------
// The files Assimp opens: the mesh file and every file it names (an OBJ's material library,
// a glTF's buffers) are opened only as regular files of bounded size; what is refused is
// kept to be reported, since the readers themselves go on without a missing material.

class InputStream : public Assimp::IOStream {
public:
    InputStream(std::FILE* f, size_t size) : f_(f), size_(size) {}
    ~InputStream() override { std::fclose(f_); }
    size_t Read(void* buffer, size_t size, size_t count) override { return std::fread(buffer, size, count, f_); }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        return std::fseek(f_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }
    size_t Tell() const override { return static_cast<size_t>(std::ftell(f_)); }
    size_t FileSize() const override { return size_; }
    void Flush() override {}

private:
    std::FILE* f_;
    size_t size_;
};

class InputFiles : public Assimp::IOSystem {
public:
    explicit InputFiles(uintmax_t maxBytes) : maxBytes_(maxBytes) {}

    // A name that is there (even as a FIFO or a device) exists, so that the reader asks to
    // open it and the refusal is told.
    bool Exists(const char* file) const override { return ::access(file, F_OK) == 0; }
    char getOsSeparator() const override { return '/'; }

    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
        uintmax_t size = 0;
        std::string why;
        const int fd = openInputFile(file, maxBytes_, size, why);
        if (fd < 0) {
            if (refused_.empty() && why != openProblem(ENOENT)) refused_ = std::string(file) + ": " + why;
            return nullptr;
        }
        std::FILE* f = ::fdopen(fd, "rb");
        if (!f) {
            ::close(fd);
            return nullptr;
        }
        return new InputStream(f, static_cast<size_t>(size));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

    // The first file that was refused and why, "" when none was.
    const std::string& refused() const { return refused_; }

private:
    uintmax_t maxBytes_;
    std::string refused_;
};

// ---------------------------------------------------------------------------------------
// Checks of what a file declares, made before Assimp reads it: Assimp sizes its memory by
// the counts a header gives and walks a node hierarchy by recursion.

// The least bytes one value of a PLY property type takes in a binary file; 0 for no type.
int plyTypeBytes(const std::string& t) {
    if (t == "char" || t == "uchar" || t == "int8" || t == "uint8") return 1;
    if (t == "short" || t == "ushort" || t == "int16" || t == "uint16") return 2;
    if (t == "int" || t == "uint" || t == "int32" || t == "uint32" || t == "float" || t == "float32") return 4;
    if (t == "double" || t == "float64") return 8;
    return 0;
}

// A PLY file is checked whole before Assimp's reader sees it, which trusts what it reads (a
// damaged header or a list longer than the file crashed it, a header without end_header kept
// it looking for ever, counts beyond the file took gigabytes): a header of the lines the
// format has, each property of a known type, and declared counts that the rest of the file
// can hold; in a binary file every list's length is followed through to the file's end.
void checkPly(const std::string& path, std::FILE* f, const std::string& head, uintmax_t fileBytes) {
    auto refuse = [&](const std::string& why) { throw MeshError(path + ": not a readable PLY file: " + why); };
    const size_t end = head.find("end_header");
    if (end == std::string::npos) refuse("no end_header in its first " + byteText(head.size()));
    const size_t bodyStart = head.find('\n', end);
    if (bodyStart == std::string::npos) refuse("nothing after end_header");
    for (size_t i = 0; i < bodyStart; ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c != '\n' && c != '\r' && c != '\t' && (c < 32 || c > 126))
            refuse("byte " + std::to_string(i) + " of its header is not text");
    }
    const uintmax_t body = fileBytes - std::min<uintmax_t>(fileBytes, bodyStart + 1);
    enum class Format { Ascii, Little, Big } format = Format::Ascii;
    struct Property {
        int count = 0;  // bytes of a list's length, 0 for a single value
        int bytes = 0;  // bytes of one value
        bool signedCount = false;
    };
    struct Element {
        std::string name;
        uintmax_t count = 0;
        std::vector<Property> properties;
    };
    std::vector<Element> elements;
    bool formatSeen = false;
    size_t at = head.find('\n') + 1, line = 1;
    if (head.compare(0, 3, "ply") != 0) refuse("it does not start with ply");
    while (at < end) {
        size_t eol = head.find('\n', at);
        ++line;
        std::vector<std::string> words;
        for (size_t p = at; p < eol;) {
            while (p < eol && std::isspace(static_cast<unsigned char>(head[p]))) ++p;
            size_t q = p;
            while (q < eol && !std::isspace(static_cast<unsigned char>(head[q]))) ++q;
            if (q > p) words.push_back(head.substr(p, q - p));
            p = q;
        }
        at = eol + 1;
        const std::string where = "line " + std::to_string(line) + " of its header";
        if (words.empty() || words[0] == "comment" || words[0] == "obj_info") continue;
        if (words[0] == "format" && words.size() == 3) {
            if (words[1] == "ascii") format = Format::Ascii;
            else if (words[1] == "binary_little_endian") format = Format::Little;
            else if (words[1] == "binary_big_endian") format = Format::Big;
            else refuse(where + ": an unknown format");
            formatSeen = true;
        } else if (words[0] == "element" && words.size() == 3) {
            if (words[2].find_first_not_of("0123456789") != std::string::npos) refuse(where + ": a count that is not a number");
            Element e;
            e.name = words[1];
            errno = 0;
            e.count = std::strtoumax(words[2].c_str(), nullptr, 10);
            if (errno == ERANGE) e.count = UINTMAX_MAX;
            elements.push_back(e);
        } else if (words[0] == "property" && words.size() == 3 && plyTypeBytes(words[1]) > 0 && !elements.empty()) {
            elements.back().properties.push_back({0, plyTypeBytes(words[1])});
        } else if (words[0] == "property" && words.size() == 5 && words[1] == "list" && plyTypeBytes(words[2]) > 0 &&
                   plyTypeBytes(words[2]) <= 4 && words[2].find("float") == std::string::npos &&
                   plyTypeBytes(words[3]) > 0 && !elements.empty()) {
            elements.back().properties.push_back({plyTypeBytes(words[2]), plyTypeBytes(words[3]), words[2][0] != 'u'});
        } else if (words[0] == "end_header") {
            break;
        } else {
            refuse(where + ": \"" + words[0] + "\" is not a header line of the format");
        }
    }
    if (!formatSeen) refuse("its header names no format");

    // The least bytes the elements take: a value's bytes in a binary file, a digit and a
    // separator in a text one; an element of no properties still one byte, as the reader
    // keeps memory for each.
    long double need = 0;
    for (const Element& e : elements) {
        uintmax_t least = 0;
        for (const Property& p : e.properties) least += format == Format::Ascii ? 2 : (p.count ? p.count : p.bytes);
        need += static_cast<long double>(e.count) * static_cast<long double>(std::max<uintmax_t>(least, 1));
        if (need > static_cast<long double>(body))
            throw MeshError(path + ": the PLY header declares " + std::to_string(e.count) + " " + e.name +
                            " elements, more than the " + byteText(body) + " after the header can hold");
    }
    if (format == Format::Ascii) return;

    // A binary body walked element by element, each list's length read as it lies.
    if (std::fseek(f, static_cast<long>(bodyStart + 1), SEEK_SET) != 0) refuse("its body cannot be read");
    std::vector<unsigned char> buffer(1 << 16);
    size_t have = 0, pos = 0;
    uintmax_t offset = 0;  // of buffer[pos] in the body
    auto take = [&](uintmax_t n, unsigned char* out) {
        // Skips n bytes (keeping the first four in out when given); false past the end.
        while (n > 0) {
            if (pos == have) {
                have = std::fread(buffer.data(), 1, buffer.size(), f);
                pos = 0;
                if (have == 0) return false;
            }
            const size_t k = static_cast<size_t>(std::min<uintmax_t>(n, have - pos));
            if (out) {
                std::memcpy(out, buffer.data() + pos, std::min<size_t>(k, 4));
                out = k >= 4 ? nullptr : out + k;
            }
            pos += k;
            offset += k;
            n -= k;
        }
        return true;
    };
    for (const Element& e : elements) {
        if (e.properties.empty()) continue;
        bool lists = false;
        uintmax_t fixed = 0;
        for (const Property& p : e.properties) {
            lists = lists || p.count;
            fixed += static_cast<uintmax_t>(p.bytes);
        }
        if (!lists) {
            if (!take(fixed * e.count, nullptr))
                refuse("its " + e.name + " elements run past the end of the file");
            continue;
        }
        for (uintmax_t i = 0; i < e.count; ++i)
            for (const Property& p : e.properties) {
                if (!p.count) {
                    if (!take(static_cast<uintmax_t>(p.bytes), nullptr))
                        refuse("its " + e.name + " elements run past the end of the file");
                    continue;
                }
                unsigned char c[4] = {};
                if (!take(static_cast<uintmax_t>(p.count), c)) refuse("its " + e.name + " elements run past the end of the file");
                uint64_t length = 0;
                for (int k = 0; k < p.count; ++k)
                    length |= static_cast<uint64_t>(c[format == Format::Little ? k : p.count - 1 - k]) << (8 * k);
                if (length > (uint64_t{1} << 20) || (p.signedCount && (length >> (8 * p.count - 1)) != 0))
                    refuse("element " + std::to_string(i) + " of " + e.name + " holds a list of " + std::to_string(length) +
                           " values");
                if (!take(length * static_cast<uint64_t>(p.bytes), nullptr))
                    refuse("its " + e.name + " elements run past the end of the file");
            }
    }
}

// The node hierarchy and the JSON nesting of a glTF file's JSON, read as a stream of events
// (no document is built): each node's children and the scenes' root nodes.
class GltfNodes : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::vector<uint64_t>> children;  // per node
    std::vector<uint64_t> roots;                  // of every scene
    bool scenes = false;
    size_t maxNesting = 0;
    bool tooDeep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t v) override { return v < 0 || index(static_cast<uint64_t>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return index(v); }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t& k) override {
        frames_.back().key = k;
        return true;
    }
    bool start_object(std::size_t) override {
        Kind kind = Kind::Other;
        if (frames_.empty()) kind = Kind::Top;
        else if (frames_.back().kind == Kind::Nodes) {
            kind = Kind::Node;
            children.emplace_back();
        } else if (frames_.back().kind == Kind::Scenes)
            kind = Kind::Scene;
        return push(kind);
    }
    bool end_object() override { return pop(); }
    bool start_array(std::size_t) override {
        Kind kind = Kind::Other;
        if (!frames_.empty()) {
            const Frame& f = frames_.back();
            if (f.kind == Kind::Top && f.key == "nodes") kind = Kind::Nodes;
            else if (f.kind == Kind::Top && f.key == "scenes") {
                kind = Kind::Scenes;
                scenes = true;
            } else if (f.kind == Kind::Node && f.key == "children") kind = Kind::Children;
            else if (f.kind == Kind::Scene && f.key == "nodes") kind = Kind::SceneNodes;
        }
        return push(kind);
    }
    bool end_array() override { return pop(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Kind { Top, Nodes, Node, Children, Scenes, Scene, SceneNodes, Other };
    struct Frame {
        Kind kind;
        std::string key;
    };
    bool push(Kind kind) {
        frames_.push_back({kind, {}});
        maxNesting = std::max(maxNesting, frames_.size());
        tooDeep = frames_.size() > kMaxJsonNesting;
        return !tooDeep;
    }
    bool pop() {
        if (!frames_.empty()) frames_.pop_back();
        return true;
    }
    bool index(uint64_t v) {
        if (frames_.empty()) return true;
        if (frames_.back().kind == Kind::Children && !children.empty()) children.back().push_back(v);
        if (frames_.back().kind == Kind::SceneNodes) roots.push_back(v);
        return true;
    }
    std::vector<Frame> frames_;
};

// A glTF whose JSON nests deeper than its reader's recursion allows, whose node hierarchy is
// deeper than kMaxNodeDepth or not a tree, or which places more than kMaxPlacedNodes nodes
// once nodes that several parents share are placed under each.
void checkGltfNodes(const std::string& path, std::FILE* json) {
    GltfNodes g;
    nlohmann::json::sax_parse(json, &g, nlohmann::json::input_format_t::json, false);
    if (g.tooDeep)
        throw MeshError(path + ": its JSON nests deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    const size_t n = g.children.size();
    if (n == 0) return;
    std::vector<uint64_t> parents(n, 0), placed(n, 0);
    std::vector<size_t> depth(n, 0);
    for (const auto& c : g.children)
        for (uint64_t k : c)
            if (k < n) ++parents[k];
    constexpr uint64_t MANY = uint64_t{1} << 62;
    auto add = [&](uint64_t& to, uint64_t v) { to = std::min(MANY, to + std::min(MANY, v)); };
    if (g.scenes) {
        for (uint64_t r : g.roots)
            if (r < n) add(placed[r], 1);
    } else {
        for (size_t i = 0; i < n; ++i)
            if (parents[i] == 0) placed[i] = 1;
    }
    // The nodes in an order with every parent before its children (Kahn's); a node left out
    // is on a cycle.
    std::vector<size_t> order;
    order.reserve(n);
    std::vector<uint64_t> waiting = parents;
    for (size_t i = 0; i < n; ++i)
        if (waiting[i] == 0) order.push_back(i);
    for (size_t k = 0; k < order.size(); ++k)
        for (uint64_t c : g.children[order[k]])
            if (c < n && --waiting[c] == 0) order.push_back(c);
    if (order.size() < n) {
        size_t on = 0;
        while (on < n && waiting[on] == 0) ++on;
        throw MeshError(path + ": its node hierarchy is not a tree: node " + std::to_string(on) +
                        " is among its own descendants");
    }
    uint64_t total = 0;
    size_t deepest = 0;
    for (size_t v : order) {
        if (placed[v] == 0) continue;
        depth[v] = std::max<size_t>(depth[v], 1);
        deepest = std::max(deepest, depth[v]);
        add(total, placed[v]);
        for (uint64_t c : g.children[v])
            if (c < n) {
                add(placed[c], placed[v]);
                depth[c] = std::max(depth[c], depth[v] + 1);
            }
    }
    if (deepest > kMaxNodeDepth)
        throw MeshError(path + ": its node hierarchy is " + std::to_string(deepest) + " levels deep, more than the " +
                        std::to_string(kMaxNodeDepth) + " a mesh file may have");
    if (total > kMaxPlacedNodes)
        throw MeshError(path + ": its node hierarchy places " + (total >= MANY ? std::string("more than 4e18") : std::to_string(total)) +
                        " nodes (nodes shared by several parents placed under each), more than the " +
                        std::to_string(kMaxPlacedNodes) + " a mesh file may have");
}

// The checks that the file's first bytes call for, made on the file opened as a regular one.
void checkDeclared(const std::string& path, int fd, uintmax_t bytes) {
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> hold(f, std::fclose);
    std::string head(static_cast<size_t>(std::min<uintmax_t>(bytes, 64 * 1024)), '\0');
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((head.size() > 3 && head.compare(0, 3, "ply") == 0 && std::isspace(static_cast<unsigned char>(head[3]))) ||
        ext == ".ply")
        return checkPly(path, f, head, bytes);
    if (head.size() >= 20 && head.compare(0, 4, "glTF") == 0) {
        // A binary glTF: its first chunk is the JSON, of the length its chunk header gives.
        uint32_t length = 0;
        std::memcpy(&length, head.data() + 12, 4);
        if (head.compare(16, 4, "JSON") != 0 || length > bytes - 20) return;
        std::string json(length, '\0');
        if (std::fseek(f, 20, SEEK_SET) != 0 || std::fread(json.data(), 1, length, f) != length) return;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> mem(::fmemopen(json.data(), json.size(), "rb"), std::fclose);
        if (mem) checkGltfNodes(path, mem.get());
        return;
    }
    const size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string::npos && head[first] == '{') {
        std::rewind(f);
        checkGltfNodes(path, f);
    }
}

// The triangles the hierarchy places (a mesh under several nodes counts under each) and its
// depth, walked with a stack of its own.
void placedTriangles(const aiScene& scene, uint64_t& triangles, size_t& deepest) {
    triangles = 0;
    deepest = 0;
    std::vector<std::pair<const aiNode*, size_t>> todo{{scene.mRootNode, 1}};
    while (!todo.empty()) {
        const auto [n, d] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, d);
        for (unsigned i = 0; i < n->mNumMeshes; ++i) {
            const aiMesh& m = *scene.mMeshes[n->mMeshes[i]];
            if (m.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) triangles += m.mNumFaces;
        }
        for (unsigned i = 0; i < n->mNumChildren; ++i) todo.emplace_back(n->mChildren[i], d + 1);
    }
}

// Assimp's read of the file into a mesh (no tangents yet), on a thread with a large stack.
std::shared_ptr<MeshData> importMesh(const std::string& path, const MeshReadOptions& options) {
    std::shared_ptr<MeshData> mesh;
    runWithStack(kMeshReadStack, [&] {
        Assimp::Importer importer;
        auto* files = new InputFiles(options.maxFileBytes);
        importer.SetIOHandler(files);  // the importer owns it
        importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, options.smoothingAngle);
        // Points and lines are dropped: only triangles are surfaces.
        importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        const aiScene* scene = nullptr;
        try {
            scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                                aiProcess_GenSmoothNormals | aiProcess_SortByPType |
                                                aiProcess_ValidateDataStructure);
        } catch (const std::exception& e) {
            throw MeshError(path + ": cannot read the mesh: " + e.what());
        }
        if (!files->refused().empty()) throw MeshError(path + ": names a file that is not read: " + files->refused());
        if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
            const std::string error = importer.GetErrorString();
            const std::string ext = std::filesystem::path(path).extension().string();
            if (!ext.empty() && importer.IsExtensionSupported(ext) && error.find("No suitable reader") != std::string::npos)
                throw MeshError(path + ": not a readable " + ext.substr(1) + " file (damaged or cut short)");
            throw MeshError(path + ": cannot read the mesh" + (error.empty() ? std::string() : ": " + error));
        }

        unsigned channels = 0;
        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
            channels = std::max(channels, std::min(scene->mMeshes[i]->GetNumUVChannels(), static_cast<unsigned>(MAX_MESH_CHANNELS)));
        // A mesh placed under several nodes is as many meshes here.
        uint64_t triangles = 0;
        size_t deepest = 0;
        placedTriangles(*scene, triangles, deepest);
        if (deepest > kMaxNodeDepth)
            throw MeshError(path + ": its node hierarchy is " + std::to_string(deepest) + " levels deep, more than the " +
                            std::to_string(kMaxNodeDepth) + " a mesh file may have");
        if (triangles > options.maxTriangles) {
            uint64_t held = 0;
            for (unsigned i = 0; i < scene->mNumMeshes; ++i)
                if (scene->mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) held += scene->mMeshes[i]->mNumFaces;
            throw MeshError(path + ": " + std::to_string(triangles) + " triangles, more than the " +
                            std::to_string(options.maxTriangles) + " a mesh may have" +
                            (held < triangles ? " (a mesh under several nodes counts under each)" : ""));
        }

        mesh = std::make_shared<MeshData>();
        mesh->channels.resize(channels);
        MeshBuilder(*scene, options, *mesh).nodes(*scene->mRootNode);
    });
    return mesh;
}

// ---------------------------------------------------------------------------------------
// The read runs in a child process: Assimp's readers trust what they read, and a damaged
// file of some formats crashes them (a null pointer in the COLLADA reader, for one) or keeps
// them busy for ever. A crash or a hang there ends the child, and the read fails with the
// file's name; the mesh comes back through a pipe. Ctrl-C ends the child as it ends the tool.

void writeAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) _exit(3);
        p += k;
        n -= static_cast<size_t>(k);
    }
}

template <class T>
void writeVector(int fd, const std::vector<T>& v) {
    const uint64_t n = v.size();
    writeAll(fd, &n, sizeof n);
    writeAll(fd, v.data(), v.size() * sizeof(T));
}

// Reads n bytes before the deadline; false when the child ends first or the time runs out.
bool readAll(int fd, void* data, size_t n, std::chrono::steady_clock::time_point deadline, bool& late) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            return false;
        }
        pollfd pf{fd, POLLIN, 0};
        const int r = ::poll(&pf, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        const ssize_t k = ::read(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

template <class T>
bool readVector(int fd, std::vector<T>& v, uint64_t most, std::chrono::steady_clock::time_point deadline, bool& late) {
    uint64_t n = 0;
    if (!readAll(fd, &n, sizeof n, deadline, late) || n > most) return false;
    v.resize(static_cast<size_t>(n));
    return readAll(fd, v.data(), v.size() * sizeof(T), deadline, late);
}

// In the child: reads the mesh and writes it, or the error, to fd; never returns.
[[noreturn]] void readInChild(const std::string& path, const MeshReadOptions& options, int fd) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#if !defined(__SANITIZE_ADDRESS__) && !VARNEX_HAS_ASAN
    // The reader's memory is bounded by half of the machine's: past it an allocation fails
    // and the read ends with an error, before the machine runs short. (A sanitizer's own
    // mappings count against such a bound, so it holds in the release build only.)
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageBytes > 0) {
        const rlim_t half = static_cast<rlim_t>(pages) * static_cast<rlim_t>(pageBytes) / 2;
        rlimit limit{};
        if (::getrlimit(RLIMIT_DATA, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > half)) {
            limit.rlim_cur = half;
            ::setrlimit(RLIMIT_DATA, &limit);
        }
    }
#endif
    char status = 'E';
    std::string error;
    std::shared_ptr<MeshData> mesh;
    try {
        mesh = importMesh(path, options);
        status = 'M';
    } catch (const MeshError& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = path + ": cannot read the mesh: " + e.what();
    }
    writeAll(fd, &status, 1);
    if (status == 'E') {
        writeVector(fd, std::vector<char>(error.begin(), error.end()));
    } else {
        writeVector(fd, mesh->positions);
        writeVector(fd, mesh->normals);
        const uint64_t channels = mesh->channels.size();
        writeAll(fd, &channels, sizeof channels);
        for (const auto& c : mesh->channels) writeVector(fd, c);
        writeVector(fd, mesh->triangles);
        const int64_t skipped = mesh->skippedTriangles;
        writeAll(fd, &skipped, sizeof skipped);
    }
    _exit(0);
}

std::shared_ptr<MeshData> readThroughChild(const std::string& path, const MeshReadOptions& options, uintmax_t bytes) {
    int fds[2];
    if (!meshReaderIsolated() || ::pipe2(fds, O_CLOEXEC) != 0) return importMesh(path, options);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return importMesh(path, options);
    }
    if (child == 0) {
        ::close(fds[0]);
        readInChild(path, options, fds[1]);
    }
    ::close(fds[1]);
    const double seconds = options.maxReadSeconds > 0 ? options.maxReadSeconds
                                                      : 120.0 + static_cast<double>(bytes) / (1 << 20);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
    bool late = false;
    char status = 0;
    auto mesh = std::make_shared<MeshData>();
    std::string error;
    bool whole = readAll(fds[0], &status, 1, deadline, late);
    if (whole && status == 'E') {
        std::vector<char> text;
        whole = readVector(fds[0], text, 1 << 20, deadline, late);
        error.assign(text.begin(), text.end());
    } else if (whole && status == 'M') {
        const uint64_t most = uint64_t{4} * options.maxTriangles + (1u << 20);
        uint64_t channels = 0;
        whole = readVector(fds[0], mesh->positions, most, deadline, late) &&
                readVector(fds[0], mesh->normals, most, deadline, late) &&
                readAll(fds[0], &channels, sizeof channels, deadline, late) && channels <= MAX_MESH_CHANNELS;
        if (whole) mesh->channels.resize(static_cast<size_t>(channels));
        for (size_t c = 0; whole && c < mesh->channels.size(); ++c)
            whole = readVector(fds[0], mesh->channels[c], most, deadline, late);
        int64_t skipped = 0;
        whole = whole && readVector(fds[0], mesh->triangles, options.maxTriangles, deadline, late) &&
                readAll(fds[0], &skipped, sizeof skipped, deadline, late);
        mesh->skippedTriangles = static_cast<int>(skipped);
        const size_t nv = mesh->positions.size();
        whole = whole && mesh->normals.size() == nv;
        for (const auto& c : mesh->channels) whole = whole && c.size() == nv;
        for (const MeshTriangle& t : mesh->triangles)
            for (int k = 0; whole && k < 3; ++k) whole = t.v[k] >= 0 && static_cast<size_t>(t.v[k]) < nv;
    } else {
        whole = false;
    }
    ::close(fds[0]);
    if (late || !whole) ::kill(child, SIGKILL);
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (late)
        throw MeshError(path + ": the mesh reader took more than " + std::to_string(static_cast<long long>(seconds)) +
                        " s on this file and was stopped (a damaged file keeps it going)");
    if (!whole) {
        if (WIFSIGNALED(wstatus) && (WTERMSIG(wstatus) == SIGINT || WTERMSIG(wstatus) == SIGTERM))
            throw MeshError(path + ": the read was interrupted");
        // A sanitizer's handler ends a crashed child with a status of its own, not the signal.
        throw MeshError(path + ": the mesh reader crashed on this file (" +
                        (WIFSIGNALED(wstatus) ? std::string(strsignal(WTERMSIG(wstatus)))
                                              : "exit status " + std::to_string(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1)) +
                        "): it is damaged or holds what the reader cannot take");
    }
    if (status == 'E') throw MeshError(error);
    return mesh;
}

}  // namespace

bool meshReaderIsolated() {
#if defined(VARNEX_MESH_READ_IN_PROCESS)
    return false;
#else
    return true;
#endif
}

std::shared_ptr<const MeshData> readMesh(const std::string& path, const MeshReadOptions& options) {
    uintmax_t bytes = 0;
    std::string why;
    const int fd = openInputFile(path, options.maxFileBytes, bytes, why);
    if (fd < 0) {
        if (why == openProblem(ENOENT)) throw MeshError(path + ": the mesh file does not exist");
        if (bytes > options.maxFileBytes)
            throw MeshError(path + ": " + std::to_string(bytes >> 20) + " MB, more than the " +
                            std::to_string(options.maxFileBytes >> 20) + " MB a mesh file may have");
        throw MeshError(path + ": not a mesh file: " + why);
    }
    if (bytes == 0) {
        ::close(fd);
        throw MeshError(path + ": the mesh file is empty");
    }
    checkDeclared(path, fd, bytes);

    std::shared_ptr<MeshData> mesh = readThroughChild(path, options, bytes);
    if (mesh->triangles.empty()) {
        if (mesh->skippedTriangles > 0)
            throw MeshError(path + ": all " + std::to_string(mesh->skippedTriangles) +
                            " triangles are degenerate or not finite");
        throw MeshError(path + ": the file has no triangles");
    }
    repairNormals(*mesh);
    computeTangents(*mesh);
    return mesh;
}

}  // namespace varnex
