// The image files that bitmap textures read, one entry per file for the whole process, so
// that maps showing the same file share its pixels. An entry checks the file's header when
// it is first asked for (a missing file, a folder, an empty file, a file OpenImageIO cannot
// read and one that declares more pixels than the limit are refused at once); its pixels
// and summed-area table are read the first time a lookup needs them, from any render
// thread. Mip-mapped, footprint-filtered lookups go through OpenImageIO's texture system,
// which keeps its own cache of the file. The mip levels of a file that holds only its full
// size are made here instead, on the first such lookup, by every thread that needs them
// (mip_levels.h), and each thread looks them up through a texture system of its own.
// The file's bytes are read once, when its header is checked, and every later reading (the
// pixels, the mip levels, the texture system's tiles) decodes those bytes, so that a file
// rewritten or replaced on disk while a render reads it changes nothing of what is shown.
// Nothing is read again until reload.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/image_sampling.h"
#include "host/math.h"

// The most pixels (width times height) a file may declare; files above it are refused.
constexpr uint64_t kDefaultImagePixelLimit = uint64_t(1) << 26;  // 8192 x 8192
uint64_t imagePixelLimit();
void setImagePixelLimit(uint64_t pixels);

// Whether the mip levels of plain files are made here (the default) or left to the texture
// system, which makes the same levels more slowly: the reference they are tested against.
bool mipLevelsMadeHere();
void setMipLevelsMadeHere(bool on);

class ImageFile {
public:
    explicit ImageFile(std::string path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    const std::string& path() const { return path_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Float files hold scene-linear values; their lookups are turned into display values.
    bool linear() const { return linear_; }
    // Why the file cannot be used; empty while it can. Reading the pixels may add a reason
    // that the header did not show (a truncated file).
    std::string error() const;
    bool usable() const { return !failed_.load(std::memory_order_acquire); }

    // The pixels and their summed-area table, read and built on first use; none when the
    // file cannot be read.
    const ImagePixels* pixels();
    const SummedAreaTable* summedArea();
    // A lookup through the texture system: mip-mapped and filtered over the footprint of
    // widths ds and dt around (s, t), s right and t down from the top-left corner. False
    // (and the colour untouched) when the file cannot be read.
    bool filtered(float s, float t, float ds, float dt, bool wrapS, bool wrapT, AColor& out);
    // Whether the mip levels were made here (known after the first filtered lookup).
    bool levelsMade() const { return levelsMade_.load(std::memory_order_acquire); }

    // Forgets what was read of the file (here and in the texture system) and checks the
    // header again. Runs while no lookup is in progress.
    void reload();

private:
    struct Input;
    Input openInput() const;
    void readHeader();
    bool snapshot(int fd, uint64_t size);
    void fail(const std::string& why);
    void makeLevelsOnce();
    void makeLevels();

    std::string path_;
    int width_ = 0, height_ = 0, channels_ = 0;
    bool linear_ = false;
    // The file's bytes, for formats OpenImageIO reads from memory; none for the others,
    // which are read from the path.
    std::shared_ptr<const std::vector<unsigned char>> bytes_;
    class SnapshotReader;
    std::unique_ptr<SnapshotReader> sharedReader_;  // the shared texture system's reader of bytes_
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    std::string error_;
    std::unique_ptr<ImagePixels> pixels_;
    std::unique_ptr<SummedAreaTable> sat_;
    std::atomic<const ImagePixels*> readyPixels_{nullptr};
    std::atomic<const SummedAreaTable*> readySat_{nullptr};
    bool pixelsTried_ = false;
    std::atomic<void*> handle_{nullptr};  // the shared texture system's handle of the file
    struct Levels;
    std::unique_ptr<Levels> levels_;      // the mip levels made here, once
    std::atomic<bool> levelsMade_{false};
    std::atomic<uint64_t> generation_;  // this reading of the file, for the threads' own texture systems
    friend struct ThreadTextures;
};

// The entry of a file, made (and its header checked) on the first request; paths are
// taken as given, relative ones against the working folder.
ImageFile* openImageFile(const std::string& path);

// Whether OpenImageIO reads files with the extension of path (case aside).
bool isImageFileName(const std::string& path);

// The standard sRGB encoding of a scene-linear value (IEC 61966-2-1), for float files.
float linearToDisplay(float v);
