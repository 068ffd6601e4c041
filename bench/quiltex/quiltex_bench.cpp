// The host's bitmap texture per lookup for each filtering at a small footprint (a fraction of
// a pixel) and a large one (64 pixels); the Quiltex map's EvalColor per sample over 3 and 100
// bitmaps, chosen by material ID and by tile, and over 3 constant sub-maps (its own cost
// without a lookup); opening sets of 1,000 and 10,000 files; and the colour adjustment alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "host/bitmap_texture.h"
#include "host/shell.h"
#include "host/ui.h"
#include "maps/quiltex/Quiltor.h"
#include "maps/quiltex/quiltor_params.h"
#include "resources/plugin_module.h"
#include "tests/common/fake_sc.h"

namespace quiltor {
namespace {

namespace fs = std::filesystem;

// The test shading context without its result cache, so that every call evaluates.
class BenchSC : public varnex::fake::FakeSC {
public:
    bool GetCache(Texmap*, AColor&) override { return false; }
    void PutCache(Texmap*, const AColor&) override {}
};

// n images of 512 x 512, each its own gradient, written once into a folder of the run.
std::vector<std::string> images(int n) {
    static std::vector<std::string> made;
    const fs::path dir = fs::temp_directory_path() / "quiltex_bench_images";
    fs::create_directories(dir);
    while (static_cast<int>(made.size()) < n) {
        const int k = static_cast<int>(made.size());
        const std::string path = (dir / ("image_" + std::to_string(k) + ".png")).string();
        if (!fs::exists(path)) {
            std::vector<float> px(512 * 512 * 3);
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) {
                    float* p = &px[(static_cast<size_t>(y) * 512 + static_cast<size_t>(x)) * 3];
                    p[0] = x / 511.0f;
                    p[1] = y / 511.0f;
                    p[2] = (k % 10) / 9.0f;
                }
            auto out = OIIO::ImageOutput::create(path);
            out->open(path, OIIO::ImageSpec(512, 512, 3, OIIO::TypeDesc::UINT8));
            out->write_image(OIIO::TypeDesc::FLOAT, px.data());
            out->close();
        }
        made.push_back(path);
    }
    return std::vector<std::string>(made.begin(), made.begin() + n);
}

BitmapTex* bitmapOf(const std::string& path, int filter) {
    BitmapTex* b = NewDefaultBitmapTex();
    b->SetName(fs::path(path).filename().string());
    b->SetMapName(path.c_str());
    b->SetFilterType(filter);
    Interval v = FOREVER;
    b->Update(0, v);
    return b;
}

// Samples walk the image diagonally; the footprint is the change of UV per pixel.
void BM_BitmapLookup(benchmark::State& state) {
    const int filter = static_cast<int>(state.range(0));
    const float footprint = state.range(1) ? 64.0f / 512.0f : 0.3f / 512.0f;
    BitmapTex* b = bitmapOf(images(1)[0], filter);
    BenchSC sc;
    sc.setDUVW(1, Point3(footprint, footprint, 0));
    float t = 0.0f;
    sc.setUVW(1, Point3(0.5f, 0.5f, 0));
    b->EvalColor(sc);  // the first lookup reads the file and builds the tables
    for (auto _ : state) {
        sc.setUVW(1, Point3(t, 0.37f * t, 0.0f));
        t = t < 8.0f ? t + 0.00137f : 0.0f;
        benchmark::DoNotOptimize(b->EvalColor(sc));
    }
    state.SetItemsProcessed(state.iterations());
    b->DeleteMe();
}
BENCHMARK(BM_BitmapLookup)
    ->ArgNames({"filtering", "large"})
    ->Args({FILTER_PYR, 0})->Args({FILTER_PYR, 1})
    ->Args({FILTER_SAT, 0})->Args({FILTER_SAT, 1})
    ->Args({FILTER_NADA, 0})->Args({FILTER_NADA, 1});

Quiltor* quiltex(const std::vector<Texmap*>& subs, int rndBy) {
    static HostModule module;
    varnex::attachModule(&module, "Quiltor");
    auto* q = static_cast<Quiltor*>(GetQuiltorDesc()->Create(FALSE));
    IParamBlock2* pb = q->GetParamBlock(0);
    pb->SetCount(quiltexparam::submaps, static_cast<int>(subs.size()));
    for (size_t i = 0; i < subs.size(); ++i) pb->SetValue(quiltexparam::submaps, 0, subs[i], static_cast<int>(i));
    pb->SetValue(quiltexparam::rnd_by, 0, rndBy);
    pb->SetValue(quiltexparam::rnd_gamma, 0, 0.3f);
    pb->SetValue(quiltexparam::rnd_hue, 0, 20.0f);
    pb->SetValue(quiltexparam::rnd_sat, 0, 15.0f);
    pb->SetValue(quiltexparam::filtering, 0, FILTER_SAT);
    q->RenderBegin(0, 0);
    Interval v = FOREVER;
    q->Update(0, v);
    return q;
}

// A constant sub-map: what Quiltex costs without any lookup under it.
class Flat : public Texmap {
public:
    AColor EvalColor(ShadeContext&) override { return AColor(0.6f, 0.4f, 0.3f, 1.0f); }
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(); }
    void Update(TimeValue, Interval&) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
};

// range(0): sub-maps (0: three constant ones); range(1): 0 by material ID, 2 by tile.
void BM_QuiltexEvalColor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Texmap*> subs;
    if (n == 0) {
        for (int i = 0; i < 3; ++i) subs.push_back(new Flat());
    } else {
        for (const std::string& p : images(n)) subs.push_back(bitmapOf(p, FILTER_SAT));
    }
    Quiltor* q = quiltex(subs, static_cast<int>(state.range(1)));
    BenchSC sc;
    sc.setDUVW(1, Point3(1.0f / 512, 1.0f / 512, 0));
    // Every sub-map read once before timing.
    for (int i = 0; i < 4 * static_cast<int>(subs.size()) + 64; ++i) {
        sc.mtlNum = i;
        sc.setUVW(99, Point3(static_cast<float>(i), static_cast<float>(i), static_cast<float>(i)));
        q->EvalColor(sc);
    }
    float t = 0.0f;
    int k = 0;
    for (auto _ : state) {
        sc.mtlNum = k & 63;
        sc.setUVW(99, Point3(static_cast<float>(k & 1023), 0, static_cast<float>(k & 1023)));
        sc.setUVW(1, Point3(t, 0.37f * t, 0.0f));
        t = t < 1.0f ? t + 0.00137f : 0.0f;
        ++k;
        benchmark::DoNotOptimize(q->EvalColor(sc));
    }
    state.SetItemsProcessed(state.iterations());
    q->DeleteMe();
}
BENCHMARK(BM_QuiltexEvalColor)
    ->ArgNames({"images", "by"})
    ->Args({0, 0})->Args({3, 0})->Args({100, 0})->Args({3, 2})->Args({100, 2});

// Opening a set of n files through the rollout's button: one bitmap per file appended to the
// table and every header read at the Update. Linear in n: 10,000 files cost ten times 1,000.
void BM_OpenFiles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / "quiltex_bench_set";
    fs::create_directories(dir);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.push_back("tiny_" + std::to_string(i) + ".png");
        const std::string path = (dir / names.back()).string();
        if (fs::exists(path)) continue;
        const float px[3] = {i % 7 / 6.0f, 0.5f, 0.5f};
        auto out = OIIO::ImageOutput::create(path);
        out->open(path, OIIO::ImageSpec(1, 1, 3, OIIO::TypeDesc::UINT8));
        out->write_image(OIIO::TypeDesc::FLOAT, px);
        out->close();
    }
    SetFileChooser([&](const OpenFileRequest&, OpenFileAnswer& a) {
        a.folder = dir.string();
        a.names = names;
        return true;
    });
    for (auto _ : state) {
        Quiltor* q = quiltex({}, kRandomizeByMaterial);
        q->loadFiles(nullptr);
        benchmark::DoNotOptimize(q->NumSubTexmaps());
        state.PauseTiming();
        q->DeleteMe();
        state.ResumeTiming();
    }
    SetFileChooser(nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OpenFiles)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ColorAdjustment(benchmark::State& state) {
    QuiltexAdjust a;
    a.rndGamma = 0.3f;
    a.rndHue = 20.0f;
    a.rndSat = 15.0f;
    int n = 0;
    AColor c(0.6f, 0.4f, 0.3f, 1.0f);
    for (auto _ : state) {
        seedSelection(n++ & 255, 12345);
        benchmark::DoNotOptimize(c = adjustColor(c, a));
        c.r = c.r * 0.5f + 0.3f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColorAdjustment);

}  // namespace
}  // namespace quiltor

BENCHMARK_MAIN();
