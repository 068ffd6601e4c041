// Bakes into a mesh's UV layout: a texel is the map at that texel's surface point with a
// one-texel footprint; the margin fill; UDIM routing; overlapping UVs; the normal map's frame
// and convention; refusals; the same bytes from one thread and from all.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>

#include "app/bake/bake.h"
#include "app/bake/margin.h"
#include "app/bake/uv_layout.h"
#include "app/mesh/mesh_shapes.h"
#include "app/render/renderer.h"

namespace varnex {
namespace {

// A shader that shows the sample: colour = object-space point / 100 and the footprint of
// channel 1 in texels of a 16-texel bake, mono = V of channel 1, bump along the tangent.
class ProbeShader final : public SampleShader {
public:
    explicit ProbeShader(Point3 bump = Point3()) : bump_(bump) {}
    AColor color(ShadeContext& sc) const override {
        const Point3 p = sc.PObj();
        return AColor(p.x / 100.0f, p.y / 100.0f, sc.DUVW(1).x * 16.0f, 1.0f);
    }
    float mono(ShadeContext& sc) const override { return sc.UVW(1).y; }
    Point3 bump(ShadeContext& sc) const override {
        Point3 b[2];
        sc.BumpBasisVectors(b, 0, 1);
        return b[0] * bump_.x + b[1] * bump_.y;
    }

private:
    Point3 bump_;
};

// Colour = material ID / 10, so that a texel tells which triangle it came from.
class MaterialShader final : public SampleShader {
public:
    AColor color(ShadeContext& sc) const override { return AColor(sc.mtlNum / 10.0f, 0.0f, 0.0f, 1.0f); }
    float mono(ShadeContext& sc) const override { return static_cast<float>(sc.mtlNum); }
    Point3 bump(ShadeContext&) const override { return Point3(); }
};

// Something that changes everywhere, from the point, the normal and the footprint.
class BusyShader final : public SampleShader {
public:
    AColor color(ShadeContext& sc) const override {
        const Point3 p = sc.PointTo(sc.P(), REF_WORLD);
        return AColor(std::sin(p.x * 0.37f) * std::cos(p.z * 0.21f), sc.Normal().y, sc.DUVW(1).y * 100.0f, 1.0f);
    }
    float mono(ShadeContext& sc) const override { return std::sin(sc.UVW(1).x * 40.0f) + sc.DP().x; }
    Point3 bump(ShadeContext& sc) const override {
        const Point3 p = sc.PObj();
        return Point3(std::sin(p.y * 0.5f), std::cos(p.x * 0.5f), 0.0f) * 0.3f;
    }
};

// Quads in the XY plane, facing +Z, each given by its UV corners and material ID; quad k sits
// at x = 100 k, its UV square mapped onto 100 x 100 units.
std::shared_ptr<MeshData> quads(const std::vector<std::pair<Point2, float>>& corners, const std::vector<int>& mtl) {
    auto m = std::make_shared<MeshData>();
    m->channels.resize(1);
    for (size_t k = 0; k < corners.size(); ++k) {
        const Point2 lo = corners[k].first;
        const float size = corners[k].second;
        const int base = static_cast<int>(m->positions.size());
        for (const auto& [i, j] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}}) {
            m->positions.push_back(Point3(100.0f * k + 100.0f * i, 100.0f * j, 0.0f));
            m->normals.push_back(Point3(0, 0, 1));
            m->channels[0].push_back(Point3(lo.x + size * i, lo.y + size * j, 0.0f));
        }
        m->triangles.push_back(MeshTriangle{{base, base + 1, base + 2}, mtl[k]});
        m->triangles.push_back(MeshTriangle{{base, base + 2, base + 3}, mtl[k]});
    }
    computeTangents(*m);
    return m;
}

// A view of one mesh, seen from an angle so that camera space differs from the object's.
struct MeshScene {
    explicit MeshScene(std::shared_ptr<const MeshData> mesh) {
        ViewDesc v;
        v.camera.position = Point3(80, -300, 200);
        ObjectDesc o;
        o.kind = ObjectKind::Mesh;
        o.name = "mesh";
        o.meshFile = "mesh.obj";
        o.mesh = std::move(mesh);
        o.rotation = Point3(20, 0, 30);
        o.position = Point3(-50, 0, 10);
        v.objects.push_back(o);
        view = std::make_unique<RenderView>(v, 64, 64);
    }
    RenderObject& object() const { return view->object(0); }
    std::unique_ptr<RenderView> view;
};

BakeSettings settings16() {
    BakeSettings s;
    s.width = s.height = 16;
    s.margin = 0;
    s.outputs = {OutputKind::Color, OutputKind::Mono, OutputKind::Height, OutputKind::Normal};
    return s;
}

float at(const Image& im, int x, int y, int c) { return im.at(x, y, c); }

// The images of a bake of settings16 by output.
const Image& colorOf(const BakedTile& t) { return t.images[0]; }
const Image& monoOf(const BakedTile& t) { return t.images[1]; }
const Image& heightOf(const BakedTile& t) { return t.images[2]; }
const Image& normalOf(const BakedTile& t) { return t.images[3]; }

TEST(Bake, ATexelIsTheMapAtItsSurfacePointWithATexelFootprint) {
    // The quad's layout covers U and V from 0.25 to 0.75: texel (x, y) centre (u, v) lies at
    // ((u - 0.25) * 200, (v - 0.25) * 200) on the quad.
    const MeshScene scene(quads({{Point2(0.25f, 0.25f), 0.5f}}, {0}));
    const BakeResult r = bake(*scene.view, scene.object(), ProbeShader(), settings16());
    ASSERT_EQ(r.tiles.size(), 1u);
    const BakedTile& t = r.tiles[0];
    EXPECT_EQ(t.udim, 1001);
    int covered = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Point2 uv = texelUV(1001, x, y, 16, 16);
            const bool inside = uv.x > 0.25f && uv.x < 0.75f && uv.y > 0.25f && uv.y < 0.75f;
            ASSERT_EQ(t.covered[y * 16 + x] != 0, inside) << x << ' ' << y;
            if (!inside) {
                EXPECT_EQ(at(colorOf(t), x, y, 3), 0.0f);
                continue;
            }
            ++covered;
            EXPECT_NEAR(at(colorOf(t), x, y, 0), (uv.x - 0.25f) * 2.0f, 1e-4f) << x << ' ' << y;
            EXPECT_NEAR(at(colorOf(t), x, y, 1), (uv.y - 0.25f) * 2.0f, 1e-4f) << x << ' ' << y;
            EXPECT_NEAR(at(colorOf(t), x, y, 2), 1.0f, 1e-4f) << "one texel of U per texel step";
            EXPECT_EQ(at(colorOf(t), x, y, 3), 1.0f);
            EXPECT_NEAR(at(monoOf(t), x, y, 0), uv.y, 1e-5f);
            EXPECT_EQ(at(heightOf(t), x, y, 0), at(monoOf(t), x, y, 0));
            // No bump: the normal of the surface itself.
            EXPECT_NEAR(at(normalOf(t), x, y, 0), 0.5f, 1e-5f);
            EXPECT_NEAR(at(normalOf(t), x, y, 1), 0.5f, 1e-5f);
            EXPECT_NEAR(at(normalOf(t), x, y, 2), 1.0f, 1e-5f);
        }
    EXPECT_EQ(covered, 64);
}

TEST(Bake, TheNormalMapIsInTheTangentFrameInEitherConvention) {
    const MeshScene scene(quads({{Point2(0.0f, 0.0f), 1.0f}}, {0}));
    BakeSettings s = settings16();
    s.bumpAmount = 1.0f;
    struct Case {
        Point3 bump;
        NormalConvention convention;
        float r, g;  // above, at or below 0.5
    };
    const Case cases[] = {
        {Point3(0.5f, 0, 0), NormalConvention::OpenGL, 1, 0},
        {Point3(0, 0.5f, 0), NormalConvention::OpenGL, 0, 1},
        {Point3(0, 0.5f, 0), NormalConvention::DirectX, 0, -1},
        {Point3(-0.5f, 0, 0), NormalConvention::DirectX, -1, 0},
    };
    for (const Case& c : cases) {
        s.normals = c.convention;
        const BakeResult r = bake(*scene.view, scene.object(), ProbeShader(c.bump), s);
        const Image& n = normalOf(r.tiles[0]);
        const float red = n.at(8, 8, 0) - 0.5f, green = n.at(8, 8, 1) - 0.5f;
        // n = normalize(N + 0.5 T) (or B): 0.5 / sqrt(1.25) along the tangent, written 0.5 + 0.5 n.
        EXPECT_NEAR(red, c.r * 0.25f / std::sqrt(1.25f), 1e-4f) << c.bump.x << ' ' << c.bump.y;
        EXPECT_NEAR(green, c.g * 0.25f / std::sqrt(1.25f), 1e-4f) << c.bump.x << ' ' << c.bump.y;
        EXPECT_NEAR(n.at(8, 8, 2), 0.5f + 0.5f / std::sqrt(1.25f), 1e-4f);
    }
}

TEST(Bake, TilesBeyondTheUnitSquareGoToTheirUDIMs) {
    // Quads in 1001, 1002 and 1011, one wholly left of U = 0; material ID k on quad k.
    const MeshScene scene(quads({{Point2(0.1f, 0.1f), 0.8f},
                                 {Point2(1.1f, 0.1f), 0.8f},
                                 {Point2(0.1f, 1.1f), 0.8f},
                                 {Point2(-0.9f, 0.1f), 0.8f}},
                                {1, 2, 3, 4}));
    const BakeResult r = bake(*scene.view, scene.object(), MaterialShader(), settings16());
    ASSERT_EQ(r.tiles.size(), 3u);
    const int udims[] = {1001, 1002, 1011};
    for (int k = 0; k < 3; ++k) {
        const BakedTile& t = r.tiles[k];
        EXPECT_EQ(t.udim, udims[k]);
        EXPECT_EQ(t.covered[8 * 16 + 8], 1);
        EXPECT_NEAR(colorOf(t).at(8, 8, 0), (k + 1) / 10.0f, 1e-6f) << t.udim;
        EXPECT_EQ(t.covered[0], 0) << t.udim;
    }
    EXPECT_EQ(r.outsideTriangles, 2);
    EXPECT_EQ(r.overlapTexels, 0);
}

TEST(Bake, OverlappingUVsTakeTheLowestTriangleAndAreCounted) {
    // Two quads whose UVs overlap; the first listed (material 7) wins wherever both lie. The
    // second is moved off the texel diagonal so that no texel centre lies on its own seam.
    const MeshScene scene(quads({{Point2(0.0f, 0.0f), 0.5f}, {Point2(0.25f, 0.26f), 0.5f}}, {7, 3}));
    const BakeResult r = bake(*scene.view, scene.object(), MaterialShader(), settings16());
    const BakedTile& t = r.tiles[0];
    EXPECT_NEAR(colorOf(t).at(5, 10, 0), 0.7f, 1e-6f);  // in both
    EXPECT_NEAR(colorOf(t).at(2, 14, 0), 0.7f, 1e-6f);  // in the first only
    EXPECT_NEAR(colorOf(t).at(10, 5, 0), 0.3f, 1e-6f);  // in the second only
    // The shared quarter of 4 x 4 texels.
    EXPECT_EQ(r.overlapTexels, 16);
}

TEST(BakeMargin, IslandsGrowByOneTexelARingAndMeetHalfWay) {
    Image im;
    im.width = 9;
    im.height = 5;
    im.channels = 1;
    im.pixels.assign(45, 0.0f);
    std::vector<uint8_t> covered(45, 0);
    // Two islands of one texel: value 2 at (1, 2) and 6 at (7, 2).
    im.pixels[2 * 9 + 1] = 2.0f;
    covered[2 * 9 + 1] = 1;
    im.pixels[2 * 9 + 7] = 6.0f;
    covered[2 * 9 + 7] = 1;
    extendIslands({&im}, covered, 9, 5, 2);
    // Two rings: everything within two texels (Chebyshev) of an island.
    const char* expected[5] = {"xxxx.xxxx", "xxxx.xxxx", "xxxx.xxxx", "xxxx.xxxx", "xxxx.xxxx"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(covered[y * 9 + x] != 0, expected[y][x] == 'x') << x << ' ' << y;
    EXPECT_EQ(im.at(3, 2, 0), 2.0f);
    EXPECT_EQ(im.at(5, 4, 0), 6.0f);
    EXPECT_EQ(im.at(4, 2, 0), 0.0f);
    // A third ring reaches the middle column from both sides: the mean of the neighbours.
    extendIslands({&im}, covered, 9, 5, 1);
    EXPECT_EQ(im.at(4, 2, 0), 4.0f);
    EXPECT_EQ(covered[2 * 9 + 4], 1);
}

TEST(BakeMargin, TheBakeExtendsItsIslandsByTheMargin) {
    const MeshScene scene(quads({{Point2(0.25f, 0.25f), 0.5f}}, {0}));
    BakeSettings s = settings16();
    s.margin = 2;
    const BakeResult r = bake(*scene.view, scene.object(), ProbeShader(), s);
    const Image& c = colorOf(r.tiles[0]);
    // The island covers texels 4..11; texels 2 and 3 take the edge's values, 1 stays empty.
    EXPECT_FLOAT_EQ(c.at(3, 8, 0), c.at(4, 8, 0));
    EXPECT_FLOAT_EQ(c.at(2, 8, 0), c.at(4, 8, 0));
    EXPECT_EQ(c.at(2, 8, 3), 1.0f);
    EXPECT_EQ(c.at(1, 8, 3), 0.0f);
    EXPECT_FLOAT_EQ(c.at(13, 13, 1), c.at(11, 11, 1));
    // The coverage mask stays that of the triangles.
    EXPECT_EQ(r.tiles[0].covered[8 * 16 + 3], 0);
}

TEST(Bake, TheSameBytesOnOneThreadAndOnAll) {
    const MeshScene scene(std::make_shared<MeshData>(roundedBox(Point3(60, 60, 60), 6.0f, 6)));
    BakeSettings s;
    s.width = s.height = 96;
    s.samples = 4;
    s.margin = 4;
    s.outputs = {OutputKind::Color, OutputKind::Mono, OutputKind::Normal};
    s.threads = 1;
    const BakeResult one = bake(*scene.view, scene.object(), BusyShader(), s);
    s.threads = 0;
    const BakeResult all = bake(*scene.view, scene.object(), BusyShader(), s);
    ASSERT_EQ(one.tiles.size(), 1u);
    ASSERT_EQ(all.tiles.size(), 1u);
    for (size_t i = 0; i < s.outputs.size(); ++i)
        EXPECT_EQ(one.tiles[0].images[i].pixels, all.tiles[0].images[i].pixels) << outputName(s.outputs[i]);
    EXPECT_EQ(one.tiles[0].covered, all.tiles[0].covered);
}

TEST(Bake, RefusesObjectsWithoutTheChannel) {
    auto noUV = quads({{Point2(0, 0), 1.0f}}, {0});
    noUV->channels.clear();
    noUV->tangents.clear();
    const MeshScene bare(noUV);
    EXPECT_NE(bakeProblem(bare.object(), 1).find("has no UVs to bake into"), std::string::npos);
    const MeshScene one(quads({{Point2(0, 0), 1.0f}}, {0}));
    EXPECT_EQ(bakeProblem(one.object(), 1), "");
    EXPECT_EQ(bakeProblem(one.object(), 2), "\"mesh\" (mesh.obj) has no map channel 2; its channels: 1");
    ViewDesc v;
    v.objects.push_back(ObjectDesc{});
    const RenderView sphere(v, 8, 8);
    EXPECT_NE(bakeProblem(sphere.object(0), 1).find("not a mesh"), std::string::npos);
}

TEST(UVLayout, APointOnASharedEdgeBelongsToOneTriangle) {
    const auto m = quads({{Point2(0, 0), 1.0f}}, {0});
    const UVLayout layout(*m, 0);
    // The diagonal between the quad's two triangles.
    const UVLocation on = layout.locate(1001, 0.5f, 0.5f);
    EXPECT_EQ(on.triangle, 0);
    EXPECT_FALSE(on.overlap);
    EXPECT_EQ(layout.locate(1001, 0.2f, 0.7f).triangle, 1);
    EXPECT_EQ(layout.locate(1002, 1.5f, 0.5f).triangle, -1);
    EXPECT_EQ(layout.tiles(), std::vector<int>{1001});
}

// Triangles of the given UV corners, each with positions of its own (a unit triangle placed
// at x = 2 k), material ID k.
std::shared_ptr<MeshData> uvTriangles(const std::vector<std::array<Point2, 3>>& uvs) {
    auto m = std::make_shared<MeshData>();
    m->channels.resize(1);
    for (size_t k = 0; k < uvs.size(); ++k) {
        const int base = static_cast<int>(m->positions.size());
        for (int c = 0; c < 3; ++c) {
            m->positions.push_back(Point3(2.0f * k + (c == 1), c == 2 ? 1.0f : 0.0f, 0.0f));
            m->normals.push_back(Point3(0, 0, 1));
            m->channels[0].push_back(Point3(uvs[k][c].x, uvs[k][c].y, 0.0f));
        }
        m->triangles.push_back(MeshTriangle{{base, base + 1, base + 2}, static_cast<int>(k)});
    }
    computeTangents(*m);
    return m;
}

// The tile's rasterisation answers every sample point of a bake as a point-by-point pass over
// the triangles does: overlapping, shared-edge, sliver, tile-crossing and stacked triangles,
// with several samples per texel and blocks narrower than the tile.
TEST(UVTile, FindsTheTrianglesAPassOverAllOfThemFinds) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(-0.3f, 2.3f);
    std::vector<std::array<Point2, 3>> uvs;
    for (int i = 0; i < 60; ++i) uvs.push_back({Point2(at(rng), at(rng)), Point2(at(rng), at(rng)), Point2(at(rng), at(rng))});
    for (int i = 0; i < 20; ++i) uvs.push_back({Point2(0.2f, 0.2f), Point2(0.8f, 0.25f), Point2(0.3f, 0.9f)});
    uvs.push_back({Point2(0.0f, 0.0f), Point2(1.0f, 0.0f), Point2(1.0f, 1.0f)});
    uvs.push_back({Point2(0.0f, 0.0f), Point2(1.0f, 1.0f), Point2(0.0f, 1.0f)});
    uvs.push_back({Point2(0.1f, 0.5f), Point2(0.9f, 0.5001f), Point2(0.1f, 0.5002f)});
    const auto mesh = uvTriangles(uvs);
    const UVLayout layout(*mesh, 0);
    for (const int samples : {1, 3}) {
        const int w = 40, h = 37;
        for (int udim : layout.tiles()) {
            const UVTile tile(layout, udim, w, h);
            for (int y0 = 0; y0 < h; y0 += UVTile::BAND)
                for (int x0 = 0; x0 < w; x0 += 13) {
                    const TexelBlock block{x0, std::min(w, x0 + 13), y0, std::min(h, y0 + UVTile::BAND), samples};
                    std::vector<Point2> points;
                    for (int y = block.y0; y < block.y1; ++y)
                        for (int x = block.x0; x < block.x1; ++x)
                            for (int k = 0; k < samples; ++k)
                                points.push_back(texelUV(udim, x, y, w, h, samplePosition(x, y, k, samples)));
                    std::vector<UVLocation> found(points.size());
                    tile.locate(block, points.data(), found.data());
                    for (size_t i = 0; i < points.size(); ++i) {
                        const UVLocation one = layout.locate(udim, points[i].x, points[i].y);
                        ASSERT_EQ(found[i].triangle, one.triangle) << udim << " at " << points[i].x << ", " << points[i].y;
                        ASSERT_EQ(found[i].overlap, one.overlap) << udim << " at " << points[i].x << ", " << points[i].y;
                        EXPECT_EQ(found[i].bary.w1, one.bary.w1);
                        EXPECT_EQ(found[i].bary.w2, one.bary.w2);
                    }
                }
        }
    }
}

// Thousands of triangles stacked on one UV triangle bake as the first of them, each texel on
// them counted once as an overlap. The binning of every triangle into every cell it covered
// took memory in the square of the triangles (20,000: 3.2 GB): here the bake runs in a child
// process whose heap is bounded far below that. A sanitizer's own mappings count against
// such a bound, so there the bake runs unbounded.
TEST(Bake, StackedTrianglesBakeAsTheFirstInBoundedMemory) {
    std::vector<std::array<Point2, 3>> uvs(20000, {Point2(0.05f, 0.05f), Point2(0.95f, 0.05f), Point2(0.05f, 0.95f)});
    const MeshScene stacked(uvTriangles(uvs));
    const MeshScene single(uvTriangles({uvs[0]}));
    BakeSettings s = settings16();
    s.width = s.height = 128;
    s.outputs = {OutputKind::Mono};
    const BakeResult one = bake(*single.view, single.object(), MaterialShader(), s);
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool bounded = false;
#elif defined(__has_feature)
    constexpr bool bounded = !__has_feature(address_sanitizer);
#else
    constexpr bool bounded = true;
#endif
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fd[0]);
        if (bounded) {
            const rlimit limit{size_t{1} << 30, size_t{1} << 30};
            setrlimit(RLIMIT_DATA, &limit);
        }
        try {
            const BakeResult r = bake(*stacked.view, stacked.object(), MaterialShader(), s);
            const long answer[2] = {r.overlapTexels, r.tiles.size() == 1 && r.tiles[0].covered == one.tiles[0].covered &&
                                                         r.tiles[0].images[0].pixels == one.tiles[0].images[0].pixels};
            if (write(fd[1], answer, sizeof answer) != sizeof answer) _exit(3);
        } catch (const std::bad_alloc&) {
            _exit(2);
        }
        _exit(0);
    }
    close(fd[1]);
    long answer[2] = {-1, 0};
    const ssize_t got = read(fd[0], answer, sizeof answer);
    close(fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the bake ran out of memory or crashed: " << status;
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof answer));
    EXPECT_EQ(answer[1], 1) << "the stacked bake differs from the bake of one triangle";
    // Every texel on the triangle (all but those within the overlap's inner tolerance of an
    // edge) lies on all of them.
    long inside = std::count(one.tiles[0].covered.begin(), one.tiles[0].covered.end(), 1);
    EXPECT_GT(answer[0], inside * 9 / 10);
    EXPECT_LE(answer[0], inside);
}

// UVs far past the tiles' range (1e9, 1e30, and not finite): the triangles that reach past it
// are counted, those with no part in any tile or with UVs that are not finite are outside,
// and nothing is undefined on the way (a float-to-int overflow under UBSan before).
TEST(UVLayout, HugeAndNonFiniteUVsAreCountedOutsideOrBeyond) {
    const float inf = INFINITY, nan = NAN;
    struct Case {
        std::array<Point2, 3> uv;
        int outside, beyond;
        std::vector<int> tiles;
    };
    const Case cases[] = {
        {{Point2(0.1f, 0.1f), Point2(0.9f, 0.1f), Point2(0.1f, 0.9f)}, 0, 0, {1001}},
        {{Point2(0.1f, 0.1f), Point2(1e9f, 0.1f), Point2(0.1f, 0.9f)}, 0, 1, {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010}},
        {{Point2(0.1f, 0.1f), Point2(0.9f, 0.1f), Point2(0.1f, 1e30f)}, 0, 1, {}},
        {{Point2(-1e30f, 0.1f), Point2(0.9f, 0.1f), Point2(0.1f, 0.9f)}, 0, 1, {1001}},
        {{Point2(1e9f, 1e9f), Point2(1e9f + 1e3f, 1e9f), Point2(1e9f, 1e9f + 1e3f)}, 1, 0, {}},
        {{Point2(1e30f, 0.5f), Point2(-1e30f, 0.5f), Point2(0.5f, -1e30f)}, 0, 1, {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010}},
        {{Point2(0.1f, 0.1f), Point2(inf, 0.1f), Point2(0.1f, 0.9f)}, 1, 0, {}},
        {{Point2(0.1f, 0.1f), Point2(nan, 0.1f), Point2(0.1f, 0.9f)}, 1, 0, {}},
        {{Point2(10.0f, 0.1f), Point2(10.5f, 0.1f), Point2(10.0f, 0.9f)}, 1, 0, {}},
    };
    for (const Case& c : cases) {
        const auto mesh = uvTriangles({c.uv});
        const UVLayout layout(*mesh, 0);
        EXPECT_EQ(layout.outsideTriangles(), c.outside) << c.uv[0].x << " " << c.uv[1].x << " " << c.uv[2].y;
        EXPECT_EQ(layout.beyondTriangles(), c.beyond) << c.uv[0].x << " " << c.uv[1].x << " " << c.uv[2].y;
        if (c.uv[2].y == 1e30f) {
            EXPECT_EQ(layout.tiles().size(), 100u);  // column 0, every row
            continue;
        }
        EXPECT_EQ(layout.tiles(), c.tiles) << c.uv[0].x << " " << c.uv[1].x;
    }
}

}  // namespace
}  // namespace varnex
