#include "host/image_files.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_map>

#include <OpenImageIO/imagecache.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/texture.h>
#include <tbb/collaborative_call_once.h>

#include "host/mip_levels.h"

namespace {

namespace fs = std::filesystem;

std::atomic<uint64_t> pixelLimit{kDefaultImagePixelLimit};
std::atomic<bool> levelsMadeHere{true};
// Numbers the readings of every file, so that a thread's texture system tells apart the
// readings of one file and the files at one address.
std::atomic<uint64_t> nextGeneration{1};

constexpr float kTextureCacheMB = 1024.0f;
// The largest full-size level whose mip levels are made here (all levels take a third more);
// the texture system makes those of larger files itself, in a cache it enlarges for them.
constexpr size_t kMostMadeLevelBytes = size_t(384) << 20;

OIIO::TextureSystem* newTextureSystem() {
    OIIO::TextureSystem* t = OIIO::TextureSystem::create(false);
    // Plain images (PNG, JPEG, ...) get their mip levels made in memory on first use.
    t->attribute("automip", 1);
    t->attribute("max_memory_MB", kTextureCacheMB);
    return t;
}

// One texture system for the process, never destroyed: it may be used by render threads
// until the very end, and its cache holds no resource the system would not free at exit.
OIIO::TextureSystem* textureSystem() {
    static OIIO::TextureSystem* ts = newTextureSystem();
    return ts;
}

// The reason OpenImageIO gives, on one line.
std::string oiioReason(std::string e) {
    std::replace(e.begin(), e.end(), '\n', ' ');
    while (!e.empty() && e.back() == ' ') e.pop_back();
    return e;
}

// RGBA from the first channels of a pixel: grey spreads to RGB, a missing alpha is 1.
void expand(const float* p, int channels, float* out) {
    switch (channels) {
        case 1: out[0] = out[1] = out[2] = p[0]; out[3] = 1.0f; break;
        case 2: out[0] = out[1] = out[2] = p[0]; out[3] = p[1]; break;
        case 3: out[0] = p[0]; out[1] = p[1]; out[2] = p[2]; out[3] = 1.0f; break;
        default: out[0] = p[0]; out[1] = p[1]; out[2] = p[2]; out[3] = p[3]; break;
    }
}

}  // namespace

uint64_t imagePixelLimit() { return pixelLimit.load(); }
void setImagePixelLimit(uint64_t pixels) { pixelLimit.store(pixels); }
bool mipLevelsMadeHere() { return levelsMadeHere.load(); }
void setMipLevelsMadeHere(bool on) { levelsMadeHere.store(on); }

struct ImageFile::Levels {
    tbb::collaborative_once_flag once;
    std::vector<MipLevel> levels;  // full size first; none where the texture system makes them
    OIIO::TypeDesc type;
    int channels = 0;
};

// Lookups of one texture system from many threads contend: each marks the file and its tile
// as used in memory that every thread writes, and on ten threads a lookup took four times as
// long as on one. A file whose levels are made here is looked up through a texture
// system of the thread's own, whose cache holds the shared levels, not copies of them.
struct ThreadTextures {
    struct Entry {
        uint64_t generation = 0;
        OIIO::TextureSystem::TextureHandle* handle = nullptr;
    };
    OIIO::TextureSystem* ts = newTextureSystem();
    std::unordered_map<const ImageFile*, Entry> files;

    ~ThreadTextures() { OIIO::TextureSystem::destroy(ts); }

    OIIO::TextureSystem::TextureHandle* handle(const ImageFile& file) {
        const uint64_t generation = file.generation_.load(std::memory_order_acquire);
        Entry& e = files[&file];
        if (e.handle && e.generation == generation) return e.handle;
        const OIIO::ustring name(file.path_);
        OIIO::ImageCache* cache = ts->imagecache();
        // The levels of an earlier reading of the file are gone.
        if (e.handle) ts->invalidate(name, true);
        e.handle = ts->get_texture_handle(name, ts->get_perthread_info());
        e.generation = generation;
        const std::vector<MipLevel>& levels = file.levels_->levels;
        // The cache holds each level of an untiled file as one tile; a file changed on disk
        // since its levels were made is read by the cache itself.
        for (size_t k = 0; k < levels.size(); ++k) {
            OIIO::ImageSpec expected;
            if (!cache->get_imagespec(name, expected, 0, static_cast<int>(k)) || expected.width != levels[k].width ||
                expected.height != levels[k].height || expected.tile_width != levels[k].width ||
                expected.tile_height != levels[k].height || expected.nchannels != file.levels_->channels ||
                expected.format != file.levels_->type) {
                cache->geterror();
                return e.handle;
            }
        }
        for (size_t k = 0; k < levels.size(); ++k) {
            // All channels (an end before the start) of the level's one tile, not copied.
            if (!cache->add_tile(name, 0, static_cast<int>(k), 0, 0, 0, 0, -1, file.levels_->type,
                                 levels[k].pixels.data(), OIIO::AutoStride, OIIO::AutoStride, OIIO::AutoStride, false))
                cache->geterror();
        }
        // The cache needs nothing more from the file.
        cache->close(name);
        return e.handle;
    }
};

namespace {

ThreadTextures& threadTextures() {
    thread_local ThreadTextures mine;
    return mine;
}

}  // namespace

float linearToDisplay(float v) {
    if (!(v > 0.0031308f)) return v > 0.0f ? v * 12.92f : 0.0f;
    return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

ImageFile::ImageFile(std::string path)
    : path_(std::move(path)), levels_(std::make_unique<Levels>()), generation_(nextGeneration.fetch_add(1)) {
    readHeader();
}

ImageFile::~ImageFile() = default;

std::string ImageFile::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void ImageFile::fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = why;
    failed_.store(true, std::memory_order_release);
}

void ImageFile::readHeader() {
    std::error_code ec;
    if (path_.empty()) return fail("no file name is given");
    const fs::file_status st = fs::status(path_, ec);
    if (ec || !fs::exists(st)) return fail("no such file");
    if (fs::is_directory(st)) return fail("is a folder, not an image file");
    // A device or a pipe would be read without end (or block the open itself).
    if (!fs::is_regular_file(st)) return fail("is a device or a pipe, not an image file");
    if (fs::is_regular_file(st) && fs::file_size(path_, ec) == 0 && !ec) return fail("the file is empty");
    auto in = OIIO::ImageInput::open(path_);
    if (!in) return fail("not an image file OpenImageIO can read (" + oiioReason(OIIO::geterror()) + ")");
    const OIIO::ImageSpec& spec = in->spec();
    const uint64_t pixels = static_cast<uint64_t>(std::max(spec.width, 0)) * static_cast<uint64_t>(std::max(spec.height, 0));
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0)
        return fail("declares no pixels (" + std::to_string(spec.width) + " x " + std::to_string(spec.height) + ")");
    if (pixels > imagePixelLimit())
        return fail("declares " + std::to_string(spec.width) + " x " + std::to_string(spec.height) +
                    " pixels, more than the limit of " + std::to_string(imagePixelLimit()) + " pixels");
    width_ = spec.width;
    height_ = spec.height;
    channels_ = std::min(spec.nchannels, 4);
    linear_ = spec.format.basetype == OIIO::TypeDesc::FLOAT || spec.format.basetype == OIIO::TypeDesc::HALF ||
              spec.format.basetype == OIIO::TypeDesc::DOUBLE;
}

const ImagePixels* ImageFile::pixels() {
    if (const ImagePixels* p = readyPixels_.load(std::memory_order_acquire)) return p;
    if (!usable()) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    if (pixelsTried_) return pixels_.get();
    pixelsTried_ = true;
    auto in = OIIO::ImageInput::open(path_);
    std::string why;
    if (in) {
        const OIIO::ImageSpec& spec = in->spec();
        const int n = spec.nchannels;
        std::vector<float> raw(static_cast<size_t>(width_) * static_cast<size_t>(height_) * static_cast<size_t>(n));
        if (spec.width == width_ && spec.height == height_ && in->read_image(0, 0, 0, n, OIIO::TypeDesc::FLOAT, raw.data())) {
            auto img = std::make_unique<ImagePixels>();
            img->width = width_;
            img->height = height_;
            img->rgba.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
            for (size_t i = 0, count = static_cast<size_t>(width_) * static_cast<size_t>(height_); i < count; ++i)
                expand(&raw[i * static_cast<size_t>(n)], channels_, &img->rgba[i * 4]);
            pixels_ = std::move(img);
            readyPixels_.store(pixels_.get(), std::memory_order_release);
            return pixels_.get();
        }
        why = spec.width == width_ && spec.height == height_ ? in->geterror() : "its size changed since it was opened";
    } else {
        why = OIIO::geterror();
    }
    error_ = "cannot read its pixels (" + oiioReason(why) + ")";
    failed_.store(true, std::memory_order_release);
    return nullptr;
}

const SummedAreaTable* ImageFile::summedArea() {
    if (const SummedAreaTable* s = readySat_.load(std::memory_order_acquire)) return s;
    const ImagePixels* img = pixels();
    if (!img) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sat_) {
        sat_ = std::make_unique<SummedAreaTable>(buildSummedAreaTable(*img));
        readySat_.store(sat_.get(), std::memory_order_release);
    }
    return sat_.get();
}

bool ImageFile::filtered(float s, float t, float ds, float dt, bool wrapS, bool wrapT, AColor& out) {
    if (!usable()) return false;
    makeLevelsOnce();
    OIIO::TextureSystem* ts = nullptr;
    OIIO::TextureSystem::TextureHandle* handle = nullptr;
    if (levelsMade()) {
        ThreadTextures& mine = threadTextures();
        ts = mine.ts;
        handle = mine.handle(*this);
    } else {
        ts = textureSystem();
        handle = static_cast<OIIO::TextureSystem::TextureHandle*>(handle_.load(std::memory_order_acquire));
        if (!handle) {
            handle = ts->get_texture_handle(OIIO::ustring(path_), ts->get_perthread_info());
            handle_.store(handle, std::memory_order_release);
        }
    }
    OIIO::TextureSystem::Perthread* thread = ts->get_perthread_info();
    OIIO::TextureOpt opt;
    // Bilinear within a level: a pixel's centre gives the pixel itself, as the other
    // filterings do.
    opt.interpmode = OIIO::TextureOpt::InterpBilinear;
    opt.swrap = wrapS ? OIIO::TextureOpt::WrapPeriodic : OIIO::TextureOpt::WrapBlack;
    opt.twrap = wrapT ? OIIO::TextureOpt::WrapPeriodic : OIIO::TextureOpt::WrapBlack;
    float r[4] = {0, 0, 0, 0};
    if (!ts->texture(handle, thread, opt, s, t, ds, 0.0f, 0.0f, dt, channels_, r)) {
        fail("cannot read its pixels (" + oiioReason(ts->geterror()) + ")");
        return false;
    }
    float c[4];
    expand(r, channels_, c);
    // Outside a square that does not repeat there is nothing, alpha included.
    if (channels_ % 2 == 1 && ((!wrapS && (s < 0.0f || s > 1.0f)) || (!wrapT && (t < 0.0f || t > 1.0f)))) c[3] = 0.0f;
    out = AColor(c[0], c[1], c[2], c[3]);
    return true;
}

void ImageFile::makeLevelsOnce() {
    // Lookups that arrive while the levels are made join in making them.
    tbb::collaborative_call_once(levels_->once, [this] { makeLevels(); });
}

// Made only for a plain image: untiled, one level, its pixels where its display window is, at
// most four channels of one type the texture system keeps as it is. For any other file, and
// whenever something here fails, the texture system makes the levels itself, the same ones.
void ImageFile::makeLevels() {
    if (!mipLevelsMadeHere()) return;
    auto in = OIIO::ImageInput::open(path_);
    if (!in) return;
    const OIIO::ImageSpec spec = in->spec();
    const bool plain = spec.tile_width == 0 && spec.depth <= 1 && spec.x == 0 && spec.y == 0 && spec.z == 0 &&
                       spec.full_x == 0 && spec.full_y == 0 && spec.full_width == spec.width &&
                       spec.full_height == spec.height && spec.width == width_ && spec.height == height_ &&
                       spec.nchannels <= 4 && spec.channelformats.empty() && madeMipLevelType(spec.format) &&
                       spec.image_bytes() <= kMostMadeLevelBytes && !in->seek_subimage(0, 1);
    if (!plain) return;
    MipLevel full{spec.width, spec.height, std::vector<std::byte>(spec.image_bytes())};
    if (!in->read_image(0, 0, 0, spec.nchannels, spec.format, full.pixels.data())) return;
    in.reset();
    levels_->levels = makeMipLevels(std::move(full), spec.format, spec.nchannels);
    levels_->type = spec.format;
    levels_->channels = spec.nchannels;
    levelsMade_.store(true, std::memory_order_release);
}

void ImageFile::reload() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readyPixels_.store(nullptr);
        readySat_.store(nullptr);
        pixels_.reset();
        sat_.reset();
        pixelsTried_ = false;
        error_.clear();
        failed_.store(false);
        width_ = height_ = channels_ = 0;
    }
    textureSystem()->invalidate(OIIO::ustring(path_), true);
    handle_.store(nullptr);
    levelsMade_.store(false);
    levels_ = std::make_unique<Levels>();
    generation_.store(nextGeneration.fetch_add(1), std::memory_order_release);
    readHeader();
}

bool isImageFileName(const std::string& path) {
    static const std::set<std::string> extensions = [] {
        std::set<std::string> e;
        for (const auto& [format, exts] : OIIO::get_extension_map())
            for (const std::string& x : exts) e.insert(OIIO::Strutil::lower(x));
        return e;
    }();
    std::string ext = fs::path(path).extension().string();
    if (ext.size() < 2) return false;
    return extensions.count(OIIO::Strutil::lower(ext.substr(1))) > 0;
}

ImageFile* openImageFile(const std::string& path) {
    // Entries live as long as the process: maps keep plain pointers to them.
    static std::mutex mutex;
    static auto* files = new std::unordered_map<std::string, std::unique_ptr<ImageFile>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto& entry = (*files)[path];
    if (!entry) entry = std::make_unique<ImageFile>(path);
    return entry.get();
}
