#include "host/image_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagecache.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/texture.h>
#include <tbb/collaborative_call_once.h>

#include "host/image_checks.h"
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
// The largest file whose bytes are held in memory; a larger one is read from its path.
constexpr uint64_t kMostSnapshotBytes = uint64_t(1) << 30;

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

// A reader of a file's bytes held in memory, which it keeps alive.
class ImageFile::SnapshotReader : public OIIO::Filesystem::IOMemReader {
public:
    explicit SnapshotReader(std::shared_ptr<const std::vector<unsigned char>> bytes)
        : IOMemReader(bytes->data(), bytes->size()), bytes_(std::move(bytes)) {}

    // Configuration hints that have OpenImageIO read through this reader.
    OIIO::ImageSpec config() {
        OIIO::ImageSpec c;
        OIIO::Filesystem::IOProxy* self = this;
        c.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &self);
        return c;
    }

private:
    std::shared_ptr<const std::vector<unsigned char>> bytes_;
};

// An opened reading of the file, from its bytes where they are held; the reader outlives
// the input that reads through it.
struct ImageFile::Input {
    std::unique_ptr<SnapshotReader> reader;
    std::unique_ptr<OIIO::ImageInput> in;
};

// Lookups of one texture system from many threads contend: each marks the file and its tile
// as used in memory that every thread writes, and on ten threads a lookup took four times as
// long as on one. A file whose levels are made here is looked up through a texture
// system of the thread's own, whose cache holds the shared levels, not copies of them.
struct ThreadTextures {
    struct Entry {
        uint64_t generation = 0;
        OIIO::TextureSystem::TextureHandle* handle = nullptr;
        std::unique_ptr<ImageFile::SnapshotReader> reader;  // this cache's reader of the file's bytes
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
        if (file.bytes_) {
            e.reader = std::make_unique<ImageFile::SnapshotReader>(file.bytes_);
            const OIIO::ImageSpec config = e.reader->config();
            cache->add_file(name, nullptr, &config, true);
        }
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

// The shared texture system forgets a file that reads from bytes about to go.
ImageFile::~ImageFile() {
    if (sharedReader_) textureSystem()->invalidate(OIIO::ustring(path_), true);
}

std::string ImageFile::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void ImageFile::fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = why;
    failed_.store(true, std::memory_order_release);
}

ImageFile::Input ImageFile::openInput() const {
    Input r;
    if (bytes_) r.reader = std::make_unique<SnapshotReader>(bytes_);
    r.in = OIIO::ImageInput::open(path_, nullptr, r.reader.get());
    return r;
}

// Reads the whole of an open regular file into bytes_, for a format OpenImageIO reads from
// memory; false (and bytes_ left empty) when the format reads only from a path or the file
// is larger than is held.
bool ImageFile::snapshot(int fd, uint64_t size) {
    if (size > kMostSnapshotBytes) return false;
    const std::string ext = fs::path(path_).extension().string();
    if (ext.size() < 2) return false;
    auto probe = OIIO::ImageInput::create(ext.substr(1));
    if (!probe || !probe->supports("ioproxy")) {
        OIIO::geterror();
        return false;
    }
    auto bytes = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(size));
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // A file cut short since it was measured holds what could be read.
    bytes->resize(got);
    bytes_ = std::move(bytes);
    return true;
}

void ImageFile::readHeader() {
    bytes_.reset();
    sharedReader_.reset();
    if (path_.empty()) return fail("no file name is given");
    // Opened without waiting, so that a pipe or a device is seen for what it is before
    // anything is read from it (opening a pipe for reading would wait for a writer).
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) return fail("no such file");
        if (e == ELOOP) return fail("its path is a loop of symbolic links");
        return fail(std::string("cannot be opened (") + std::strerror(e) + ")");
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    std::string why;
    if (!statted) why = std::string("cannot be opened (") + std::strerror(errno) + ")";
    else if (S_ISDIR(st.st_mode)) why = "is a folder, not an image file";
    // A device or a pipe would be read without end.
    else if (!S_ISREG(st.st_mode)) why = "is a device or a pipe, not an image file";
    else if (st.st_size == 0) why = "the file is empty";
    else snapshot(fd, static_cast<uint64_t>(st.st_size));
    ::close(fd);
    if (!why.empty()) return fail(why);
    if (bytes_) {
        std::string fault = jpegMetadataFault(bytes_->data(), bytes_->size());
        if (fault.empty()) fault = ddsPixelFormatFault(bytes_->data(), bytes_->size());
        if (!fault.empty()) return fail(fault);
    }
    Input r = openInput();
    if (!r.in) return fail("not an image file OpenImageIO can read (" + oiioReason(OIIO::geterror()) + ")");
    const OIIO::ImageSpec& spec = r.in->spec();
    const uint64_t depth = static_cast<uint64_t>(std::max(spec.depth, 1));
    const uint64_t pixels =
        static_cast<uint64_t>(std::max(spec.width, 0)) * static_cast<uint64_t>(std::max(spec.height, 0)) * depth;
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0)
        return fail("declares no pixels (" + std::to_string(spec.width) + " x " + std::to_string(spec.height) + ")");
    // A volume is shown by its first slice, but read whole: its every slice counts.
    const std::string size = std::to_string(spec.width) + " x " + std::to_string(spec.height) +
                             (depth > 1 ? " x " + std::to_string(depth) : std::string());
    if (pixels > imagePixelLimit())
        return fail("declares " + size + " pixels, more than the limit of " + std::to_string(imagePixelLimit()) +
                    " pixels");
    // The reader takes a file's every channel, shown or not: their data is bounded as four
    // float channels at the pixel limit are.
    const uint64_t channelBytes = static_cast<uint64_t>(spec.nchannels) * std::max<uint64_t>(spec.format.size(), 1);
    if (channelBytes > 16 && pixels * channelBytes > imagePixelLimit() * 16)
        return fail("declares " + size + " pixels of " + std::to_string(spec.nchannels) +
                    " channels, more data than the limit of " + std::to_string(imagePixelLimit()) +
                    " pixels of four float channels");
    width_ = spec.width;
    height_ = spec.height;
    channels_ = std::min(spec.nchannels, 4);
    linear_ = spec.format.basetype == OIIO::TypeDesc::FLOAT || spec.format.basetype == OIIO::TypeDesc::HALF ||
              spec.format.basetype == OIIO::TypeDesc::DOUBLE;
    // The shared texture system reads its tiles of the file from the same bytes (and forgets
    // any reader of an earlier reading of the file).
    if (bytes_) sharedReader_ = std::make_unique<SnapshotReader>(bytes_);
    const OIIO::ImageSpec config = sharedReader_ ? sharedReader_->config() : OIIO::ImageSpec();
    textureSystem()->imagecache()->add_file(OIIO::ustring(path_), nullptr, &config, true);
    textureSystem()->geterror();
}

const ImagePixels* ImageFile::pixels() {
    if (const ImagePixels* p = readyPixels_.load(std::memory_order_acquire)) return p;
    if (!usable()) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    if (pixelsTried_) return pixels_.get();
    pixelsTried_ = true;
    Input r = openInput();
    std::string why;
    if (r.in) {
        const OIIO::ImageSpec& spec = r.in->spec();
        // Only the channels shown are read, and of a volume only its first slice (the first
        // slab of tiles of a tiled one), which is all it shows: some readers decode the whole
        // volume again for every slice asked of them.
        const size_t n = static_cast<size_t>(channels_);
        const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
        const int slab = spec.depth <= 1 ? 1 : spec.tile_width ? std::clamp(spec.tile_depth, 1, spec.depth) : 1;
        std::vector<float> raw(count * static_cast<size_t>(slab) * n);
        const bool sized = spec.width == width_ && spec.height == height_;
        auto read = [&] {
            if (spec.depth <= 1) return r.in->read_image(0, 0, 0, channels_, OIIO::TypeDesc::FLOAT, raw.data());
            if (!spec.tile_width)
                return r.in->read_scanlines(0, 0, spec.y, spec.y + spec.height, spec.z, 0, channels_,
                                            OIIO::TypeDesc::FLOAT, raw.data());
            return r.in->read_tiles(0, 0, spec.x, spec.x + spec.width, spec.y, spec.y + spec.height, spec.z,
                                    spec.z + slab, 0, channels_, OIIO::TypeDesc::FLOAT, raw.data());
        };
        // OpenImageIO may answer a file cut short with success and an error left pending.
        if (sized && read() && !r.in->has_error()) {
            auto img = std::make_unique<ImagePixels>();
            img->width = width_;
            img->height = height_;
            img->rgba.resize(count * 4);
            for (size_t i = 0; i < count; ++i) expand(&raw[i * n], channels_, &img->rgba[i * 4]);
            pixels_ = std::move(img);
            readyPixels_.store(pixels_.get(), std::memory_order_release);
            return pixels_.get();
        }
        why = sized ? r.in->geterror() : "its size changed since it was opened";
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
    if (!usable()) return false;  // making the levels found the file unreadable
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
    if (!ts->texture(handle, thread, opt, s, t, ds, 0.0f, 0.0f, dt, channels_, r) || ts->has_error()) {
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
    Input r = openInput();
    if (!r.in) return;
    OIIO::ImageInput* in = r.in.get();
    const OIIO::ImageSpec spec = in->spec();
    const bool plain = spec.tile_width == 0 && spec.depth <= 1 && spec.x == 0 && spec.y == 0 && spec.z == 0 &&
                       spec.full_x == 0 && spec.full_y == 0 && spec.full_width == spec.width &&
                       spec.full_height == spec.height && spec.width == width_ && spec.height == height_ &&
                       spec.nchannels <= 4 && spec.channelformats.empty() && madeMipLevelType(spec.format) &&
                       spec.image_bytes() <= kMostMadeLevelBytes && !in->seek_subimage(0, 1);
    in->geterror();  // the missing level the test asked for is no fault
    if (!plain) return;
    MipLevel full{spec.width, spec.height, std::vector<std::byte>(spec.image_bytes())};
    if (!in->read_image(0, 0, 0, spec.nchannels, spec.format, full.pixels.data())) return;
    // A file cut short reads as success with an error left pending: it is no image to show.
    if (in->has_error()) return fail("cannot read its pixels (" + oiioReason(in->geterror()) + ")");
    r = Input();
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
