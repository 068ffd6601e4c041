// Meshes: tangent frames against hand-computed values, the project's own shapes, files
// written and read back in every format, a write that fails keeping the old file, and the
// errors of files that cannot be used.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/mesh/mesh_file.h"
#include "app/mesh/mesh_shapes.h"
#include "app/mesh/mesh_writer.h"
#include "tests/common/fifo_guard.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;

void expectNear(const Point3& a, const Point3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// A unit quad in the XY plane facing +Z, its corners' UVs given.
MeshData quad(const Point3 (&uv)[4]) {
    MeshData m;
    m.positions = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
    m.normals.assign(4, Point3(0, 0, 1));
    m.channels = {{uv[0], uv[1], uv[2], uv[3]}};
    m.triangles = {MeshTriangle{{0, 1, 2}, 0}, MeshTriangle{{0, 2, 3}, 0}};
    computeTangents(m);
    return m;
}

TEST(MeshTangents, FollowTheUVsOfASmallQuad) {
    struct Case {
        const char* what;
        Point3 uv[4];
        Point3 t;
        float sign;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"U along x, V along y", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {1, 0, 0}, 1.0f},
        // U runs against x: the layout is mirrored, so the bitangent N x T = -y takes sign -1.
        {"mirrored in U", {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {-1, 0, 0}, -1.0f},
        // U along -y and V along x: turned a quarter, not mirrored.
        {"turned a quarter", {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, {0, -1, 0}, 1.0f},
        // U = x + y, V = y - x: dP/du = (0.5, 0.5), along the diagonal.
        {"turned an eighth", {{0, 0, 0}, {1, -1, 0}, {2, 0, 0}, {1, 1, 0}}, {s, s, 0}, 1.0f},
        // Sheared V: dP/du stays along x, dP/dv = (-0.5, 1); the bitangent still points up.
        {"sheared", {{0, 0, 0}, {1, 0, 0}, {1.5f, 1, 0}, {0.5f, 1, 0}}, {1, 0, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        const MeshData m = quad(c.uv);
        for (int v = 0; v < 4; ++v) {
            expectNear(m.tangents[0][v].t, c.t, 1e-5f, std::string(c.what) + " vertex " + std::to_string(v));
            EXPECT_EQ(m.tangents[0][v].sign, c.sign) << c.what << " vertex " << v;
        }
    }
}

TEST(MeshTangents, AreOrthogonalToTheVertexNormalAndWeightedByCornerAngle) {
    // A quad whose normals lean: the tangent is the UV direction made orthogonal to each.
    MeshData m = quad({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    m.normals = {Normalize(Point3(1, 0, 1)), Normalize(Point3(1, 0, 1)), Point3(0, 0, 1), Point3(0, 0, 1)};
    computeTangents(m);
    expectNear(m.tangents[0][0].t, Normalize(Point3(1, 0, -1)), 1e-5f, "leaning vertex");
    expectNear(m.tangents[0][2].t, Point3(1, 0, 0), 1e-5f, "upright vertex");
}

// Two unit quads side by side in the XY plane facing +Z, sharing the edge x = 1: the left one
// with U = x, the right one's UVs given (V = y on both).
MeshData twoQuads(float uRight0, float uRight1) {
    MeshData m;
    m.positions = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(2, 0, 0), Point3(2, 1, 0)};
    m.normals.assign(6, Point3(0, 0, 1));
    m.channels = {{Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(uRight1, 0, 0),
                   Point3(uRight1, 1, 0)}};
    m.channels[0][1].x = m.channels[0][2].x = uRight0;
    m.triangles = {MeshTriangle{{0, 1, 2}, 0}, MeshTriangle{{0, 2, 3}, 0}, MeshTriangle{{1, 4, 5}, 0},
                   MeshTriangle{{1, 5, 2}, 0}};
    computeTangents(m);
    return m;
}

TEST(MeshTangents, EachSideOfAMirrorLineKeepsItsOwnFrame) {
    // The right quad's U runs back from 1 to 0: vertices 1 and 2 on the line are shared, yet
    // the corners on the left take +x and sign +1, those on the right -x and sign -1.
    const MeshData m = twoQuads(1.0f, 0.0f);
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) {
            const MeshTangent& t = cornerTangent(m, 0, f, k);
            const bool right = f >= 2;
            const std::string what = "triangle " + std::to_string(f) + " corner " + std::to_string(k);
            expectNear(t.t, Point3(right ? -1.0f : 1.0f, 0, 0), 1e-6f, what);
            EXPECT_EQ(t.sign, right ? -1.0f : 1.0f) << what;
        }
}

TEST(MeshTangents, SharedCornersOfACreaseTakeTheMeanOfBothFaces) {
    // A crease of 90 degrees along the shared edge, U running on across it: the shared
    // corners take the mean of both faces' U directions, the others their own face's.
    MeshData m = twoQuads(1.0f, 2.0f);
    m.positions[4] = Point3(1, 0, -1);
    m.positions[5] = Point3(1, 1, -1);
    const Point3 mid = Normalize(Point3(1, 0, 1));
    m.normals = {Point3(0, 0, 1), mid, mid, Point3(0, 0, 1), Point3(1, 0, 0), Point3(1, 0, 0)};
    computeTangents(m);
    expectNear(cornerTangent(m, 0, 0, 1).t, Normalize(Point3(1, 0, -1)), 1e-5f, "shared corner, left face");
    expectNear(cornerTangent(m, 0, 2, 0).t, Normalize(Point3(1, 0, -1)), 1e-5f, "shared corner, right face");
    expectNear(cornerTangent(m, 0, 0, 0).t, Point3(1, 0, 0), 1e-5f, "left edge");
    expectNear(cornerTangent(m, 0, 2, 1).t, Point3(0, 0, -1), 1e-5f, "right edge");
}

TEST(MeshTangents, UVsWithoutAreaGiveAUnitTangentOnTheSurfaceAndNoNaN) {
    struct Case {
        const char* what;
        Point3 uv[4];
    };
    const Case cases[] = {
        {"second triangle's UVs at one point", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}},
        {"every UV at one point", {{0.3f, 0.3f, 0}, {0.3f, 0.3f, 0}, {0.3f, 0.3f, 0}, {0.3f, 0.3f, 0}}},
        {"UVs on a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {"UVs not finite", {{NAN, 0, 0}, {1, INFINITY, 0}, {1, 1, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        MeshData m = quad(c.uv);
        // A third triangle with two corners at one position.
        m.positions.push_back(Point3(1, 0, 0));
        m.normals.push_back(Point3(0, 0, 1));
        m.channels[0].push_back(Point3(0.7f, 0.2f, 0));
        m.triangles.push_back(MeshTriangle{{1, 4, 2}, 0});
        m.normals[3] = Normalize(Point3(0.2f, 0.1f, 1));
        computeTangents(m);
        ASSERT_EQ(m.tangents[0].size(), 9u) << c.what;
        for (size_t i = 0; i < 9; ++i) {
            const Point3 t = m.tangents[0][i].t;
            const Point3 n = Normalize(m.normals[m.triangles[i / 3].v[i % 3]]);
            const std::string what = std::string(c.what) + ", corner " + std::to_string(i);
            EXPECT_NEAR(t.Length(), 1.0f, 1e-5f) << what;
            EXPECT_NEAR(DotProd(t, n), 0.0f, 1e-5f) << what;
            EXPECT_TRUE(m.tangents[0][i].sign == 1.0f || m.tangents[0][i].sign == -1.0f) << what;
        }
    }
    // Where the first triangle has a frame, the triangle without UV area beside it shares it
    // at their common corners.
    const MeshData m = quad(cases[0].uv);
    expectNear(cornerTangent(m, 0, 1, 0).t, cornerTangent(m, 0, 0, 0).t, 1e-6f, "shared corner 0");
    expectNear(cornerTangent(m, 0, 1, 1).t, cornerTangent(m, 0, 0, 2).t, 1e-6f, "shared corner 2");
}

TEST(MeshJacobian, GivesTheChangeOfPPerUnitUV) {
    MeshData m = quad({{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.25f, 0}, {0, 0.25f, 0}});
    Point3 dPdu, dPdv;
    ASSERT_TRUE(triangleUVJacobian(m, m.triangles[0], 0, dPdu, dPdv));
    expectNear(dPdu, Point3(2, 0, 0), 1e-5f, "dPdu");
    expectNear(dPdv, Point3(0, 4, 0), 1e-5f, "dPdv");
    m.channels[0][1] = m.channels[0][0];
    m.channels[0][2] = m.channels[0][0];
    EXPECT_FALSE(triangleUVJacobian(m, m.triangles[0], 0, dPdu, dPdv));
}

// Area, material IDs and UV bounds: what a file must keep of a mesh, whatever its vertex order.
struct Summary {
    double area = 0.0;
    std::map<int, int> materials;
    Point3 uvLo{1e9f, 1e9f, 0}, uvHi{-1e9f, -1e9f, 0};
    Point3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};

Summary summary(const MeshData& m) {
    Summary s;
    for (const MeshTriangle& t : m.triangles) {
        s.area += 0.5 * faceNormal(m, t).Length();
        ++s.materials[t.mtlNum];
        for (int k = 0; k < 3; ++k) {
            const Point3& uv = m.channels[0][t.v[k]];
            const Point3& p = m.positions[t.v[k]];
            for (int a = 0; a < 2; ++a) {
                s.uvLo[a] = std::min(s.uvLo[a], uv[a]);
                s.uvHi[a] = std::max(s.uvHi[a], uv[a]);
            }
            for (int a = 0; a < 3; ++a) {
                s.lo[a] = std::min(s.lo[a], p[a]);
                s.hi[a] = std::max(s.hi[a], p[a]);
            }
        }
    }
    return s;
}

class MeshFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("varnex_mesh_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    fs::path dir_;
};

TEST_F(MeshFiles, EveryFormatReadsBackTheMeshWritten) {
    const MeshData box = roundedBox(Point3(60, 40, 30), 5.0f, 3);
    const Summary want = summary(box);
    std::string error;
    ASSERT_TRUE(writeObj(box, path("box.obj"), error)) << error;
    ASSERT_TRUE(writeGltf(box, path("box.gltf"), error)) << error;
    // The FBX file the build writes beside the examples, from the same generator.
    const std::string fbx = "examples/assets/rounded_box.fbx";
    for (const std::string& file : {path("box.obj"), path("box.gltf")}) {
        const auto m = readMesh(file);
        const Summary got = summary(*m);
        EXPECT_EQ(m->triangles.size(), box.triangles.size()) << file;
        EXPECT_EQ(got.materials, want.materials) << file;
        EXPECT_NEAR(got.area, want.area, 1e-4 * want.area) << file;
        expectNear(got.lo, want.lo, 1e-4f, file + " bounds");
        expectNear(got.hi, want.hi, 1e-4f, file + " bounds");
        expectNear(got.uvLo, want.uvLo, 1e-6f, file + " UV bounds");
        expectNear(got.uvHi, want.uvHi, 1e-6f, file + " UV bounds");
        ASSERT_EQ(m->tangents.size(), 1u);
    }
    const auto f = readMesh(fbx);
    const Summary fs = summary(*f);
    const Summary ref = summary(roundedBox(Point3(60, 60, 60), 6.0f, 8));
    EXPECT_EQ(fs.materials, ref.materials);
    EXPECT_NEAR(fs.area, ref.area, 1e-4 * ref.area);
    expectNear(fs.uvHi, ref.uvHi, 1e-6f, "FBX UV bounds");
}

TEST_F(MeshFiles, EveryUVSetIsAMapChannel) {
    MeshData m = roundedBox(Point3(20, 20, 20), 2.0f, 1);
    std::vector<Point3> second = m.channels[0];
    for (Point3& p : second) p = Point3(p.y, 1.0f - p.x, 0.0f);
    m.channels.push_back(second);
    std::string error;
    ASSERT_TRUE(writeGltf(m, path("two.gltf"), error)) << error;
    const auto back = readMesh(path("two.gltf"));
    ASSERT_EQ(back->numChannels(), 2);
    ASSERT_EQ(back->tangents.size(), 2u);
    for (const MeshTriangle& t : back->triangles)
        for (int k = 0; k < 3; ++k) {
            const Point3& a = back->channels[0][t.v[k]];
            const Point3& b = back->channels[1][t.v[k]];
            ASSERT_NEAR(b.x, a.y, 1e-6f);
            ASSERT_NEAR(b.y, 1.0f - a.x, 1e-6f);
        }
}

TEST_F(MeshFiles, TheFileHierarchyAndUpAxisPlaceTheParts) {
    // A glTF node moved 10 along its Y (up) lands 10 along Z; read as Z up it stays on Y.
    MeshData tri;
    tri.positions = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 0, 1)};
    tri.normals.assign(3, Point3(0, -1, 0));
    tri.channels = {{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}};
    tri.triangles = {MeshTriangle{{0, 1, 2}, 0}};
    std::string error;
    ASSERT_TRUE(writeGltf(tri, path("t.gltf"), error)) << error;
    std::ifstream in(path("t.gltf"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string node = "\"mesh\": 0,";
    ASSERT_NE(text.find(node), std::string::npos);
    text.replace(text.find(node), node.size(), "\"mesh\": 0, \"translation\": [0, 10, 0],");
    write("t.gltf", text);
    const auto yUp = readMesh(path("t.gltf"));
    expectNear(yUp->positions[0], Point3(0, 0, 10), 1e-5f, "Y up");
    expectNear(yUp->normals[0], Point3(0, -1, 0), 1e-5f, "Y up normal");
    MeshReadOptions z;
    z.up = UpAxis::Z;
    const auto zUp = readMesh(path("t.gltf"), z);
    expectNear(zUp->positions[0], Point3(0, 10, 0), 1e-5f, "Z up");
}

TEST_F(MeshFiles, NormalsAreMadeWhereTheFileHasNone) {
    // Two faces of a cube corner without normals: at 90 degrees they stay apart.
    const std::string file = write("corner.obj",
                                   "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\n"
                                   "f 1 2 3\nf 1 3 4\nf 1 5 6\nf 1 6 2\n");
    const auto m = readMesh(file);
    ASSERT_EQ(m->triangles.size(), 4u);
    for (size_t i = 0; i < m->numVertices(); ++i) {
        EXPECT_NEAR(m->normals[i].Length(), 1.0f, 1e-5f);
        // Each normal is one face's, not a mean of both.
        const Point3 n = m->normals[i];
        EXPECT_NEAR(std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)}), 1.0f, 1e-5f) << i;
    }
    EXPECT_EQ(m->numChannels(), 0);
}

TEST_F(MeshFiles, UnusableFilesAreNamedWithTheReason) {
    const std::string tooMany = write("two.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n");
    std::string gltf = "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [";
    struct Case {
        std::string file;
        const char* reason;
        size_t maxTriangles = 1000;
        uintmax_t maxFileBytes = uintmax_t{1} << 30;
    };
    const Case cases[] = {
        {path("missing.obj"), "does not exist"},
        {write("empty.obj", ""), "is empty"},
        {write("cut.gltf", gltf), "not a readable gltf file"},
        {write("noise.xyz3", "\x01\x02garbage"), "cannot read the mesh"},
        {write("lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n"), "cannot read the mesh"},
        {write("flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n"), "all 1 triangles are degenerate"},
        {tooMany, "2 triangles, more than the 1 a mesh may have", 1},
        {tooMany, "0 MB, more than the 0 MB a mesh file may have", 1000, 10},
        {dir_.string(), "not a mesh file"},
    };
    for (const Case& c : cases) {
        MeshReadOptions o;
        o.maxTriangles = c.maxTriangles;
        o.maxFileBytes = c.maxFileBytes;
        try {
            readMesh(c.file, o);
            ADD_FAILURE() << c.file << " was read";
        } catch (const MeshError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(c.file + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
}

// A glTF of one triangle under the given nodes; the scene places roots. Its buffer is a file
// of its own, named by uri.
std::string gltfOf(const std::string& nodes, const std::string& roots, const std::string& uri) {
    return "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [" + roots + "]}], \"nodes\": [" +
           nodes + "], \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}], \"buffers\": [{\"byteLength\": 36, "
           "\"uri\": \"" + uri + "\"}], \"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}], \"accessors\": [{\"bufferView\": 0, "
           "\"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\", \"min\": [0, 0, 0], \"max\": [1, 1, 0]}]}";
}

// Files whose structure would take the reader's stack or memory past any bound, and files
// that name what is not a file: each refused before Assimp gets that far, naming the file and
// what it declares. The deep glTF crashed the reader's stack, the lying PLY header took
// gigabytes, the FIFOs blocked the read for ever.
TEST_F(MeshFiles, HostileStructureIsRefusedBeforeItIsRead) {
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::ofstream(path("tri.bin"), std::ios::binary).write(reinterpret_cast<const char*>(triangle), sizeof triangle);
    auto chain = [](int depth) {
        std::string nodes;
        for (int i = 0; i + 1 < depth; ++i) nodes += "{\"children\": [" + std::to_string(i + 1) + "]}, ";
        return nodes + "{\"mesh\": 0}";
    };
    // Two levels of a thousand references to the next node: a million placed triangles.
    std::string thousand = "1";
    for (int i = 1; i < 1000; ++i) thousand += ", 1";
    std::string thousand2 = "2";
    for (int i = 1; i < 1000; ++i) thousand2 += ", 2";
    const std::string plyHead = "ply\nformat binary_little_endian 1.0\nelement vertex 1000000000\nproperty float x\n"
                                "property float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                "end_header\n";
    // A header whose property name Assimp's reader dropped, so that it read the faces from the
    // wrong bytes and one of its own checks aborted the process.
    const unsigned char shiftedBody[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xcd, 0xcc, 0xcc, 0x3d, 0xcd, 0xcc, 0xcc, 0x3d, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x40, 0xcd, 0xcc, 0xcc, 0x3d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0xcd, 0xcc, 0xcc, 0x3d, 0x66, 0x66, 0x66, 0x3f, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    const std::string shifted = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                "property float z\nproperty float s\nproper\x82\x86\xdf\x99\x93\x90\x9e\x8b t\nelement face 1\n"
                                "property list uchar int vertex_indices\nend_header\n" +
                                std::string(reinterpret_cast<const char*>(shiftedBody), sizeof shiftedBody);
    // A COLLADA float array without its count: Assimp's reader follows a null pointer.
    const std::string uncounted = R"dae(<?xml version="1.0"?><COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1"><library_geometries><geometry id="g"><mesh><source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source><source id="t"><float_array id="ta" cpmx ="6">0.1 0.1 0.9 0.1 0.1 0.9</float_array><technique_common><accessor source="#ta" count="3" stride="2"><param name="S" type="float"/><param name="T" type="float"/></accessor></technique_common></source><vertices id="v"><input semantic="POSITION" source="#p"/></vertices><triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><input semantic="TEXCOORD" source="#t" offset="1"/><p>0 0 1 1 2 2</p></triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene id="s"><node id="n"><node id="m"><instance_geometry url="#g"/></node></node></visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene></COLLADA>)dae";
    const testing_fifo::FifoGuard fifo(path("fifo"));
    ASSERT_TRUE(fifo.made());
    const std::string triangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    fs::create_symlink("/dev/zero", path("zero"));
    fs::create_symlink(path("loop_b.obj"), path("loop_a.obj"));
    fs::create_symlink(path("loop_a.obj"), path("loop_b.obj"));
    struct Case {
        std::string file;
        std::string reason;
    };
    const Case cases[] = {
        {write("deep.gltf", gltfOf(chain(20000), "0", "tri.bin")), "its node hierarchy is 20000 levels deep, more than the 10000"},
        {write("shared.gltf", gltfOf("{\"children\": [" + thousand + "]}, {\"children\": [" + thousand2 + "]}, {\"mesh\": 0}", "0",
                                     "tri.bin")),
         "places 1001001 nodes"},
        {write("cycle.gltf", gltfOf("{\"children\": [1]}, {\"children\": [0], \"mesh\": 0}", "0", "tri.bin")), "not a tree"},
        {write("nested.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + std::string(5000, '[') + std::string(5000, ']') + "}"),
         "its JSON nests deeper than 1000 levels"},
        {write("lying.ply", plyHead + std::string(36, '\0')), "declares 1000000000 vertex elements, more than the 36 bytes"},
        {write("lying_text.ply", "ply\nformat ascii 1.0\nelement vertex 100000000\nproperty float x\nend_header\n0\n"),
         "declares 100000000 vertex elements"},
        // Assimp's reader looked for the end of this header for ever.
        {write("endless.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n1\n0\n0\n"), "no end_header"},
        {write("shifted.ply", shifted), "byte 127 of its header is not text"},
        {write("short_list.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                                 "element face 1\nproperty list uchar int vertex_indices\nend_header\n" +
                                 std::string(12, '\0') + "\x03" + std::string(8, '\0')),
         "its face elements run past the end of the file"},
        {write("fifo_mtl.obj", "mtllib fifo\n" + triangleObj), "names a file that is not read: " + path("fifo") + ": a FIFO"},
        {write("device_mtl.obj", "mtllib zero\n" + triangleObj), path("zero") + ": a device"},
        {write("fifo_buffer.gltf", gltfOf("{\"mesh\": 0}", "0", "fifo")), path("fifo") + ": a FIFO"},
        {path("fifo"), "not a mesh file: a FIFO"},
        {path("loop_a.obj"), "a loop of symbolic links"},
    };
    for (const Case& c : cases) {
        try {
            readMesh(c.file);
            ADD_FAILURE() << c.file << " was read";
        } catch (const MeshError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(c.file + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
    // A reader that crashes on the file, or takes longer than it may, ends with the child
    // process it runs in (where it runs in one).
    if (meshReaderIsolated()) {
        try {
            readMesh(write("uncounted.dae", uncounted));
            ADD_FAILURE() << "the COLLADA file without its count was read";
        } catch (const MeshError& e) {
            EXPECT_NE(std::string(e.what()).find("the mesh reader crashed on this file"), std::string::npos) << e.what();
        }
        MeshReadOptions hasty;
        hasty.maxReadSeconds = 1e-6;
        try {
            readMesh(write("slow.obj", triangleObj), hasty);
            ADD_FAILURE() << "a read past its time was kept";
        } catch (const MeshError& e) {
            EXPECT_NE(std::string(e.what()).find("the mesh reader took more than 0 s on this file and was stopped"),
                      std::string::npos)
                << e.what();
        }
    }
    // At the bounds: the deepest hierarchy allowed, and a mesh that its nodes place so often
    // that the triangles they place pass the limit, though the file holds one.
    EXPECT_EQ(readMesh(write("deepest.gltf", gltfOf(chain(10000), "0", "tri.bin")))->triangles.size(), 1u);
    MeshReadOptions few;
    few.maxTriangles = 999;
    try {
        readMesh(write("placed.gltf", gltfOf("{\"children\": [" + thousand + "]}, {\"mesh\": 0}", "0", "tri.bin")), few);
        ADD_FAILURE() << "a thousand placed triangles were read";
    } catch (const MeshError& e) {
        EXPECT_NE(std::string(e.what()).find("1000 triangles, more than the 999 a mesh may have (a mesh under several nodes counts under each)"), std::string::npos)
            << e.what();
    }
}

// A write that the disk cannot hold fails with the system's reason, keeps the files that were
// there (a mesh file and its companion as a pair, whichever of the two fails) and leaves no
// temporary file. A file-size limit stands in for a full disk, in a child process so that the
// limit ends with it.
TEST_F(MeshFiles, AFailedWriteKeepsTheOldFile) {
    const MeshData small = quad({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    std::string error;
    ASSERT_TRUE(writeObj(small, path("m.obj"), error)) << error;
    ASSERT_TRUE(writeGltf(small, path("m.gltf"), error)) << error;
    const auto bytes = [&](const char* name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const char* const kept[] = {"m.obj", "m.mtl", "m.gltf", "m.bin"};
    std::map<std::string, std::string> before;
    for (const char* name : kept) before[name] = bytes(name);

    // The box's .obj and .bin are far above 4 KiB, its .mtl well below; with materials of its
    // own the .mtl differs from the one there. The quad of many materials has a small .bin
    // and a .gltf above 4 KiB.
    const MeshData box = roundedBox(Point3(60, 40, 30), 5.0f, 3);
    MeshData boxOfMaterials = box;
    for (size_t i = 0; i < boxOfMaterials.triangles.size(); ++i) boxOfMaterials.triangles[i].mtlNum = static_cast<int>(i % 3);
    MeshData quadOfMaterials = small;
    for (int id = 0; id < 60; ++id) quadOfMaterials.triangles.push_back(MeshTriangle{{0, 1, 2}, id});
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails rather than ending the process
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string errors, e;
        bool wrote = writeObj(box, path("m.obj"), e);
        errors += e + "\n";
        e.clear();
        wrote = writeGltf(box, path("m.gltf"), e) || wrote;
        errors += e + "\n";
        e.clear();
        wrote = writeObj(boxOfMaterials, path("m.obj"), e) || wrote;
        errors += e + "\n";
        e.clear();
        wrote = writeGltf(quadOfMaterials, path("m.gltf"), e) || wrote;
        errors += e + "\n";
        const ssize_t n = ::write(out[1], errors.data(), errors.size());
        _exit(wrote || n != static_cast<ssize_t>(errors.size()) ? 1 : 0);
    }
    close(out[1]);
    std::string errors;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) errors.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write was taken as done: " << errors;
    EXPECT_NE(errors.find(path("m.obj") + ": cannot write: File too large"), std::string::npos) << errors;
    EXPECT_NE(errors.find(path("m.bin") + ": cannot write: File too large"), std::string::npos) << errors;
    EXPECT_NE(errors.find(path("m.gltf") + ": cannot write: File too large"), std::string::npos) << errors;
    for (const char* name : kept) EXPECT_EQ(bytes(name), before[name]) << name;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"m.bin", "m.gltf", "m.mtl", "m.obj"}));
}

TEST_F(MeshFiles, DegenerateAndNonFiniteTrianglesAreCountedAndLeftOut) {
    const std::string file = write("mixed.obj",
                                   "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv nan 0 0\n"
                                   "f 1 2 3\nf 1 2 4\nf 1 5 3\n");
    const auto m = readMesh(file);
    EXPECT_EQ(m->triangles.size(), 1u);
    EXPECT_EQ(m->skippedTriangles, 2);
}

TEST(MeshShapes, LayoutsStayInTheUnitSquareWithTheirMaterials) {
    struct Case {
        const char* what;
        MeshData mesh;
        int materials;
    };
    const Case cases[] = {
        {"rounded box", roundedBox(Point3(60, 60, 60), 6.0f, 4), 6},
        {"vase", lathe(vaseProfile(), 32), 1},
        {"column", lathe(columnProfile(), 32), 1},
        {"planks", plankFloor(8, 120.0f, 15.0f, 3.0f, 0.8f), 8},
    };
    for (const Case& c : cases) {
        const Summary s = summary(c.mesh);
        EXPECT_EQ(static_cast<int>(s.materials.size()), c.materials) << c.what;
        EXPECT_GT(s.uvLo.x, 0.0f) << c.what;
        EXPECT_GT(s.uvLo.y, 0.0f) << c.what;
        EXPECT_LT(s.uvHi.x, 1.0f) << c.what;
        EXPECT_LT(s.uvHi.y, 1.0f) << c.what;
        // Every triangle faces the way its vertex normals do.
        for (const MeshTriangle& t : c.mesh.triangles) {
            const Point3 n = c.mesh.normals[t.v[0]] + c.mesh.normals[t.v[1]] + c.mesh.normals[t.v[2]];
            ASSERT_GT(DotProd(faceNormal(c.mesh, t), n), 0.0f) << c.what;
        }
    }
}

TEST(MeshShapes, RoundedBoxIsClosedAndRound) {
    // Every vertex lies at the radius from the inner box, and the surface has the area of a
    // rounded box: flat faces, quarter cylinders along the edges and a sphere at the corners.
    const float r = 6.0f;
    const MeshData m = roundedBox(Point3(60, 60, 60), r, 12);
    for (const Point3& p : m.positions) {
        Point3 core;
        for (int a = 0; a < 3; ++a) core[a] = std::clamp(p[a], -24.0f, 24.0f);
        ASSERT_NEAR((p - core).Length(), r, 1e-3f);
    }
    const double flat = 6.0 * 48.0 * 48.0, edges = 12.0 * 48.0 * (3.14159265 * r / 2.0), corners = 4.0 * 3.14159265 * r * r;
    EXPECT_NEAR(summary(m).area, flat + edges + corners, 2e-3 * (flat + edges + corners));
}

}  // namespace
}  // namespace varnex
