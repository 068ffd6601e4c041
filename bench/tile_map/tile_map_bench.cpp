// The tile map's EvalColor per sample through a shading context: the reset map's Stretcher
// bond with plain colours, the same with a colour sub-map (with and without the per-tile
// number), herringbone with per-tile mapping (random rotation, size and offset) handing the
// tile UVW and number to a sub-map, and the bump.
#include <benchmark/benchmark.h>

#include "host/ui.h"
#include "maps/tile/VarnexTile.h"
#include "resources/plugin_module.h"
#include "bench/common/bench_sc.h"

namespace varnex {
namespace {

using bench::BenchSC;

// A cheap colour sub-map that reads the per-tile channels, as a bitmap on the tile would.
class ChannelMap : public Texmap {
public:
    AColor EvalColor(ShadeContext& sc) override {
        const Point3 uvw = sc.UVW(1);
        const Point3 tile = sc.UVW(99);
        return AColor(uvw.x, uvw.y, tile.z * 1e-6f, 1.0f);
    }
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
    void Update(TimeValue, Interval&) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0005); }
};

VarnexTile* makeMap() {
    static HostModule module;
    attachModule(&module, "VarnexNoise");
    return static_cast<VarnexTile*>(GetVarnexTileDesc()->Create(FALSE));
}

void update(VarnexTile* map) {
    Interval v = FOREVER;
    map->Update(0, v);
}

// Samples walk a line across some 40 by 30 tiles of 4 by 2 units in map channel 1 (real-world
// units), through tile bodies, soft borders, corners and mortar alike.
template <class Eval>
void walk(benchmark::State& state, VarnexTile* map, Eval eval) {
    BenchSC sc;
    float t = 0.0f;
    for (auto _ : state) {
        sc.setUVW(1, Point3(-80.0f + t, 30.0f - 0.37f * t, 0.0f));
        sc.offerFrames();
        t = t < 160.0f ? t + 0.0137f : 0.0f;
        benchmark::DoNotOptimize(eval(sc));
    }
    state.SetItemsProcessed(state.iterations());
    map->DeleteMe();
}

void BM_StretcherBond(benchmark::State& state) {
    VarnexTile* map = makeMap();
    update(map);
    walk(state, map, [&](ShadeContext& sc) { return map->EvalColor(sc); });
}

void BM_StretcherBondWithColourMap(benchmark::State& state) {
    VarnexTile* map = makeMap();
    map->SetSubTexmap(0, new ChannelMap());
    update(map);
    walk(state, map, [&](ShadeContext& sc) { return map->EvalColor(sc); });
}

// The same with the per-tile number off as well: no option needs a tile channel, so the
// sub-map is handed the incoming context.
void BM_StretcherBondWithColourMapNoTileChannels(benchmark::State& state) {
    VarnexTile* map = makeMap();
    map->GetParamBlockByID(tile_params)->SetValue(tilemain::pb_randZ, 0, false);
    map->SetSubTexmap(0, new ChannelMap());
    update(map);
    walk(state, map, [&](ShadeContext& sc) { return map->EvalColor(sc); });
}

void BM_HerringboneTileMapping(benchmark::State& state) {
    VarnexTile* map = makeMap();
    IParamBlock2* pb = map->GetParamBlockByID(tile_params);
    pb->SetValue(tilemain::style, 0, kStyleHerringbone);
    pb->SetValue(tilemain::mapUV, 0, true);
    pb->SetValue(tilemain::rotUV, 0, kRotRandom);
    pb->SetValue(tilemain::pb_randSX, 0, 0.2f);
    pb->SetValue(tilemain::pb_randX, 0, 0.3f);
    pb->SetValue(tilemain::pb_randY, 0, 0.3f);
    map->SetSubTexmap(0, new ChannelMap());
    update(map);
    walk(state, map, [&](ShadeContext& sc) { return map->EvalColor(sc); });
}

void BM_StretcherBondBump(benchmark::State& state) {
    VarnexTile* map = makeMap();
    update(map);
    walk(state, map, [&](ShadeContext& sc) { return map->EvalNormalPerturb(sc); });
}

BENCHMARK(BM_StretcherBond);
BENCHMARK(BM_StretcherBondWithColourMap);
BENCHMARK(BM_StretcherBondWithColourMapNoTileChannels);
BENCHMARK(BM_HerringboneTileMapping);
BENCHMARK(BM_StretcherBondBump);

}  // namespace
}  // namespace varnex

BENCHMARK_MAIN();
