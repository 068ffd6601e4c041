#include "app/render/image_writer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

namespace varnex {

namespace {

namespace fs = std::filesystem;

std::string temporaryPath(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    const std::string name = "." + target.filename().string() + ".tmp" + std::to_string(getpid()) + "_" +
                             std::to_string(counter++) + target.extension().string();
    return (target.parent_path() / name).string();
}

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

// The pixels in the channels the format keeps: extra channels dropped, one channel made
// grey RGB where the format needs three; integer formats get finite values.
Image fitted(const Image& image, const ImageFormat& f) {
    Image out = image;
    const int keep = f.maxChannels && image.channels > f.maxChannels ? f.maxChannels
                   : !f.alpha && image.channels == 4                   ? 3
                                                                       : image.channels;
    const int channels = f.name == "hdr" && keep == 1 ? 3 : keep;
    if (channels != image.channels) {
        out.channels = channels;
        out.pixels.assign(static_cast<size_t>(image.width) * image.height * channels, 0.0f);
        for (size_t p = 0; p < static_cast<size_t>(image.width) * image.height; ++p)
            for (int c = 0; c < channels; ++c)
                out.pixels[p * channels + c] = image.pixels[p * image.channels + std::min(c, keep - 1)];
    }
    // Integer formats clamp on conversion; a NaN would convert to an arbitrary value.
    if (!f.floating)
        for (float& v : out.pixels)
            if (!std::isfinite(v)) v = v > 0.0f ? 1.0f : 0.0f;
    return out;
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
    if (!o.colorSpace.empty()) spec.attribute("oiio:ColorSpace", o.colorSpace);
    if (f.name == "jpeg" && o.quality > 0) spec.attribute("Compression", "jpeg:" + std::to_string(o.quality));
    if (!o.compression.empty()) spec.attribute("compression", o.compression);
    for (const auto& [key, value] : o.metadata) spec.attribute(key, value);
    return spec;
}

bool writeFile(const Image& image, const std::string& tmp, const ImageFormat& f, const OIIO::ImageSpec& spec,
               std::string& why) {
    if (f.texture) {
        // The texture maker takes a buffer of the pixels and writes the tiled, mip-mapped file.
        OIIO::ImageSpec in(image.width, image.height, image.channels, OIIO::TypeDesc::FLOAT);
        in.channelnames = spec.channelnames;
        in.alpha_channel = spec.alpha_channel;
        OIIO::ImageBuf buf(in, const_cast<float*>(image.pixels.data()));
        OIIO::ImageSpec config;
        config.format = storedType(f);
        config.tile_width = config.tile_height = 64;
        config.attribute("maketx:fileformatname", "tiff");
        config.attribute("maketx:filtername", "box");
        for (const OIIO::ParamValue& p : spec.extra_attribs) config.extra_attribs.push_back(p);
        std::stringstream log;
        if (!OIIO::ImageBufAlgo::make_texture(OIIO::ImageBufAlgo::MakeTxTexture, buf, tmp, config, &log)) {
            why = OIIO::geterror();
            if (why.empty()) why = log.str();
            return false;
        }
        return true;
    }
    auto out = OIIO::ImageOutput::create(tmp);
    if (!out) {
        why = OIIO::geterror();
        return false;
    }
    if (!out->open(tmp, spec)) {
        why = out->geterror();
        return false;
    }
    bool ok = out->write_image(OIIO::TypeDesc::FLOAT, image.pixels.data());
    why = ok ? std::string() : out->geterror();
    if (!out->close() && ok) {
        ok = false;
        why = out->geterror();
    }
    return ok;
}

}  // namespace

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
                                               : false;
        if (f.name != "openexr" && f.name != "tiff") {
            error = path + ": --compression applies to OpenEXR and TIFF files, not " + f.name;
            return false;
        }
        if (!known) {
            error = path + ": unknown " + f.name + " compression \"" + o.compression + "\" (known: " + list + ")";
            return false;
        }
    }
    return true;
}

bool canWriteImage(const std::string& path, std::string& error) {
    ImageFormat f;
    if (!imageFormat(path, 0, f, error)) return false;
    const fs::path target(path);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = path + ": cannot write the image: the folder " + folder.string() + " does not exist";
        return false;
    }
    if (fs::is_directory(target, ec)) {
        error = path + ": cannot write the image: a folder of that name is in the way";
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        error = path + ": cannot write the image: the folder " + folder.string() + " is not writable";
        return false;
    }
    return true;
}

bool writeImage(const Image& image, const std::string& path, const ImageWriteOptions& options, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || image.channels <= 0) {
        error = path + ": the image is empty";
        return false;
    }
    ImageFormat f;
    if (!imageFormat(path, options.bits, f, error) || !checkWriteOptions(path, options, error)) return false;
    const Image pixels = fitted(image, f);
    ImageWriteOptions o = options;
    if (o.channelNames.size() != static_cast<size_t>(pixels.channels)) o.channelNames.clear();
    const OIIO::ImageSpec spec = fileSpec(pixels, f, o);

    const fs::path target(path);
    const std::string tmp = temporaryPath(target);
    std::error_code ec;
    std::string why;
    if (!writeFile(pixels, tmp, f, spec, why)) {
        error = path + ": cannot write the image: " + why;
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        error = path + ": cannot write the image: " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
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
