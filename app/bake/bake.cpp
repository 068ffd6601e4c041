#include "app/bake/bake.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "app/bake/margin.h"
#include "app/bake/uv_layout.h"
#include "app/render/interrupt.h"
#include "app/render/render_context.h"

namespace varnex {

namespace {

// An image of the tile's size whose texels the bake's rows write, each once.
Image unwritten(int w, int h, int channels) {
    Image im;
    im.width = w;
    im.height = h;
    im.channels = channels;
    im.pixels.resize(static_cast<size_t>(w) * h * channels);
    return im;
}

// The background of an output where no triangle lies: transparent black, and for a normal
// map the unperturbed normal, transparent.
void background(OutputKind kind, float* texel, int channels) {
    std::fill_n(texel, channels, 0.0f);
    if (kind == OutputKind::Normal) {
        texel[0] = 0.5f;
        texel[1] = 0.5f;
        texel[2] = 1.0f;
    }
}

// The tile's images, baked over `baked`, cut to the region asked for and placed in the tile as
// a crop of a render is.
void placeTexels(BakedTile& tile, const PixelRegion& baked, const BakeSettings& settings) {
    const PixelRegion r = settings.region.value_or(PixelRegion{0, 0, settings.width, settings.height});
    const int bw = baked.width();
    const auto cut = [&](const auto& from, auto& into, int channels) {
        for (int y = r.y0; y < r.y1; ++y)
            std::copy_n(&from[(static_cast<size_t>(y - baked.y0) * bw + (r.x0 - baked.x0)) * channels],
                        static_cast<size_t>(r.width()) * channels,
                        &into[static_cast<size_t>(y - r.y0) * r.width() * channels]);
    };
    for (Image& im : tile.images) {
        if (r != baked) {
            Image part;
            part.width = r.width();
            part.height = r.height();
            part.channels = im.channels;
            part.pixels.resize(static_cast<size_t>(part.width) * part.height * part.channels);
            cut(im.pixels, part.pixels, im.channels);
            im = std::move(part);
        }
        if (settings.region) {
            im.x = r.x0;
            im.y = r.y0;
            im.fullWidth = settings.width;
            im.fullHeight = settings.height;
        }
    }
    if (r != baked) {
        std::vector<uint8_t> covered(static_cast<size_t>(r.width()) * r.height());
        cut(tile.covered, covered, 1);
        tile.covered = std::move(covered);
    }
}

SampleOutputSettings outputSettings(const BakeSettings& settings) {
    SampleOutputSettings s;
    s.outputs = settings.outputs;
    s.lit = false;
    s.bumpAmount = settings.bumpAmount;
    s.normals = settings.normals;
    s.tangentChannel = settings.channel;
    return s;
}

class TexelBaker {
public:
    TexelBaker(RenderObject& object, const SampleShader& shader, const BakeSettings& settings)
        : object_(object), outputs_(shader, outputSettings(settings)), settings_(settings),
          step_(1.0f / std::sqrt(static_cast<float>(std::max(settings.samples, 1)))) {}

    // Bakes texel (x, y) of the tile from the locations of its samples; false where no
    // triangle lies under any of them. The texel is the mean of the samples that meet a
    // triangle: at an island's border it holds the island's value, not a blend with the
    // background.
    // i: the texel's index in the tile's images.
    bool texel(RenderShadeContext& sc, BakedTile& tile, int x, int y, size_t i, const UVLocation* located,
               bool& overlap) const {
        float acc[SampleOutputs::MAX_CHANNELS] = {};
        int hits = 0;
        const int n = std::max(settings_.samples, 1);
        for (int k = 0; k < n; ++k) {
            const UVLocation& at = located[k];
            if (at.triangle < 0) continue;
            overlap = overlap || at.overlap;
            ++hits;
            sample(sc.sample(), at, x, y);
            sc.begin();
            outputs_.surface(sc, nullptr, acc);
        }
        if (hits == 0) {
            for (size_t o = 0; o < tile.images.size(); ++o) {
                Image& im = tile.images[o];
                background(settings_.outputs[o], &im.pixels[i * im.channels], im.channels);
            }
            return false;
        }
        const float inv = 1.0f / static_cast<float>(hits);
        for (size_t o = 0; o < tile.images.size(); ++o) {
            Image& im = tile.images[o];
            const float* src = acc + outputs_.offset(o);
            for (int c = 0; c < im.channels; ++c) im.pixels[i * im.channels + c] = src[c] * inv;
        }
        return true;
    }

private:
    // The shading sample at a layout point: the surface point, seen straight on, with the
    // footprint of one sample step along the texel grid (U right, V up; rows run down).
    void sample(SurfaceSample& s, const UVLocation& at, int x, int y) const {
        Hit hit;
        hit.face = at.triangle;
        hit.bary = at.bary;
        const MeshData& m = *object_.mesh();
        hit.pObj = interpolate(m.positions, m.triangles[at.triangle], at.bary);
        Point3 outward, geometric;
        meshSurface(object_, hit, s, outward, geometric);
        s.v = -outward;
        s.backFace = false;
        s.n = outward;
        s.gn = DotProd(geometric, outward) < 0.0f ? -geometric : geometric;
        const float du = step_ / static_cast<float>(settings_.width), dv = step_ / static_cast<float>(settings_.height);
        const ChannelSample& c = s.channels[settings_.channel - 1];
        s.dPdx = c.dPdu * du;
        s.dPdy = c.dPdv * -dv;
        setFootprints(s);
        s.px = x;
        s.py = y;
        s.screenUV = Point2((static_cast<float>(x) + 0.5f) / static_cast<float>(settings_.width),
                            1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(settings_.height));
        s.dScreenUV = Point2(du, dv);
    }

    RenderObject& object_;
    const SampleOutputs outputs_;
    const BakeSettings& settings_;
    float step_;  // the side of one sample's share of the texel, in texels
};

}  // namespace

Point2 texelUV(int udim, int x, int y, int width, int height, Point2 offset) {
    return Point2(static_cast<float>(udimColumn(udim)) + (static_cast<float>(x) + offset.x) / static_cast<float>(width),
                  static_cast<float>(udimRow(udim)) + 1.0f - (static_cast<float>(y) + offset.y) / static_cast<float>(height));
}

ViewDesc bakeViewOf(ViewDesc scene) {
    CameraDesc& c = scene.camera;
    c = CameraDesc();
    c.position = Point3(0.0f, 0.0f, 0.0f);
    c.target = Point3(0.0f, 0.0f, -1.0f);
    c.up = Point3(0.0f, 1.0f, 0.0f);
    return scene;
}

PixelRegion bakedTexels(const BakeSettings& settings) {
    if (!settings.region) return PixelRegion{0, 0, settings.width, settings.height};
    const PixelRegion& r = *settings.region;
    const int m = std::max(settings.margin, 0);
    return PixelRegion{std::max(r.x0 - m, 0), std::max(r.y0 - m, 0), std::min(r.x1 + m, settings.width),
                       std::min(r.y1 + m, settings.height)};
}

std::string bakeProblem(const RenderObject& object, int channel) {
    const std::string name = object.desc().name.empty() ? std::string("the object") : "\"" + object.desc().name + "\"";
    const MeshData* m = object.mesh();
    if (!m) return name + " is not a mesh; only meshes have a UV layout to bake into";
    if (channel >= 1 && channel <= m->numChannels()) return "";
    if (m->numChannels() == 0) return name + " (" + object.desc().meshFile + ") has no UVs to bake into";
    std::string list;
    for (int c = 1; c <= m->numChannels(); ++c) list += (c > 1 ? ", " : "") + std::to_string(c);
    return name + " (" + object.desc().meshFile + ") has no map channel " + std::to_string(channel) +
           "; its channels: " + list;
}

BakeResult bake(const RenderView& view, RenderObject& object, const SampleShader& shader, const BakeSettings& settings) {
    BakeResult result;
    const UVLayout layout(*object.mesh(), settings.channel - 1);
    result.outsideTriangles = layout.outsideTriangles();
    result.beyondTriangles = layout.beyondTriangles();
    const int n = std::max(settings.samples, 1);
    const TexelBaker baker(object, shader, settings);
    // The texels baked, in the tile; the images hold them alone (w x h).
    const PixelRegion baked = bakedTexels(settings);
    const int w = baked.width(), h = baked.height();
    // Blocks of texels: a band of rows of the layout's tiles (of those baked), split across so
    // that a block's samples stay few whatever the size and the samples per texel.
    const int blockWidth = std::clamp(65536 / (UVTile::BAND * n), 1, w);
    const int firstBand = baked.y0 / UVTile::BAND;
    const int across = (w + blockWidth - 1) / blockWidth, bands = (baked.y1 + UVTile::BAND - 1) / UVTile::BAND - firstBand;
    const int totalBlocks = across * bands * static_cast<int>(layout.tiles().size());
    std::atomic<int> blocksDone{0};
    struct BlockBuffers {
        std::vector<Point2> points;
        std::vector<UVLocation> located;
    };
    tbb::enumerable_thread_specific<BlockBuffers> buffers;

    const int threads = settings.threads > 0 ? settings.threads : tbb::info::default_concurrency();
    tbb::task_arena arena(threads);
    tbb::enumerable_thread_specific<RenderShadeContext> contexts(
        [&] { return RenderShadeContext(view, settings.time, settings.filterMaps); });
    std::atomic<long> overlaps{0};

    for (int udim : layout.tiles()) {
        BakedTile tile;
        tile.udim = udim;
        tile.images.resize(settings.outputs.size());
        runWithRenderStacks([&] { arena.execute([&] {
            // The images are not cleared beforehand: each block's thread writes its texels, baked
            // or background, so their memory is first touched side by side (at 2048 x 2048 a
            // clearing pass costs as much as a tenth of the texels' work).
            for (size_t i = 0; i < settings.outputs.size(); ++i)
                tile.images[i] = unwritten(w, h, outputChannels(settings.outputs[i]));
            tile.covered.resize(static_cast<size_t>(w) * h);
            const UVTile located(layout, udim, settings.width, settings.height);
            tbb::parallel_for(tbb::blocked_range<int>(0, across * bands), [&](const tbb::blocked_range<int>& blocks) {
                RenderShadeContext& sc = contexts.local();
                BlockBuffers& buf = buffers.local();
                long blockOverlaps = 0;
                for (int b = blocks.begin(); b != blocks.end(); ++b) {
                    TexelBlock block;
                    block.x0 = baked.x0 + (b % across) * blockWidth;
                    block.x1 = std::min(baked.x1, block.x0 + blockWidth);
                    const int band = firstBand + b / across;
                    block.y0 = std::max(baked.y0, band * UVTile::BAND);
                    block.y1 = std::min(baked.y1, (band + 1) * UVTile::BAND);
                    block.samples = n;
                    const size_t count = static_cast<size_t>(block.x1 - block.x0) * (block.y1 - block.y0) * n;
                    buf.points.resize(count);
                    buf.located.resize(count);
                    size_t i = 0;
                    for (int y = block.y0; y < block.y1; ++y)
                        for (int x = block.x0; x < block.x1; ++x)
                            for (int k = 0; k < n; ++k)
                                buf.points[i++] = texelUV(udim, x, y, settings.width, settings.height, samplePosition(x, y, k, n));
                    located.locate(block, buf.points.data(), buf.located.data());
                    i = 0;
                    for (int y = block.y0; y < block.y1; ++y)
                        for (int x = block.x0; x < block.x1; ++x, i += n) {
                            if (interrupted()) return;  // the caller sees it too and keeps nothing
                            bool overlap = false;
                            const size_t at = static_cast<size_t>(y - baked.y0) * w + (x - baked.x0);
                            tile.covered[at] = baker.texel(sc, tile, x, y, at, buf.located.data() + i, overlap) ? 1 : 0;
                            if (overlap) ++blockOverlaps;
                        }
                    if (settings.progress) settings.progress->advance(++blocksDone, totalBlocks);
                }
                overlaps += blockOverlaps;
            });
            if (interrupted()) return;
            std::vector<Image*> images;
            for (Image& im : tile.images) images.push_back(&im);
            std::vector<uint8_t> grown = tile.covered;
            extendIslands(images, grown, w, h, settings.margin);
            placeTexels(tile, baked, settings);
        }); });
        result.tiles.push_back(std::move(tile));
        if (interrupted()) break;
    }
    result.overlapTexels = overlaps.load();
    std::bitset<128> missing;
    for (const RenderShadeContext& sc : contexts) missing |= sc.missingChannels();
    for (size_t ch = 0; ch < missing.size(); ++ch)
        if (missing.test(ch)) result.missingChannels.push_back(static_cast<int>(ch));
    return result;
}

}  // namespace varnex
