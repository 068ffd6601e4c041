// Cost of one tile lookup (stretcher bond and herringbone, joint and mortar variation on) and
// of one per-tile UV mapping with every randomisation on. One iteration is one sample, taken
// in turn from points spread over some thirty tiles each way.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "maps/tile/bond_pattern.h"
#include "maps/tile/tile_lookup.h"
#include "maps/tile/tile_uv.h"

namespace {

using varnex::TileParams;

// Both loops wrap their index with this same count, so changing it resizes the table and the walk
// together and no index runs past the end.
constexpr std::size_t kPoints = 4096;

// Built on the first call, which the loops make before timing starts. The fixed seed gives every
// benchmark the same points in the same order.
const std::vector<Point3>& points() {
    static const std::vector<Point3> pts = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(-60.0f, 60.0f);
        std::vector<Point3> out(kPoints);
        for (Point3& p : out) p = Point3(coord(rng), coord(rng), coord(rng));
        return out;
    }();
    return pts;
}

// The pattern is kept as a bare pointer, so the caller's object must outlive the timed loop;
// herringbone passes null.
TileParams variedParams(int style, const varnex::TilePattern* pattern) {
    TileParams p;
    p.style = style;
    p.tilePattern = pattern;
    p.tileWidthVar = 0.25f;
    p.tileHeightVar = 0.25f;
    p.edgeWidthVar = 0.5f;
    p.edgeHeightVar = 0.5f;
    p.edgeWidthVarOn = p.edgeHeightVarOn = true;
    return p;
}

void lookupLoop(benchmark::State& state, const TileParams& params) {
    const std::vector<Point3>& pts = points();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnex::lookupTile(pts[i], params));
        i = (i + 1) % kPoints;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LookupStretcherVaried(benchmark::State& state) {
    varnex::TilePattern pattern;
    // Presets are counted from the first preset style, so this 3 must stay equal to the style
    // passed below.
    pattern.setPreset(3 - varnex::kFirstPresetStyle);
    lookupLoop(state, variedParams(3, &pattern));
}
BENCHMARK(BM_LookupStretcherVaried);

void BM_LookupHerringboneVaried(benchmark::State& state) {
    lookupLoop(state, variedParams(varnex::kStyleHerringbone, nullptr));
}
BENCHMARK(BM_LookupHerringboneVaried);

void BM_MapTileUVAllRandom(benchmark::State& state) {
    TileParams p;
    p.mapUV = true;
    p.pb_auto = varnex::kAutoUVFit;
    p.rotUV = varnex::kRotRandom;
    p.pb_randRot = 3.1415927f;
    p.pb_flipX = p.pb_flipY = true;
    p.pb_lock = false;
    p.pb_randSX = 0.3f;
    p.pb_randSY = 0.2f;
    p.pb_randX = 0.5f;
    p.pb_randY = 0.5f;
    p.randSizeOn = p.randOffsetOn = true;
    const std::vector<Point3>& pts = points();
    const varnex::TileRect face{0.05f, 0.05f, 3.95f, 1.95f};
    std::size_t i = 0;
    for (auto _ : state) {
        const Point3& q = pts[i];
        // Coordinates within 60 of zero shrink to 2 ± 1.8 and 1 ± 0.9, that is 0.2 to 3.8 and 0.1
        // to 1.9, so every point lies inside the face.
        const Point3 inFace(2.0f + q.x * 0.03f, 1.0f + q.y * 0.015f, q.z);
        // The third argument runs from -101000 to -96905, a different value for each point, until
        // the index wraps.
        benchmark::DoNotOptimize(varnex::mapTileUV(inFace, face, -101000 + static_cast<int>(i), p));
        i = (i + 1) % kPoints;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapTileUVAllRandom);

}  // namespace

BENCHMARK_MAIN();
