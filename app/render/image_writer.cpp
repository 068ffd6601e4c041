#include "app/render/image_writer.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <system_error>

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

OIIO::TypeDesc pixelType(const std::string& format, int bits) {
    const bool floating = format == "openexr" || format == "hdr";
    if (floating) return bits == 16 ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::FLOAT;
    return bits == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8;
}

}  // namespace

bool canWriteImage(const std::string& path, std::string& error) {
    if (!OIIO::ImageOutput::create(path)) {
        OIIO::geterror();
        error = path + ": no image format is known for this file name";
        return false;
    }
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        error = path + ": cannot write the image: the folder " + folder.string() + " does not exist";
        return false;
    }
    return true;
}

bool writeImage(const Image& image, const std::string& path, int bits, std::string& error) {
    if (bits != 0 && bits != 8 && bits != 16 && bits != 32) {
        error = path + ": " + std::to_string(bits) + " bits per channel is not offered (8, 16 or 32)";
        return false;
    }
    if (image.width <= 0 || image.height <= 0 || image.channels <= 0) {
        error = path + ": the image is empty";
        return false;
    }
    auto out = OIIO::ImageOutput::create(path);
    if (!out) {
        OIIO::geterror();
        error = path + ": no image format is known for this file name";
        return false;
    }
    const std::string format = out->format_name();
    const OIIO::TypeDesc type = pixelType(format, bits);
    OIIO::ImageSpec spec(image.width, image.height, image.channels, type);
    if (image.channels == 4) spec.alpha_channel = 3;

    // Integer formats clamp on conversion; a NaN would convert to an arbitrary value.
    std::vector<float> pixels = image.pixels;
    if (!type.is_floating_point())
        for (float& v : pixels)
            if (!std::isfinite(v)) v = v > 0.0f ? 1.0f : 0.0f;

    const fs::path target(path);
    const std::string tmp = temporaryPath(target);
    std::error_code ec;
    if (!out->open(tmp, spec)) {
        error = path + ": cannot write the image: " + out->geterror();
        fs::remove(tmp, ec);
        return false;
    }
    bool ok = out->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    std::string why = ok ? std::string() : out->geterror();
    if (!out->close() && ok) {
        ok = false;
        why = out->geterror();
    }
    if (!ok) {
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

}  // namespace varnex
