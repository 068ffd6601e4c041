// Writing rendered images through OpenImageIO. The file appears complete or not at all: the
// image goes to a temporary file in the same folder (see AtomicFile), every write checked,
// flushed and read back, then renamed over the target.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/render/renderer.h"

namespace varnex {

// What a file name and a depth make of an image: the format, the stored type and what the
// format can hold.
struct ImageFormat {
    std::string name;           // OpenImageIO's format name: "png", "openexr", "tiff", "jpeg", "hdr"
    bool texture = false;       // .tx: a tiled, mip-mapped TIFF made by OpenImageIO's texture maker
    int bits = 8;               // stored bits per channel
    bool floating = false;      // stored as half or float: scene-linear colour
    bool alpha = true;          // the format keeps an alpha channel (JPEG and HDR do not)
    int maxChannels = 0;        // 0: any number
};

// The format of a file name at a depth (0: the format's default); none with a message naming
// the pair when the format does not offer the depth, or the name no format.
bool imageFormat(const std::string& path, int bits, ImageFormat& format, std::string& error);

struct ImageWriteOptions {
    int bits = 0;                    // 0: 8 for integer formats, 32 for OpenEXR and HDR
    int quality = 0;                 // JPEG quality 1 to 100; 0: OpenImageIO's default
    std::string compression;         // OpenEXR or TIFF compression, PNG's zlib level 0 to 9; empty: the default
    std::vector<std::string> channelNames;  // empty: R, G, B, A (Y for one channel)
    std::string colorSpace;          // the colour space of the values, stored as varnex:colorSpace; empty: none
    std::string oiioColorSpace;      // the tag OpenImageIO's writers know ("sRGB", "Linear"); empty: none
    std::vector<float> chromaticities;  // OpenEXR: red, green, blue and white xy (8 values); empty: none
    std::string iccProfile;          // TIFF, PNG, JPEG: the ICC profile's bytes; empty: none
    std::vector<std::pair<std::string, std::string>> metadata;  // text attributes
    bool force = false;              // replace a write-protected file
    int threads = 0;                 // threads preparing the rows for the writer; 0: every core
};

// Whether the options suit the file's format (quality for JPEG, compression for OpenEXR and
// TIFF by their names, for PNG as a level); else a message naming both.
bool checkWriteOptions(const std::string& path, const ImageWriteOptions& options, std::string& error);

// On failure false, with a message naming the file in error; nothing is left behind. An
// image with more channels than the format keeps (alpha in JPEG and HDR) loses the extra
// ones; a one-channel image in HDR is written as grey RGB.
bool writeImage(const Image& image, const std::string& path, const ImageWriteOptions& options, std::string& error);
// The channels of several images of one size side by side in one file, joined row by row.
bool writeImage(const std::vector<const Image*>& parts, const std::string& path, const ImageWriteOptions& options,
                std::string& error);
bool writeImage(const Image& image, const std::string& path, int bits, std::string& error);

// The shape of an image to write in bands: its size, its place in the full image (as Image
// keeps it), and the channels of each part joined side by side.
struct ImageLayout {
    int width = 0, height = 0;
    int x = 0, y = 0;
    int fullWidth = 0, fullHeight = 0;
    std::vector<int> partChannels;
};

// A file written a band of rows at a time, top down: what a render hands over while it goes
// on. The bytes of the file are those writeImage gives for the whole image, whatever the
// bands. Formats written in order (PNG, OpenEXR and TIFF scanlines, JPEG, HDR) hold only a
// few bands of stored rows; a texture (.tx) needs its whole image for its mip levels and
// gathers the rows until finish. As writeImage, the file appears complete at finish or not
// at all: a failure, a stream left unfinished or destroyed leaves the old file.
class ImageStream {
public:
    ImageStream();
    ~ImageStream();
    ImageStream(ImageStream&&) noexcept;
    ImageStream& operator=(ImageStream&&) noexcept;

    // Checks the format and options as writeImage does and creates the temporary file.
    bool open(const std::string& path, const ImageLayout& layout, const ImageWriteOptions& options, std::string& error);
    // The next rows of every part: images of the layout's width and of their part's channels,
    // all of the same height (pixels beyond width x height x channels are not read).
    bool write(const std::vector<const Image*>& band, std::string& error);
    // Writes what is left and puts the file in place; every row must have been given. With
    // putInPlace false the file is complete on the disk but its target untouched until
    // putInPlace is called (files that belong together: the tiles of a bake), and a stream
    // destroyed before that leaves the old file.
    bool finish(std::string& error, bool putInPlace = true);
    bool putInPlace(std::string& error);

    // Whether the rows are written as they come (false: a .tx gathers its whole image).
    bool streams() const;
    int rowsWritten() const;
    // Bytes a stream of the file holds while it is written: its staged rows, or a .tx's whole image.
    static size_t bytesHeld(const std::string& path, const ImageLayout& layout, const ImageWriteOptions& options);

private:
    struct Impl;
    static void pngRow(Impl& s, unsigned char* row);
    std::unique_ptr<Impl> impl_;
};

// An image given a band of rows at a time, never held whole: the same file as writeImage of
// the whole image. read fills rows [y0, y0 + rows) of all channels, pixel by pixel, into out;
// false stops the write with why (the file is not written). A .tx texture is gathered whole.
// (ImageStream is the same write driven by the caller instead.)
struct ImageRows {
    int width = 0, height = 0, channels = 0;
    int x = 0, y = 0, fullWidth = 0, fullHeight = 0;  // as Image's
    std::function<bool(int y0, int rows, float* out, std::string& why)> read;
};
bool writeImageRows(const ImageRows& rows, const std::string& path, const ImageWriteOptions& options,
                    std::string& error);

// Whether a file of that name can be written: a known format whose folder exists and can be
// written to, and no write-protected file of that name unless force. Lets a caller fail
// before rendering; writeImage still reports what goes wrong later.
bool canWriteImage(const std::string& path, std::string& error, bool force = false);

// Images of the same size side by side as the channels of one.
Image joinChannels(const std::vector<const Image*>& images);

}  // namespace varnex
