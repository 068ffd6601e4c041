#include "app/render/image_writer.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <memory>

#include "app/render/atomic_file.h"
#include "app/render/interrupt.h"
#include "app/render/png_deflate.h"

namespace varnex {

namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The depths each format offers, the first its default.
struct FormatRow {
    const char* name;
    int depths[3];
    bool floatAt32;
    bool alpha;
    int maxChannels;
};
constexpr FormatRow FORMATS[] = {
    {"png", {8, 16, 0}, false, true, 4},
    {"jpeg", {8, 0, 0}, false, false, 3},
    {"tiff", {8, 16, 32}, true, true, 0},
    {"openexr", {32, 16, 0}, true, true, 0},
    {"hdr", {32, 0, 0}, true, false, 3},
    {"targa", {8, 0, 0}, false, true, 4},
    {"bmp", {8, 0, 0}, false, false, 3},
};

// Compression names by format, as OpenImageIO takes them.
const char* const EXR_COMPRESSION[] = {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"};
const char* const TIFF_COMPRESSION[] = {"none", "lzw", "zip", "packbits"};
// zlib levels of PNG files.
const char* const PNG_COMPRESSION[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr int PNG_DEFAULT_LEVEL = 3;
// The writer takes the rows a band at a time: OpenEXR compresses the chunks of one call
// (16 to 256 rows each) side by side, and OpenImageIO's TIFF writer the strips, so a band
// holds many of them, and a whole number (chunks and strips are powers of two up to 256 rows).
constexpr size_t WRITE_BAND_BYTES = size_t{16} << 20;
constexpr int WRITE_BAND_STEP = 256;
// A format written as one compressed stream (PNG) takes small bands: the next one is
// prepared while the writer compresses.
constexpr int WRITE_STREAM_BAND_ROWS = 64;
// Writes to the file are gathered up to this size: some formats' writers hand over a few
// bytes at a time (Radiance HDR's run lengths), one system call each.
constexpr size_t WRITE_BUFFER_BYTES = size_t{1} << 20;
// What memory the texture maker leaves unset holds (malloc's M_PERTURB fills it with the
// complement of this byte): zero.
constexpr int TEXTURE_PADDING_BYTE = 0xff;

template <size_t N>
bool among(const std::string& s, const char* const (&names)[N], std::string& list) {
    list.clear();
    bool found = false;
    for (const char* n : names) {
        list += std::string(list.empty() ? "" : ", ") + n;
        found = found || s == n;
    }
    return found;
}

std::string depthList(const FormatRow& f) {
    std::string list;
    for (int d : f.depths)
        if (d) list += std::string(list.empty() ? "" : " or ") + std::to_string(d);
    return list;
}

OIIO::TypeDesc storedType(const ImageFormat& f) {
    if (f.floating) return f.bits == 16 ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::FLOAT;
    return f.bits == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8;
}

// The channels the format keeps of n: extra channels dropped (alpha where the format has
// none); the file's channels add grey RGB for one channel where the format needs three.
int keptChannels(int n, const ImageFormat& f) {
    return f.maxChannels && n > f.maxChannels ? f.maxChannels : !f.alpha && n == 4 ? 3 : n;
}
int fileChannels(int n, const ImageFormat& f) {
    const int keep = keptChannels(n, f);
    return f.name == "hdr" && keep == 1 ? 3 : keep;
}

// The channels of several parts (images of one width, the same rows) side by side, as the
// file keeps them, one row at a time: the image is never held twice. Integer formats get
// finite values (they clamp on conversion, and a NaN would convert to an arbitrary value).
class RowFitter {
public:
    RowFitter(const std::vector<int>& partChannels, int width, const ImageFormat& f)
        : width_(width), floating_(f.floating) {
        int total = 0;
        for (int c : partChannels) total += c;
        const int keep = keptChannels(total, f);
        channels_ = fileChannels(total, f);
        for (int c = 0; c < channels_; ++c) {
            int src = std::min(c, keep - 1);
            size_t part = 0;
            while (src >= partChannels[part]) src -= partChannels[part++];
            sources_.push_back({part, src});
        }
    }
    int channels() const { return channels_; }
    size_t rowValues() const { return static_cast<size_t>(width_) * channels_; }
    // Row y of the parts into values of its own (rowValues() floats): rows may be fitted side by side.
    void row(const std::vector<const Image*>& parts, int y, float* out) const {
        for (int x = 0; x < width_; ++x) {
            for (int c = 0; c < channels_; ++c) {
                const Image& p = *parts[sources_[c].first];
                float v = p.pixels[(static_cast<size_t>(y) * width_ + x) * p.channels + sources_[c].second];
                if (!floating_ && !std::isfinite(v)) v = v > 0.0f ? 1.0f : 0.0f;
                out[static_cast<size_t>(x) * channels_ + c] = v;
            }
        }
    }

private:
    int width_;
    bool floating_;
    int channels_ = 0;
    std::vector<std::pair<size_t, int>> sources_;  // part and its channel, by file channel
};

// OpenImageIO's format writers write through this into the atomic file, which keeps the
// first failure of the disk and lets the library go on to its end: a library that sees a
// failed write may end the process (the JPEG library does) or report success anyway (the
// PNG library does).
class AtomicFileProxy final : public OIIO::Filesystem::IOProxy {
public:
    explicit AtomicFileProxy(AtomicFile& file) : IOProxy(file.temporaryPath(), Write), file_(file) {}
    ~AtomicFileProxy() override { flush(); }
    const char* proxytype() const override { return "atomicfile"; }
    void close() override {
        flush();
        m_mode = Closed;
    }
    size_t read(void* buf, size_t size) override {
        flush();
        const size_t n = file_.pread(buf, size, m_pos);
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    size_t write(const void* buf, size_t size) override {
        put(buf, size, m_pos);
        m_pos += static_cast<int64_t>(size);
        return size;
    }
    size_t pread(void* buf, size_t size, int64_t offset) override {
        flush();
        return file_.pread(buf, size, offset);
    }
    size_t pwrite(const void* buf, size_t size, int64_t offset) override {
        put(buf, size, offset);
        return size;
    }
    size_t size() const override {
        return std::max(file_.size(), static_cast<size_t>(pendingAt_) + pending_.size());
    }
    // Hands the gathered bytes to the file.
    void flush() {
        if (!pending_.empty()) file_.pwrite(pending_.data(), pending_.size(), pendingAt_);
        pending_.clear();
    }

private:
    // Bytes that continue the gathered ones join them; any other write goes after them, in
    // the order the writer made it, so the file ends up as if written at once.
    void put(const void* buf, size_t size, int64_t offset) {
        if (offset != pendingAt_ + static_cast<int64_t>(pending_.size()) || pending_.size() + size > WRITE_BUFFER_BYTES)
            flush();
        if (size >= WRITE_BUFFER_BYTES) {
            file_.pwrite(buf, size, offset);
            return;
        }
        if (pending_.empty()) {
            pending_.reserve(WRITE_BUFFER_BYTES);
            pendingAt_ = offset;
        }
        pending_.insert(pending_.end(), static_cast<const char*>(buf), static_cast<const char*>(buf) + size);
    }

    AtomicFile& file_;
    std::vector<char> pending_;
    int64_t pendingAt_ = 0;
};

// Whether a written file reads back as an image of the size and channels written.
bool readsBack(const std::string& file, const OIIO::ImageSpec& spec) {
    auto in = OIIO::ImageInput::open(file);
    if (!in) {
        OIIO::geterror();
        return false;
    }
    const OIIO::ImageSpec& got = in->spec();
    return got.width == spec.width && got.height == spec.height && got.nchannels == spec.nchannels;
}

OIIO::ImageSpec fileSpec(const Image& image, const ImageFormat& f, const ImageWriteOptions& o) {
    OIIO::ImageSpec spec(image.width, image.height, image.channels, storedType(f));
    if (image.fullWidth > 0 && image.fullHeight > 0) {
        // A crop keeps its place: the data window inside the full image's display window.
        spec.x = image.x;
        spec.y = image.y;
        spec.full_width = image.fullWidth;
        spec.full_height = image.fullHeight;
    }
    if (o.channelNames.size() == static_cast<size_t>(image.channels)) {
        spec.channelnames = o.channelNames;
        spec.alpha_channel = -1;
        for (int c = 0; c < image.channels; ++c)
            if (o.channelNames[c] == "A") spec.alpha_channel = c;
    } else if (image.channels == 1) {
        spec.channelnames = {"Y"};
    } else if (image.channels == 4) {
        spec.alpha_channel = 3;
    }
    if (!o.colorSpace.empty()) spec.attribute("varnex:colorSpace", o.colorSpace);
    // PNG keeps the tag as its sRGB chunk, JPEG in its EXIF data; OpenImageIO's TIFF writer
    // makes an EXIF directory of it that it cannot write through a stream; the texture maker
    // writes its file by name.
    if (!o.oiioColorSpace.empty() && (f.name == "png" || f.name == "jpeg" || f.texture))
        spec.attribute("oiio:ColorSpace", o.oiioColorSpace);
    if (o.chromaticities.size() == 8 && f.name == "openexr")
        spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), o.chromaticities.data());
    if (!o.iccProfile.empty() && f.name != "openexr" && f.name != "hdr")
        spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, static_cast<int>(o.iccProfile.size())),
                       o.iccProfile.data());
    if (f.name == "jpeg" && o.quality > 0) spec.attribute("Compression", "jpeg:" + std::to_string(o.quality));
    if (f.name == "png") {
        // zlib's level 6 (OpenImageIO's default) costs twice the time of level 3 for a file a
        // fifth smaller; level 3 writes a 2048 x 2048 image faster than the demo renders it.
        spec.attribute("png:compressionLevel", o.compression.empty() ? PNG_DEFAULT_LEVEL : std::stoi(o.compression));
    } else if (!o.compression.empty()) {
        spec.attribute("compression", o.compression);
    }
    for (const auto& [key, value] : o.metadata) spec.attribute(key, value);
    return spec;
}

// Rows per band: about WRITE_BAND_BYTES of stored values, a whole number of steps.
int writeBandRows(size_t rowBytes, int height) {
    const size_t rows = (WRITE_BAND_BYTES / std::max<size_t>(rowBytes, 1) + WRITE_BAND_STEP - 1) / WRITE_BAND_STEP;
    return static_cast<int>(std::min<size_t>(std::max<size_t>(rows, 1) * WRITE_BAND_STEP, static_cast<size_t>(height)));
}

// The texture maker's settings for a .tx of the format.
OIIO::ImageSpec textureConfig(const ImageFormat& f, const OIIO::ImageSpec& spec) {
    OIIO::ImageSpec config;
    config.format = storedType(f);
    config.tile_width = config.tile_height = 64;
    config.attribute("maketx:fileformatname", "tiff");
    config.attribute("maketx:filtername", "box");
    for (const OIIO::ParamValue& p : spec.extra_attribs) config.extra_attribs.push_back(p);
    return config;
}

int writeThreads(int threads) { return threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Rows the stream stages before handing them to the format's writer: for a PNG, blocks of
// rows that as many threads deflate at once (a fixed number, so that the memory a stream
// holds does not depend on the machine).
constexpr int PNG_BLOCKS_AT_ONCE = 8;
int stagedRows(const ImageFormat& f, size_t rowBytes, int height, int) {
    if (f.name == "png") {
        const size_t block = std::max<size_t>(1, PngDeflater::BLOCK_BYTES / std::max<size_t>(rowBytes, 1));
        const size_t rows = block * static_cast<size_t>(PNG_BLOCKS_AT_ONCE);
        return static_cast<int>(std::min<size_t>(rows, static_cast<size_t>(height)));
    }
    const bool sideBySide = f.name == "openexr" || f.name == "tiff";
    return sideBySide ? writeBandRows(rowBytes, height) : std::min(height, WRITE_STREAM_BAND_ROWS);
}

// Whether the stream deflates a PNG with these file settings itself: unless a gamma or dither
// asks the PNG writer for conversions of its own.
bool deflatesItself(const OIIO::ImageSpec& spec) {
    return spec.get_float_attribute("oiio:Gamma", 1.0f) == 1.0f && spec.get_int_attribute("oiio:dither", 0) == 0;
}

// The PNG file OpenImageIO's writer makes of a one-pixel image with these file settings
// (channels, depth, tags): the chunks around the image data that PngDeflater keeps.
bool pngHead(const OIIO::ImageSpec& spec, std::vector<unsigned char>& head, std::string& why) {
    OIIO::ImageSpec one = spec;
    one.width = one.height = 1;
    auto out = OIIO::ImageOutput::create("png");
    if (!out) {
        why = OIIO::geterror();
        return false;
    }
    OIIO::Filesystem::IOVecOutput vec(head);
    std::vector<unsigned char> zeros(static_cast<size_t>(one.nchannels) * one.format.size(), 0);
    if (!out->set_ioproxy(&vec) || !out->open("head.png", one) || !out->write_image(one.format, zeros.data()) ||
        !out->close()) {
        why = out->geterror();
        return false;
    }
    return true;
}

}  // namespace

// The rows are fitted and converted to the stored type as they come, the rows of a band side
// by side, into a staging buffer of the writer's band; a full buffer is handed to the
// format's writer in one call, which then only compresses (at 2048 x 2048 its own conversion
// was a quarter of a PNG's time) and can compress the band's chunks side by side. While it
// writes one buffer, the next is filled. The conversion is the library's own, so the file's
// bytes are those of a float hand-over, and the staging does not depend on how the rows
// arrive: the file is the same bytes whatever the bands given to write.
struct ImageStream::Impl {
    std::string path;
    ImageFormat f;
    OIIO::ImageSpec spec;
    std::unique_ptr<RowFitter> fit;
    int threads = 0;
    std::vector<int> partChannels;
    AtomicFile file;
    std::unique_ptr<AtomicFileProxy> proxy;  // outlives the writer, whose end may still write
    std::unique_ptr<OIIO::ImageOutput> out;
    size_t rowBytes = 0;
    int band = 0;                        // rows of a staging buffer
    std::vector<unsigned char> stored[2];
    int current = 0;                     // the buffer being filled
    int staged = 0;                      // rows in it
    int rows = 0;                        // rows taken so far
    int flushed = 0;                     // rows handed to the format's writer
    std::vector<float> whole;            // a .tx's image, fitted
    std::unique_ptr<tbb::task_arena> arena;
    tbb::task_group writing;
    bool writeOk = true;
    std::string why;
    bool open = false;
    bool finished = false;               // complete on the disk, not yet in place
    // A PNG's rows are deflated here, block by block on several threads, beside the
    // filling of the next staging buffer.
    bool png = false;
    PngDeflater deflater;
    std::vector<unsigned char> lastRow;  // the last row handed over, which the next one's filter reads
    std::thread deflating;

    ~Impl() {
        if (deflating.joinable()) deflating.join();
        if (arena) arena->execute([&] { writing.wait(); });
    }

    bool failed(std::string& error, const std::string& reason) {
        error = path + ": cannot write the image: " + reason;
        return false;
    }

    // Hands the filled buffer to the writer, beside the filling of the other.
    void handOver() {
        if (png) {
            if (deflating.joinable()) deflating.join();
            if (staged == 0) return;
            const int k = current, y0 = flushed, n = staged;
            std::vector<unsigned char> above = lastRow;
            lastRow.assign(stored[k].begin() + static_cast<long>(rowBytes) * (n - 1),
                           stored[k].begin() + static_cast<long>(rowBytes) * n);
            deflating = std::thread([this, k, y0, n, above = std::move(above)] {
                deflater.compress(stored[k].data(), y0, n, above.data(), writeThreads(threads),
                                  [this](const void* data, size_t size) { file.write(data, size); });
            });
            flushed += n;
            staged = 0;
            current ^= 1;
            return;
        }
        arena->execute([&] { writing.wait(); });
        if (!writeOk || staged == 0) return;
        const int k = current, y0 = flushed, y1 = flushed + staged;
        arena->execute([&, k, y0, y1] {
            writing.run([this, k, y0, y1] {
                if (!out->write_scanlines(spec.y + y0, spec.y + y1, 0, spec.format, stored[k].data())) {
                    writeOk = false;
                    why = out->geterror();
                }
            });
        });
        flushed = y1;
        staged = 0;
        current ^= 1;
    }
};

namespace {

// A PNG row of stored values as the file keeps them: colour no longer associated with alpha,
// as OpenImageIO's PNG writer makes it (each colour times the largest value over the alpha,
// in whole numbers, where alpha is not zero), and 16-bit samples high byte first.
template <class T>
void unassociate(T* px, int width, int channels, int alpha) {
    const unsigned max = std::numeric_limits<T>::max();
    for (int x = 0; x < width; ++x, px += channels)
        if (px[alpha])
            for (int c = 0; c < channels; ++c)
                if (c != alpha) px[c] = static_cast<T>(std::min(max, unsigned{px[c]} * max / px[alpha]));
}

}  // namespace

void ImageStream::pngRow(Impl& s, unsigned char* row) {
    // Grey and alpha, or RGBA: the last channel is the alpha, as PNG's colour types have it.
    const int channels = s.spec.nchannels, alpha = channels == 2 || channels == 4 ? channels - 1 : -1;
    const bool associated = alpha >= 0 && !s.spec.get_int_attribute("oiio:UnassociatedAlpha", 0);
    if (s.spec.format.size() == 2) {
        if (associated) unassociate(reinterpret_cast<uint16_t*>(row), s.spec.width, channels, alpha);
        for (size_t i = 0; i < s.rowBytes / 2; ++i) std::swap(row[2 * i], row[2 * i + 1]);
    } else if (associated) {
        unassociate(row, s.spec.width, channels, alpha);
    }
}

ImageStream::ImageStream() = default;
ImageStream::~ImageStream() = default;
ImageStream::ImageStream(ImageStream&&) noexcept = default;
ImageStream& ImageStream::operator=(ImageStream&&) noexcept = default;

bool ImageStream::streams() const { return impl_ && !impl_->f.texture; }
int ImageStream::rowsWritten() const { return impl_ ? impl_->rows : 0; }

bool ImageStream::open(const std::string& path, const ImageLayout& layout, const ImageWriteOptions& options,
                       std::string& error) {
    impl_.reset();
    if (layout.width <= 0 || layout.height <= 0 || layout.partChannels.empty()) {
        error = path + ": the image is empty";
        return false;
    }
    int total = 0;
    for (int c : layout.partChannels) {
        if (c <= 0) {
            error = path + ": the image is empty";
            return false;
        }
        total += c;
    }
    auto impl = std::make_unique<Impl>();
    Impl& s = *impl;
    s.path = path;
    if (!imageFormat(path, options.bits, s.f, error) || !checkWriteOptions(path, options, error)) return false;
    Image shape;  // the file's image without its pixels
    shape.width = layout.width;
    shape.height = layout.height;
    shape.channels = fileChannels(total, s.f);
    shape.x = layout.x;
    shape.y = layout.y;
    shape.fullWidth = layout.fullWidth;
    shape.fullHeight = layout.fullHeight;
    ImageWriteOptions o = options;
    if (o.channelNames.size() != static_cast<size_t>(shape.channels)) o.channelNames.clear();
    s.spec = fileSpec(shape, s.f, o);
    s.partChannels = layout.partChannels;
    s.fit = std::make_unique<RowFitter>(layout.partChannels, layout.width, s.f);
    s.threads = o.threads;
    s.arena = std::make_unique<tbb::task_arena>(s.threads > 0 ? s.threads : int{tbb::task_arena::automatic});

    std::string why;
    if (!s.file.open(path, options.force, why)) return s.failed(error, why);
    if (s.f.texture) {
        // The texture maker needs the whole image for its levels: the rows are gathered.
        s.whole.resize(s.fit->rowValues() * static_cast<size_t>(layout.height));
    } else if (s.f.name == "png" && deflatesItself(s.spec)) {
        // Deflated on several cores by the stream itself, in the chunks the library writes.
        s.png = true;
        s.rowBytes = s.fit->rowValues() * s.spec.format.size();
        std::vector<unsigned char> head;
        std::string why;
        const int level = o.compression.empty() ? PNG_DEFAULT_LEVEL : std::stoi(o.compression);
        if (!pngHead(s.spec, head, why) ||
            !s.deflater.begin(head, s.spec.width, s.spec.height, s.rowBytes,
                              s.fit->channels() * static_cast<int>(s.spec.format.size()), level, why))
            return s.failed(error, why);
        s.file.write(s.deflater.start().data(), s.deflater.start().size());
        s.band = stagedRows(s.f, s.rowBytes, s.spec.height, s.threads);
        for (std::vector<unsigned char>& b : s.stored) b.resize(s.rowBytes * static_cast<size_t>(s.band));
    } else {
        s.out = OIIO::ImageOutput::create(s.file.temporaryPath());
        if (!s.out) return s.failed(error, OIIO::geterror());
        s.proxy = std::make_unique<AtomicFileProxy>(s.file);
        // The writers compress on as many threads as the rows are prepared on: OpenImageIO's
        // TIFF writer on the library's pool, OpenEXR on a pool of its own. The pixels they get
        // are already of the stored type, so the library's pool converts nothing (converting
        // a row at a time there, its threads contended with the render's idle workers).
        s.out->threads(s.threads);
        OIIO::attribute("exr_threads", s.threads > 0 ? s.threads : static_cast<int>(std::thread::hardware_concurrency()));
        if (!s.out->set_ioproxy(s.proxy.get()) || !s.out->open(s.file.temporaryPath(), s.spec))
            return s.failed(error, s.out->geterror());
        s.rowBytes = s.fit->rowValues() * s.spec.format.size();
        s.band = stagedRows(s.f, s.rowBytes, s.spec.height, s.threads);
        for (std::vector<unsigned char>& b : s.stored) b.resize(s.rowBytes * static_cast<size_t>(s.band));
    }
    s.open = true;
    impl_ = std::move(impl);
    return true;
}

bool ImageStream::write(const std::vector<const Image*>& band, std::string& error) {
    if (!impl_ || !impl_->open) {
        error = "the image stream is not open";
        return false;
    }
    Impl& s = *impl_;
    const auto refuse = [&](const std::string& why) {
        error = s.path + ": " + why;
        impl_.reset();  // the temporary file goes with it
        return false;
    };
    if (band.size() != s.partChannels.size()) return refuse("the band has " + std::to_string(band.size()) +
                                                            " parts, the image " + std::to_string(s.partChannels.size()));
    const int rows = band[0]->height;
    for (size_t i = 0; i < band.size(); ++i) {
        const Image& p = *band[i];
        if (p.width != s.spec.width || p.height != rows || p.channels != s.partChannels[i] ||
            p.pixels.size() < static_cast<size_t>(p.width) * p.height * p.channels)
            return refuse("the images to join differ in size");
    }
    if (rows > s.spec.height - s.rows) return refuse("more rows than the image has");
    const size_t values = s.fit->rowValues();
    if (s.f.texture) {
        float* into = s.whole.data() + values * static_cast<size_t>(s.rows);
        s.arena->execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](const tbb::blocked_range<int>& r) {
                for (int k = r.begin(); k < r.end(); ++k) s.fit->row(band, k, into + values * k);
            });
        });
        s.rows += rows;
        return true;
    }
    for (int done = 0; done < rows;) {
        if (!s.writeOk || interrupted()) break;
        const int n = std::min(rows - done, s.band - s.staged);
        unsigned char* into = s.stored[s.current].data() + s.rowBytes * static_cast<size_t>(s.staged);
        s.arena->execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, n), [&](const tbb::blocked_range<int>& r) {
                std::vector<float> row(values);
                for (int k = r.begin(); k < r.end(); ++k) {
                    s.fit->row(band, done + k, row.data());
                    OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, row.data(), s.spec.format,
                                               into + s.rowBytes * k, static_cast<int>(values));
                    if (s.png) pngRow(s, into + s.rowBytes * k);
                }
            });
        });
        s.staged += n;
        s.rows += n;
        done += n;
        if (s.staged == s.band) s.handOver();
    }
    if (interrupted()) return refuse("cannot write the image: interrupted");
    return true;
}

bool ImageStream::finish(std::string& error, bool putInPlace) {
    if (!impl_ || !impl_->open) {
        error = "the image stream is not open";
        return false;
    }
    // Whatever the outcome, the stream ends here: a failure leaves no temporary file.
    std::unique_ptr<Impl> ending = std::move(impl_);
    Impl& s = *ending;
    s.open = false;
    if (s.rows != s.spec.height)
        return s.failed(error, std::to_string(s.rows) + " of its " + std::to_string(s.spec.height) + " rows were given");
    if (s.f.texture) {
        // The texture maker takes a buffer of the whole image and writes the tiled,
        // mip-mapped file by its name.
        OIIO::ImageSpec in(s.spec.width, s.spec.height, s.fit->channels(), OIIO::TypeDesc::FLOAT);
        in.channelnames = s.spec.channelnames;
        in.alpha_channel = s.spec.alpha_channel;
        OIIO::ImageBuf buf(in, s.whole.data());
        std::stringstream log;
        // The texture maker pads the tiles at the right and bottom edges with memory it has
        // not set, so the same pixels gave other bytes from run to run; memory handed out
        // while it runs is filled with one byte, so that a texture made on a farm is the one
        // made on one machine.
        mallopt(M_PERTURB, TEXTURE_PADDING_BYTE);
        const bool made = OIIO::ImageBufAlgo::make_texture(OIIO::ImageBufAlgo::MakeTxTexture, buf,
                                                           s.file.temporaryPath(), textureConfig(s.f, s.spec), &log);
        mallopt(M_PERTURB, 0);
        if (!made) {
            std::string why = OIIO::geterror();
            s.file.fail(s.file.namedWriteReason(why.empty() ? log.str() : why));
        } else {
            s.file.adoptNamedWrite();
        }
        std::vector<float>().swap(s.whole);
    } else if (s.png) {
        s.handOver();
        if (s.deflating.joinable()) s.deflating.join();
        s.file.write(s.deflater.end().data(), s.deflater.end().size());
    } else {
        s.handOver();
        s.arena->execute([&] { s.writing.wait(); });
        bool ok = s.writeOk;
        std::string why = s.why;
        if (!s.out->close() && ok) {
            ok = false;
            why = s.out->geterror();
        }
        s.proxy->flush();
        if (!ok) s.file.fail(why);
    }
    if (interrupted()) return s.failed(error, "interrupted");
    if (!s.file.failed() && !readsBack(s.file.temporaryPath(), s.spec)) s.file.fail("the written file does not read back");
    std::string why;
    if (!putInPlace) {
        if (!s.file.finish(why)) return s.failed(error, why);
        s.finished = true;
        impl_ = std::move(ending);
        return true;
    }
    if (!s.file.commit(why)) return s.failed(error, why);
    return true;
}

bool ImageStream::putInPlace(std::string& error) {
    if (!impl_ || !impl_->finished) {
        error = "the image stream is not finished";
        return false;
    }
    const std::unique_ptr<Impl> ending = std::move(impl_);
    std::string why;
    if (!ending->file.commit(why)) return ending->failed(error, why);
    return true;
}

size_t ImageStream::bytesHeld(const std::string& path, const ImageLayout& layout, const ImageWriteOptions& options) {
    ImageFormat f;
    std::string error;
    if (!imageFormat(path, options.bits, f, error)) return 0;
    int total = 0;
    for (int c : layout.partChannels) total += c;
    const size_t channels = static_cast<size_t>(fileChannels(total, f));
    const size_t width = static_cast<size_t>(std::max(layout.width, 0)), height = static_cast<size_t>(std::max(layout.height, 0));
    // A .tx holds the float image and the texture maker a copy of it with its levels.
    if (f.texture) return width * height * channels * sizeof(float) * 3;
    const size_t rowBytes = width * channels * storedType(f).size();
    const size_t staged = 2 * rowBytes * static_cast<size_t>(stagedRows(f, rowBytes, layout.height, options.threads));
    // A PNG's deflating threads each hold a block filtered and deflated.
    return f.name == "png" ? staged + staged / 2 : staged;
}

bool imageFormat(const std::string& path, int bits, ImageFormat& format, std::string& error) {
    const std::string ext = lower(fs::path(path).extension().string());
    const bool texture = ext == ".tx";
    std::string name;
    if (texture) {
        name = "tiff";
    } else {
        auto out = OIIO::ImageOutput::create(path);
        if (!out) {
            OIIO::geterror();
            error = path + ": no image format is known for this file name";
            return false;
        }
        name = out->format_name();
    }
    const FormatRow* row = nullptr;
    for (const FormatRow& f : FORMATS)
        if (name == f.name) row = &f;
    if (!row) {
        // Another format OpenImageIO writes: 8 or 16 bits, as it allows.
        if (bits != 0 && bits != 8 && bits != 16) {
            error = path + ": " + std::to_string(bits) + " bits per channel is not offered for " + name + " files (8 or 16)";
            return false;
        }
        format = ImageFormat{name, false, bits ? bits : 8, false, true, 0};
        return true;
    }
    const int chosen = bits ? bits : row->depths[0];
    if (std::find(std::begin(row->depths), std::end(row->depths), chosen) == std::end(row->depths)) {
        error = path + ": " + std::to_string(chosen) + " bits per channel is not offered for " +
                (texture ? std::string("texture (.tx)") : name) + " files (" + depthList(*row) + ")";
        return false;
    }
    format.name = name;
    format.texture = texture;
    format.bits = chosen;
    format.floating = (name == "openexr" || name == "hdr") || (row->floatAt32 && chosen == 32);
    format.alpha = row->alpha;
    format.maxChannels = row->maxChannels;
    return true;
}

bool checkWriteOptions(const std::string& path, const ImageWriteOptions& o, std::string& error) {
    ImageFormat f;
    if (!imageFormat(path, o.bits, f, error)) return false;
    if (o.quality != 0) {
        if (f.name != "jpeg") {
            error = path + ": --quality applies to JPEG files, not " + f.name;
            return false;
        }
        if (o.quality < 1 || o.quality > 100) {
            error = path + ": the JPEG quality " + std::to_string(o.quality) + " is out of range 1 to 100";
            return false;
        }
    }
    if (!o.compression.empty()) {
        std::string list;
        const bool known = f.name == "openexr" ? among(o.compression, EXR_COMPRESSION, list)
                         : f.name == "tiff"    ? among(o.compression, TIFF_COMPRESSION, list)
                         : f.name == "png"     ? among(o.compression, PNG_COMPRESSION, list)
                                               : false;
        if (f.name != "openexr" && f.name != "tiff" && f.name != "png") {
            error = path + ": --compression applies to OpenEXR, TIFF and PNG files, not " + f.name;
            return false;
        }
        if (!known) {
            error = path + ": unknown " + f.name + " compression \"" + o.compression + "\" (known: " + list + ")";
            return false;
        }
    }
    return true;
}

bool canWriteImage(const std::string& path, std::string& error, bool force) {
    ImageFormat f;
    if (!imageFormat(path, 0, f, error)) return false;
    const fs::path target(path);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = path + ": cannot write the image: the folder " + folder.string() + " does not exist";
        return false;
    }
    std::string why;
    if (!AtomicFile::replaceable(path, force, why)) {
        error = path + ": cannot write the image: " + why;
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        error = path + ": cannot write the image: the folder " + folder.string() + " is not writable";
        return false;
    }
    return true;
}

bool writeImage(const std::vector<const Image*>& parts, const std::string& path, const ImageWriteOptions& options,
                std::string& error) {
    const Image* first = parts.empty() ? nullptr : parts[0];
    if (!first || first->width <= 0 || first->height <= 0 || first->channels <= 0) {
        error = path + ": the image is empty";
        return false;
    }
    ImageLayout layout;
    layout.width = first->width;
    layout.height = first->height;
    layout.x = first->x;
    layout.y = first->y;
    layout.fullWidth = first->fullWidth;
    layout.fullHeight = first->fullHeight;
    for (const Image* p : parts) {
        if (p->width != first->width || p->height != first->height ||
            p->pixels.size() != static_cast<size_t>(p->width) * p->height * p->channels) {
            error = path + ": the images to join differ in size";
            return false;
        }
        layout.partChannels.push_back(p->channels);
    }
    ImageStream stream;
    return stream.open(path, layout, options, error) && stream.write(parts, error) && stream.finish(error);
}

bool writeImageRows(const ImageRows& rows, const std::string& path, const ImageWriteOptions& options,
                    std::string& error) {
    if (rows.width <= 0 || rows.height <= 0 || rows.channels <= 0) {
        error = path + ": the image is empty";
        return false;
    }
    ImageLayout layout;
    layout.width = rows.width;
    layout.height = rows.height;
    layout.x = rows.x;
    layout.y = rows.y;
    layout.fullWidth = rows.fullWidth;
    layout.fullHeight = rows.fullHeight;
    layout.partChannels = {rows.channels};
    ImageStream stream;
    if (!stream.open(path, layout, options, error)) return false;
    Image band;
    band.width = rows.width;
    band.channels = rows.channels;
    for (int y0 = 0; y0 < rows.height; y0 += WRITE_STREAM_BAND_ROWS) {
        band.height = std::min(WRITE_STREAM_BAND_ROWS, rows.height - y0);
        band.pixels.resize(static_cast<size_t>(band.height) * band.width * band.channels);
        std::string why;
        if (!rows.read(y0, band.height, band.pixels.data(), why)) {
            error = path + ": cannot write the image: " + why;
            return false;  // the stream, unfinished, leaves nothing
        }
        if (!stream.write({&band}, error)) return false;
    }
    return stream.finish(error);
}

bool writeImage(const Image& image, const std::string& path, const ImageWriteOptions& options, std::string& error) {
    return writeImage(std::vector<const Image*>{&image}, path, options, error);
}

bool writeImage(const Image& image, const std::string& path, int bits, std::string& error) {
    if (bits != 0 && bits != 8 && bits != 16 && bits != 32) {
        error = path + ": " + std::to_string(bits) + " bits per channel is not offered (8, 16 or 32)";
        return false;
    }
    ImageWriteOptions o;
    o.bits = bits;
    return writeImage(image, path, o, error);
}

Image joinChannels(const std::vector<const Image*>& images) {
    Image out;
    if (images.empty()) return out;
    out = *images[0];
    out.channels = 0;
    for (const Image* i : images) out.channels += i->channels;
    const size_t n = static_cast<size_t>(out.width) * out.height;
    out.pixels.assign(n * out.channels, 0.0f);
    int at = 0;
    for (const Image* i : images) {
        for (size_t p = 0; p < n; ++p)
            for (int c = 0; c < i->channels; ++c) out.pixels[p * out.channels + at + c] = i->pixels[p * i->channels + c];
        at += i->channels;
    }
    return out;
}

}  // namespace varnex
