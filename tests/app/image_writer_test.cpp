// Writing images: formats and depths read back as written; a failed write reports the file
// and leaves nothing behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <OpenImageIO/imageio.h>

#include "app/render/image_writer.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and a small known picture. The tests write through
// writeImage, then read the file back with OpenImageIO or compare its bytes with a reference file.
// They also list the folder, so a stray temporary file shows up as an extra entry.
class ImageWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders. Ids get reused, so whatever an earlier run left under the same name is removed
        // first.
        dir_ = fs::temp_directory_path() / ("varnex_image_writer_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // GoogleTest runs this after a failed ASSERT too, so an aborted test doesn't leave its files
    // behind.
    void TearDown() override { fs::remove_all(dir_); }

    // Colour runs from 0 to (6 + 4 * 7 + 0.5) / 40 = 0.8625, so integer formats clip nothing.
    // Neighbouring channels differ by 0.25 / 40 = 0.00625, more than one 8-bit step (0.0039), so
    // swapped channels exceed the tolerances used below.
    static Image gradient(int channels) {
        Image img;
        img.width = 7;
        img.height = 5;
        img.channels = channels;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                for (int c = 0; c < channels; ++c)
                    // Alpha 1: the writer treats colour as associated with alpha.
                    img.pixels.push_back(c == 3 ? 1.0f : (x + y * 7 + c * 0.25f) / 40.0f);
        return img;
    }
    // Lists the top level of the folder without descending, in no particular order; callers
    // compare the count or a single name.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(ImageWriterTest, FormatsAndDepthsReadBack) {
    struct Case {
        const char* name;
        int bits, channels;
        OIIO::TypeDesc::BASETYPE stored;
        // Integer depths may be off by half a step, plus a little for float arithmetic. 32-bit
        // float must match exactly, while half keeps about 11 significant bits, an error below
        // 0.00025 for values under 1.
        float tol;
    };
    const Case cases[] = {
        {"a.png", 0, 4, OIIO::TypeDesc::UINT8, 0.5f / 255.0f + 1e-6f},
        {"b.png", 16, 3, OIIO::TypeDesc::UINT16, 0.5f / 65535.0f + 1e-6f},
        {"c.png", 8, 1, OIIO::TypeDesc::UINT8, 0.5f / 255.0f + 1e-6f},
        {"d.exr", 0, 4, OIIO::TypeDesc::FLOAT, 0.0f},
        {"e.exr", 16, 3, OIIO::TypeDesc::HALF, 1e-3f},
    };
    for (const Case& c : cases) {
        const Image img = gradient(c.channels);
        const fs::path path = dir_ / c.name;
        std::string error;
        ASSERT_TRUE(writeImage(img, path.string(), c.bits, error)) << error;
        auto in = OIIO::ImageInput::open(path.string());
        ASSERT_TRUE(in) << c.name;
        const OIIO::ImageSpec& spec = in->spec();
        EXPECT_EQ(spec.width, 7);
        EXPECT_EQ(spec.height, 5);
        EXPECT_EQ(spec.nchannels, c.channels);
        EXPECT_EQ(spec.format.basetype, c.stored) << c.name;
        std::vector<float> back(img.pixels.size());
        // Reading as FLOAT scales integer samples back to 0..1, which makes them comparable with
        // the source pixels.
        ASSERT_TRUE(in->read_image(0, 0, 0, c.channels, OIIO::TypeDesc::FLOAT, back.data()));
        for (size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(back[i], img.pixels[i], c.tol) << c.name << ' ' << i;
    }
    EXPECT_EQ(entries().size(), std::size(cases));  // no temporary files remain
}

// The writer prepares rows in bands on several threads and hands the stored type to the
// format: the stored values are the library's own conversion of the floats, row for row,
// over several bands and a short last one, at rounding edges and outside 0..1.
TEST_F(ImageWriterTest, StoredValuesAreTheLibrarysConversionOfEveryRow) {
    Image img;
    img.width = 37;
    img.height = 150;
    img.channels = 3;
    // Values run from -0.02 to about 1.005, so both ends go outside the integer range. A row holds
    // 111 values and 523 is prime, so the pattern starts at a different point in each of the 150
    // rows, and a misplaced row changes the result.
    for (int i = 0; i < img.width * img.height * 3; ++i)
        img.pixels.push_back(static_cast<float>(i % 523) / 510.0f - 0.02f + (i % 7 == 0 ? 0.5f / 255.0f : 0.0f));
    for (OIIO::TypeDesc::BASETYPE stored : {OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT16, OIIO::TypeDesc::HALF}) {
        const OIIO::TypeDesc type(stored);
        std::vector<unsigned char> expected(img.pixels.size() * type.size());
        OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, img.pixels.data(), type, expected.data(),
                                   static_cast<int>(img.pixels.size()));
        for (int threads : {1, 0}) {
            const fs::path path = dir_ / (std::string(stored == OIIO::TypeDesc::HALF ? "h.exr" : "p.png"));
            ImageWriteOptions options;
            options.bits = stored == OIIO::TypeDesc::UINT8 ? 8 : 16;
            options.threads = threads;
            std::string error;
            ASSERT_TRUE(writeImage({&img}, path.string(), options, error)) << error;
            auto in = OIIO::ImageInput::open(path.string());
            ASSERT_TRUE(in);
            // Must hold before the raw comparison: reading in the file's own type involves no
            // conversion, so the bytes in back are the stored ones.
            ASSERT_EQ(in->spec().format, type);
            std::vector<unsigned char> back(expected.size());
            ASSERT_TRUE(in->read_image(0, 0, 0, 3, type, back.data()));
            EXPECT_TRUE(back == expected) << type << " on " << threads << " threads";
        }
    }
}

// The writer hands the rows over in bands of many rows, which the formats compress side by
// side, and gathers small writes: the file holds the bytes OpenImageIO's own writer makes of
// the whole image, over a band and a short last one (rows of 8192 RGBA pixels in 16 bits or
// more make bands of 256), for chunks of 1 to 256 rows, strips, run-length writes and a data
// window.
TEST_F(ImageWriterTest, BandedWritesGiveTheBytesOfTheLibrarysWholeImageWrite) {
    struct Case {
        const char* name;
        int bits;
        const char* compression;
        OIIO::TypeDesc::BASETYPE stored;
        int channels;
        bool crop;
    };
    const Case cases[] = {
        {"zip.exr", 0, "", OIIO::TypeDesc::FLOAT, 4, true},
        {"piz.exr", 16, "piz", OIIO::TypeDesc::HALF, 4, false},
        {"dwab.exr", 16, "dwab", OIIO::TypeDesc::HALF, 4, false},
        {"none.exr", 0, "none", OIIO::TypeDesc::FLOAT, 3, false},
        {"zip.tif", 16, "zip", OIIO::TypeDesc::UINT16, 4, false},
        {"lzw.tif", 16, "lzw", OIIO::TypeDesc::UINT16, 4, false},
        {"float.tif", 32, "", OIIO::TypeDesc::FLOAT, 4, false},
        {"runs.hdr", 0, "", OIIO::TypeDesc::FLOAT, 3, false},
    };
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const Case& c : cases) {
        Image image;
        image.width = 8192;
        image.height = 260;
        image.channels = c.channels;
        for (int i = 0; i < image.width * image.height * c.channels; ++i)
            image.pixels.push_back(i % 5 == 0 ? 0.25f : static_cast<float>(i % 1031) / 1000.0f - 0.01f);
        OIIO::ImageSpec spec(image.width, image.height, c.channels, c.stored);
        if (c.crop) {
            spec.x = image.x = 5;
            spec.y = image.y = 3;
            spec.full_width = image.fullWidth = image.width + 10;
            spec.full_height = image.fullHeight = image.height + 9;
        }
        if (c.channels == 4) spec.alpha_channel = 3;
        if (*c.compression) spec.attribute("compression", c.compression);
        if (std::string(c.name).ends_with(".png")) spec.attribute("png:compressionLevel", 3);
        spec.attribute("DateTime", "2026:01:02 03:04:05");  // else the time of writing
        const fs::path reference = dir_ / (std::string("reference_") + c.name);
        auto out = OIIO::ImageOutput::create(reference.string());
        ASSERT_TRUE(out && out->open(reference.string(), spec)) << c.name;
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, image.pixels.data()));
        ASSERT_TRUE(out->close());
        for (int threads : {0, 1}) {
            const fs::path path = dir_ / c.name;
            ImageWriteOptions options;
            options.bits = c.bits;
            options.compression = c.compression;
            options.threads = threads;
            options.metadata = {{"DateTime", "2026:01:02 03:04:05"}};
            std::string error;
            ASSERT_TRUE(writeImage(image, path.string(), options, error)) << error;
            EXPECT_TRUE(bytes(path) == bytes(reference)) << c.name << " on " << threads << " threads";
        }
    }
}

TEST_F(ImageWriterTest, FailedWritesLeaveNoFile) {
    const Image img = gradient(3);
    fs::create_directories(dir_ / "taken.png");  // a folder where the image should go
    struct Case {
        std::string path;
        int bits;
        const char* message;
    };
    // In order: the target is a folder, its parent folder doesn't exist, the extension belongs to
    // no format, and the depth is refused. The message is a fragment the error text has to
    // contain.
    const Case cases[] = {
        {(dir_ / "taken.png").string(), 0, "taken.png"},
        {(dir_ / "missing" / "x.png").string(), 0, "x.png"},
        {(dir_ / "picture.nosuchformat").string(), 0, "no image format"},
        {(dir_ / "depth.png").string(), 12, "bits"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(writeImage(img, c.path, c.bits, error)) << c.path;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The folder made above is the sole entry, so the failed writes left no partial or temporary
    // file and didn't create "missing" either.
    EXPECT_EQ(entries(), std::vector<std::string>{"taken.png"});
    // entries() doesn't look inside folders, so a file moved into taken.png would go unnoticed
    // without this check.
    EXPECT_TRUE(fs::is_empty(dir_ / "taken.png"));
}

// The two pictures differ in channel count, so reading 4 channels shows that the second write took
// the first one's place. The single entry shows that no temporary or backup copy stayed beside it.
TEST_F(ImageWriterTest, ReplacesAnExistingFileWhole) {
    const fs::path path = dir_ / "same.png";
    std::string error;
    ASSERT_TRUE(writeImage(gradient(1), path.string(), 8, error)) << error;
    ASSERT_TRUE(writeImage(gradient(4), path.string(), 8, error)) << error;
    auto in = OIIO::ImageInput::open(path.string());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().nchannels, 4);
    EXPECT_EQ(entries().size(), 1u);
}

// A PNG is deflated on several cores, block by block: a standard PNG reader (the PNG library
// under OpenImageIO, which checks the stream's checksum) decodes it to the pixels of the
// library's own file, and every chunk but the image data is the library's; across blocks,
// one row high, one pixel wide, 8 and 16 bits, one to four channels.
TEST_F(ImageWriterTest, PngDeflatedOnSeveralCoresDecodesToTheLibrarysPixels) {
    struct Case {
        int width, height, channels, bits;
        const char* level;
    };
    const Case cases[] = {
        {8192, 70, 4, 8, ""},  // 32 rows a block: three blocks, the last short
        {3000, 200, 3, 16, "6"}, {1, 300, 1, 8, "0"}, {517, 1, 2, 16, "9"}, {200, 150, 4, 8, "1"},
    };
    const auto chunks = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string b(std::istreambuf_iterator<char>(in), {});
        std::vector<std::string> kept;
        for (size_t at = 8; at + 12 <= b.size();) {
            const size_t n = (size_t{static_cast<unsigned char>(b[at])} << 24) | (size_t{static_cast<unsigned char>(b[at + 1])} << 16) |
                             (size_t{static_cast<unsigned char>(b[at + 2])} << 8) | static_cast<unsigned char>(b[at + 3]);
            if (b.compare(at + 4, 4, "IDAT") != 0) kept.push_back(b.substr(at, 12 + n));
            at += 12 + n;
        }
        return kept;
    };
    const auto pixels = [](const fs::path& path) {
        auto in = OIIO::ImageInput::open(path.string());
        EXPECT_TRUE(in) << OIIO::geterror();
        std::vector<uint16_t> px(in ? static_cast<size_t>(in->spec().image_pixels()) * in->spec().nchannels : 0);
        if (in) {
            EXPECT_TRUE(in->read_image(0, 0, 0, -1, OIIO::TypeDesc::UINT16, px.data())) << in->geterror();
        }
        return px;
    };
    for (const Case& c : cases) {
        Image image;
        image.width = c.width;
        image.height = c.height;
        image.channels = c.channels;
        for (int i = 0; i < c.width * c.height * c.channels; ++i)
            image.pixels.push_back(i % 7 == 0 ? 0.5f : static_cast<float>((i * 31) % 1009) / 1008.0f);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        OIIO::ImageSpec spec(c.width, c.height, c.channels, c.bits == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8);
        if (c.channels == 4) spec.alpha_channel = 3;
        if (c.channels == 1) spec.channelnames = {"Y"};
        spec.attribute("png:compressionLevel", *c.level ? std::stoi(c.level) : 3);
        spec.attribute("DateTime", "2026:01:02 03:04:05");
        spec.attribute("Software", "a test");
        const fs::path reference = dir_ / ("reference_" + name);
        auto out = OIIO::ImageOutput::create(reference.string());
        ASSERT_TRUE(out && out->open(reference.string(), spec)) << name;
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, image.pixels.data()));
        ASSERT_TRUE(out->close());
        ImageWriteOptions options;
        options.bits = c.bits;
        options.compression = c.level;
        options.metadata = {{"DateTime", "2026:01:02 03:04:05"}, {"Software", "a test"}};
        std::string error;
        const fs::path path = dir_ / name;
        ASSERT_TRUE(writeImage(image, path.string(), options, error)) << error;
        EXPECT_EQ(pixels(path), pixels(reference)) << name;
        EXPECT_EQ(chunks(path), chunks(reference)) << name;
    }
}

// Rows given a band at a time, of any heights, make the file the whole image makes, in every
// format the stream writes in order and in a texture that gathers them; bands cross the
// writers' own staging (256 rows for OpenEXR and TIFF, 64 for the others).
TEST_F(ImageWriterTest, StreamedBandsGiveTheBytesOfTheWholeImage) {
    struct Case {
        const char* name;
        int bits;
        const char* compression;
    };
    const Case cases[] = {
        {"a.png", 8, ""}, {"b.png", 16, "6"}, {"zip.exr", 0, ""}, {"dwab.exr", 16, "dwab"}, {"zip.tif", 16, "zip"},
        {"float.tif", 32, ""}, {"c.jpg", 0, ""}, {"d.hdr", 0, ""}, {"e.tx", 8, ""},
    };
    // Two parts joined side by side: colour and one more channel (dropped where the format
    // keeps fewer).
    Image color, mono;
    color.width = mono.width = 37;
    color.height = mono.height = 301;
    color.channels = 4;
    mono.channels = 1;
    for (int i = 0; i < color.width * color.height; ++i) {
        for (int c = 0; c < 4; ++c) color.pixels.push_back(c == 3 ? 1.0f : static_cast<float>((i * 7 + c * 13) % 257) / 256.0f);
        mono.pixels.push_back(static_cast<float>(i % 101) / 100.0f);
    }
    const auto band = [](const Image& whole, int y0, int rows) {
        Image b = whole;
        b.height = rows;
        b.y = y0;
        b.pixels.assign(whole.pixels.begin() + static_cast<long>(y0) * whole.width * whole.channels,
                        whole.pixels.begin() + static_cast<long>(y0 + rows) * whole.width * whole.channels);
        return b;
    };
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const Case& c : cases) {
        const bool joined = std::string(c.name).ends_with(".exr") || std::string(c.name).ends_with(".tif");
        const std::vector<const Image*> parts = joined ? std::vector<const Image*>{&color, &mono}
                                                       : std::vector<const Image*>{&color};
        ImageWriteOptions options;
        options.bits = c.bits;
        options.compression = c.compression;
        options.metadata = {{"DateTime", "2026:01:02 03:04:05"}};
        std::string error;
        const fs::path whole = dir_ / (std::string("whole_") + c.name);
        ASSERT_TRUE(writeImage(parts, whole.string(), options, error)) << error;
        for (int threads : {1, 0}) {
            options.threads = threads;
            const fs::path path = dir_ / c.name;
            ImageLayout layout;
            layout.width = color.width;
            layout.height = color.height;
            for (const Image* p : parts) layout.partChannels.push_back(p->channels);
            ImageStream stream;
            ASSERT_TRUE(stream.open(path.string(), layout, options, error)) << error;
            EXPECT_EQ(stream.streams(), !std::string(c.name).ends_with(".tx")) << c.name;
            for (int y0 = 0, k = 0; y0 < color.height; ++k) {
                const int rows = std::min(color.height - y0, std::vector<int>{1, 13, 100, 64, 200}[k % 5]);
                const Image a = band(color, y0, rows), b = band(mono, y0, rows);
                ASSERT_TRUE(stream.write(joined ? std::vector<const Image*>{&a, &b} : std::vector<const Image*>{&a}, error))
                    << error;
                y0 += rows;
            }
            ASSERT_TRUE(stream.finish(error)) << error;
            // The texture maker's bytes differ from run to run (the padding of its edge
            // tiles): a texture is compared by the pixels of every level.
            const auto content = [&](const fs::path& file) {
                if (!std::string(c.name).ends_with(".tx")) return bytes(file);
                std::string all;
                auto in = OIIO::ImageInput::open(file.string());
                for (int level = 0; in && in->seek_subimage(0, level); ++level) {
                    std::vector<float> px(static_cast<size_t>(in->spec().image_pixels()) * in->spec().nchannels);
                    in->read_image(0, level, 0, -1, OIIO::TypeDesc::FLOAT, px.data());
                    all.append(reinterpret_cast<const char*>(px.data()), px.size() * sizeof(float));
                }
                return all;
            };
            EXPECT_TRUE(content(path) == content(whole)) << c.name << " on " << threads << " threads";
        }
    }
}

// A stream that fails, is left short or is dropped unfinished leaves the file that was there.
TEST_F(ImageWriterTest, AnUnfinishedStreamKeepsTheOldFile) {
    const fs::path path = dir_ / "kept.exr";
    std::string error;
    ASSERT_TRUE(writeImage(gradient(4), path.string(), 0, error)) << error;
    const auto before = fs::file_size(path);
    ImageLayout layout;
    layout.width = 7;
    layout.height = 5;
    layout.partChannels = {4};
    Image rows = gradient(4);
    rows.height = 2;
    {
        ImageStream dropped;
        ASSERT_TRUE(dropped.open(path.string(), layout, {}, error)) << error;
        ASSERT_TRUE(dropped.write({&rows}, error)) << error;
    }
    ImageStream shortOne;
    ASSERT_TRUE(shortOne.open(path.string(), layout, {}, error)) << error;
    ASSERT_TRUE(shortOne.write({&rows}, error)) << error;
    EXPECT_FALSE(shortOne.finish(error));
    EXPECT_NE(error.find("kept.exr: cannot write the image: 2 of its 5 rows were given"), std::string::npos) << error;
    ImageStream wrong;
    ASSERT_TRUE(wrong.open(path.string(), layout, {}, error)) << error;
    const Image narrow = gradient(3);
    EXPECT_FALSE(wrong.write({&narrow}, error));
    EXPECT_NE(error.find("differ in size"), std::string::npos) << error;
    for (int k = 0; k < 3; ++k) wrong.write({&rows}, error);
    EXPECT_FALSE(wrong.finish(error)) << "a refused band ends the stream";
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.exr"});
    EXPECT_EQ(fs::file_size(path), before);
}

}  // namespace
}  // namespace varnex
