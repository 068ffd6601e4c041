// Feeds arbitrary bytes to the mesh reader as a file of one of the formats it reads (the
// first byte picks the extension), and bakes the UV layout of a mesh that reads into small
// tiles: every sample point's triangle is checked against a pass over all the triangles.
// Errors (MeshError) are the expected answer to most inputs, a crash or a hang of Assimp's
// reader (in its child process) among them; a crash, a hang, a leak, memory
// beyond the limit or a layout that disagrees with the pass is a find.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/bake/bake.h"
#include "app/bake/uv_layout.h"
#include "app/mesh/mesh_file.h"

namespace {

using namespace varnex;

const char* const kExtensions[] = {".obj", ".ply", ".gltf", ".glb", ".stl", ".fbx", ".dae", ".off"};

// Colour from the triangle's material, so that every texel's shading runs.
class MaterialShader final : public SampleShader {
public:
    AColor color(ShadeContext& sc) const override { return AColor(sc.mtlNum / 10.0f, sc.UVW(1).x, 0.0f, 1.0f); }
    float mono(ShadeContext& sc) const override { return sc.UVW(1).y; }
    Point3 bump(ShadeContext&) const override { return Point3(); }
};

std::string folder() {
    static const std::string dir = [] {
        const auto d = std::filesystem::temp_directory_path() / ("varnex_fuzz_mesh_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_mesh: %s\n", what.c_str());
    std::abort();
}

}  // namespace

// Assimp (Debian's library, not built with the sanitizers) leaks what some of its readers had
// built when they give up on a damaged file: not ours to mend, so not a find here. Leaks of
// this project's own code are still found.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string path = folder() + "/mesh" + kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    MeshReadOptions options;
    options.maxTriangles = 1 << 16;
    options.maxFileBytes = 1 << 20;
    options.maxReadSeconds = 5;
    std::shared_ptr<const MeshData> mesh;
    try {
        mesh = readMesh(path, options);
    } catch (const MeshError&) {
        std::filesystem::remove(path);
        return 0;
    }
    std::filesystem::remove(path);
    if (mesh->numChannels() == 0) return 0;

    const UVLayout layout(*mesh, 0);
    const int w = 12, h = 20, n = 2;
    for (size_t t = 0; t < layout.tiles().size() && t < 3; ++t) {
        const int udim = layout.tiles()[t];
        const UVTile tile(layout, udim, w, h);
        for (int y0 = 0; y0 < h; y0 += UVTile::BAND) {
            const TexelBlock block{0, w, y0, std::min(h, y0 + UVTile::BAND), n};
            std::vector<Point2> points;
            for (int y = block.y0; y < block.y1; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < n; ++k) points.push_back(texelUV(udim, x, y, w, h, samplePosition(x, y, k, n)));
            std::vector<UVLocation> found(points.size());
            tile.locate(block, points.data(), found.data());
            for (size_t i = 0; i < points.size(); ++i) {
                const UVLocation one = layout.locate(udim, points[i].x, points[i].y);
                if (found[i].triangle != one.triangle || found[i].overlap != one.overlap)
                    fail("tile " + std::to_string(udim) + ": the rasterised layout finds triangle " +
                         std::to_string(found[i].triangle) + " where a pass over the triangles finds " +
                         std::to_string(one.triangle));
            }
        }
    }

    // The whole bake of the layout, on one thread.
    ViewDesc v;
    v.camera.position = Point3(80, -300, 200);
    ObjectDesc o;
    o.kind = ObjectKind::Mesh;
    o.name = "mesh";
    o.meshFile = "mesh";
    o.mesh = mesh;
    v.objects.push_back(o);
    RenderView view(v, 8, 8);
    BakeSettings s;
    s.width = s.height = 8;
    s.samples = 2;
    s.margin = 2;
    s.threads = 1;
    s.outputs = {OutputKind::Color, OutputKind::Normal};
    if (layout.tiles().size() <= 4) bake(view, view.object(0), MaterialShader(), s);
    return 0;
}
