// The bitmap texture over small images that the tests write themselves, read back through
// OpenImageIO: its three filterings against pixel means worked out by hand, its UV
// generator, formats, reload, bad files and concurrent lookups.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "host/bitmap_texture.h"
#include "host/image_files.h"
#include "tests/common/fake_sc.h"

namespace {

namespace fs = std::filesystem;
using varnex::fake::FakeSC;

// A folder of its own for every test, so that the process-wide file entries never meet.
fs::path testFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process's own, so that runs side by side (other build trees) never meet either.
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("bitmap_texture_test_" + std::to_string(::getpid())) / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Pixels are stored as given, alpha unassociated.
bool writeImage(const fs::path& path, int w, int h, int channels, OIIO::TypeDesc type, const std::vector<float>& px) {
    auto out = OIIO::ImageOutput::create(path.string());
    if (!out) return false;
    OIIO::ImageSpec spec(w, h, channels, type);
    spec.attribute("oiio:UnassociatedAlpha", 1);
    return out->open(path.string(), spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()) && out->close();
}

// 4 x 4 RGB: red steps by column (0, 1/3, 2/3, 1), green by row from the top
// (0, 1/3, 2/3, 1), blue 0.2. Levels of 8 bits hold thirds exactly enough for 1e-2.
std::vector<float> gridPixels() {
    std::vector<float> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) px.insert(px.end(), {x / 3.0f, y / 3.0f, 0.2f});
    return px;
}

// An uncompressed 32-bit DDS file (a volume where d > 1) with the red, green, blue and alpha
// masks given, over the pixels' bytes.
std::string ddsFile(int w, int h, int d, std::array<uint32_t, 4> masks, const std::string& pixels) {
    std::string dds = "DDS ";
    auto word = [&](uint32_t v) { for (int k = 0; k < 4; ++k) dds.push_back(static_cast<char>((v >> (8 * k)) & 0xff)); };
    const uint32_t depthFlag = d > 1 ? 0x800000u : 0u;
    for (uint32_t v : {124u, 0x1u | 0x2u | 0x4u | 0x1000u | depthFlag, uint32_t(h), uint32_t(w), uint32_t(w * 4), uint32_t(d), 0u}) word(v);
    for (int k = 0; k < 11; ++k) word(0);
    for (uint32_t v : {32u, 0x41u, 0u, 32u}) word(v);  // RGB with alpha, 32 bits a pixel
    for (uint32_t m : masks) word(m);
    for (uint32_t v : {0x1008u, d > 1 ? 0x200000u : 0u, 0u, 0u, 0u}) word(v);
    return dds + pixels;
}

class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testFolder();
        sc.setUVW(1, Point3(0.5f, 0.5f, 0.0f));
        sc.setDUVW(1, Point3(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override { bitmap->DeleteMe(); }

    // A bitmap showing path with a filtering, read at time 0.
    void show(const fs::path& path, int filter) {
        bitmap->SetMapName(path.string().c_str());
        bitmap->SetFilterType(filter);
        update();
    }
    void update() {
        Interval valid = FOREVER;
        bitmap->Update(0, valid);
    }
    AColor at(float u, float v, float du = 0.0f, float dv = 0.0f) {
        sc.colorCache.clear();
        sc.setUVW(1, Point3(u, v, 0.0f));
        sc.setDUVW(1, Point3(du, dv, 0.0f));
        return bitmap->EvalColor(sc);
    }
    StdUVGen* uvgen() { return static_cast<StdUVGen*>(bitmap->GetTheUVGen()); }

    fs::path dir;
    FakeSC sc;
    BitmapTex* bitmap = NewDefaultBitmapTex();
};

void expectRGBA(const AColor& c, float r, float g, float b, float a, float tol) {
    EXPECT_NEAR(c.r, r, tol);
    EXPECT_NEAR(c.g, g, tol);
    EXPECT_NEAR(c.b, b, tol);
    EXPECT_NEAR(c.a, a, tol);
}

TEST_F(BitmapTest, IsTheHostsBuiltInBitmapClassWithItsBlockAndGenerator) {
    ClassDesc* cd = ClassDirectory::instance().find(TEXMAP_CLASS_ID, BMTEX_CLASS_ID);
    ASSERT_NE(cd, nullptr);
    EXPECT_STREQ(cd->ClassName(), "Bitmap");
    auto* made = static_cast<Texmap*>(CreateInstance(TEXMAP_CLASS_ID, Class_ID(0x240, 0)));
    ASSERT_NE(asBitmapTex(made), nullptr);
    made->DeleteMe();

    IParamBlock2* pb = bitmap->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetInt(bmtex_filtering), FILTER_PYR);
    EXPECT_STREQ(pb->GetStr(bmtex_filename), "");
    EXPECT_TRUE(pb->GetDesc()->GetParamDef(bmtex_filename).flags & P_FILENAME);
    ASSERT_NE(bitmap->GetTheUVGen(), nullptr);
    EXPECT_TRUE(bitmap->GetTheUVGen()->IsStdUVGen());
    EXPECT_EQ(pb->GetReferenceTarget(bmtex_coords), bitmap->GetTheUVGen());
    EXPECT_FLOAT_EQ(uvgen()->GetBlur(0), 1.0f);
    EXPECT_EQ(bitmap->LocalRequirements(0) & MTLREQ_UV, MTLREQ_UV);
    // Without a file there is nothing to show and nothing to report.
    update();
    expectRGBA(at(0.5f, 0.5f), 0, 0, 0, 0, 0);
    EXPECT_EQ(bitmap->GetLoadError(), "");
}

// Pixel (x, y) of the grid has its centre at u = (x + 0.5) / 4, v = 1 - (y + 0.5) / 4.
TEST_F(BitmapTest, ThreeFilteringsAgreeWithPixelMeansWorkedOutByHand) {
    const fs::path file = dir / "grid.png";
    ASSERT_TRUE(writeImage(file, 4, 4, 3, OIIO::TypeDesc::UINT8, gridPixels()));
    const float tol = 0.5f / 255.0f + 1e-6f;
    for (int filter : {FILTER_PYR, FILTER_SAT, FILTER_NADA}) {
        SCOPED_TRACE(filter);
        show(file, filter);
        // A pixel's centre with a point footprint is the pixel itself.
        expectRGBA(at(0.125f, 0.875f), 0, 0, 0.2f, 1, tol);
        expectRGBA(at(0.625f, 0.375f), 2 / 3.0f, 2 / 3.0f, 0.2f, 1, tol);
        expectRGBA(at(0.875f, 0.125f), 1, 1, 0.2f, 1, tol);
    }
    // Half a footprint across two columns: none keeps the one pixel, the summed area takes
    // the mean of the 2 x 2 block under a box of two pixels.
    show(file, FILTER_NADA);
    expectRGBA(at(0.5f + 1e-4f, 0.5f + 1e-4f, 0.5f, 0.5f), 2 / 3.0f, 1 / 3.0f, 0.2f, 1, tol);
    show(file, FILTER_SAT);
    expectRGBA(at(0.5f, 0.5f, 0.5f, 0.5f), 0.5f, 0.5f, 0.2f, 1, tol);
    expectRGBA(at(0.25f, 0.75f, 0.5f, 0.5f), 1 / 6.0f, 1 / 6.0f, 0.2f, 1, tol);
    // A footprint as large as the image: the mean of all pixels, for the mip-map as well.
    for (int filter : {FILTER_PYR, FILTER_SAT}) {
        show(file, filter);
        expectRGBA(at(0.5f, 0.5f, 1.0f, 1.0f), 0.5f, 0.5f, 0.2f, 1, 0.02f);
    }
}

TEST_F(BitmapTest, GeneratorOffsetsTilesBlursAndStopsAtEdgesThatDoNotRepeat) {
    const fs::path file = dir / "grid.png";
    ASSERT_TRUE(writeImage(file, 4, 4, 3, OIIO::TypeDesc::UINT8, gridPixels()));
    show(file, FILTER_SAT);
    IParamBlock2* coords = uvgen()->GetParamBlock(0);
    const float tol = 0.5f / 255.0f + 1e-6f;

    coords->SetValue(uv_u_tiling, 0, 2.0f);  // u = 0.3125 falls on the third column's centre
    update();
    expectRGBA(at(0.3125f, 0.875f), 2 / 3.0f, 0, 0.2f, 1, tol);
    coords->SetValue(uv_u_tiling, 0, 1.0f);
    coords->SetValue(uv_u_offset, 0, 0.25f);  // the image moves right by one column
    update();
    expectRGBA(at(0.375f, 0.875f), 0, 0, 0.2f, 1, tol);
    expectRGBA(at(0.125f, 0.875f), 1, 0, 0.2f, 1, tol);  // the repetition's last column
    coords->SetValue(uv_u_tile, 0, false);
    update();
    expectRGBA(at(0.125f, 0.875f), 0, 0, 0, 0, 0);
    coords->SetValue(uv_u_offset, 0, 0.0f);
    coords->SetValue(uv_u_tile, 0, true);
    // Blur scales the footprint: a one-pixel footprint blurred by 2 covers the 2 x 2 block.
    uvgen()->SetBlur(2.0f, 0);
    update();
    expectRGBA(at(0.5f, 0.5f, 0.25f, 0.25f), 0.5f, 0.5f, 0.2f, 1, tol);
    coords->SetValue(uv_map_channel, 0, 3);
    update();
    sc.setUVW(3, Point3(0.125f, 0.875f, 0.0f));
    sc.colorCache.clear();
    expectRGBA(bitmap->EvalColor(sc), 0, 0, 0.2f, 1, 0.05f);
    EXPECT_EQ(sc.lastUVWChannel, 3);
}

// Each format gives the same pixel in the same range; alpha comes premultiplied; float files
// hold scene-linear values and come out as display values.
TEST_F(BitmapTest, ReadsEightSixteenBitAndFloatFilesWithOrWithoutAlphaAndGrey) {
    struct Case { const char* name; int channels; OIIO::TypeDesc type; std::vector<float> pixel; AColor expected; float tol; };
    const Case cases[] = {
        {"rgb8.png", 3, OIIO::TypeDesc::UINT8, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f, 1}, 0.5f / 255},
        {"rgb16.png", 3, OIIO::TypeDesc::UINT16, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f, 1}, 1e-4f},
        {"rgba8.png", 4, OIIO::TypeDesc::UINT8, {0.2f, 0.4f, 0.6f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.5f}, 1.0f / 255},
        {"grey8.png", 1, OIIO::TypeDesc::UINT8, {0.4f}, {0.4f, 0.4f, 0.4f, 1}, 0.5f / 255},
        {"rgb16.tif", 3, OIIO::TypeDesc::UINT16, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f, 1}, 1e-4f},
        {"rgb.jpg", 3, OIIO::TypeDesc::UINT8, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f, 1}, 0.03f},
        // 0.18 linear is 0.46135 in sRGB; 1 stays 1.
        {"linear.exr", 4, OIIO::TypeDesc::HALF, {0.18f, 1.0f, 0.0f, 1.0f}, {0.46135f, 1.0f, 0.0f, 1}, 1e-3f},
        {"linear.hdr", 3, OIIO::TypeDesc::FLOAT, {0.18f, 1.0f, 0.0f}, {0.46135f, 1.0f, 0.0f, 1}, 6e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> px;
        for (int i = 0; i < 4; ++i) px.insert(px.end(), c.pixel.begin(), c.pixel.end());
        const fs::path file = dir / c.name;
        ASSERT_TRUE(writeImage(file, 2, 2, c.channels, c.type, px));
        for (int filter : {FILTER_PYR, FILTER_SAT, FILTER_NADA}) {
            show(file, filter);
            EXPECT_EQ(bitmap->GetLoadError(), "");
            const AColor e = c.expected;
            expectRGBA(at(0.25f, 0.25f), e.r, e.g, e.b, e.a, c.tol);
        }
    }
}

TEST_F(BitmapTest, AFileChangedOnDiskIsReadAgainOnlyOnReload) {
    const fs::path file = dir / "changing.png";
    auto fill = [&](float r) {
        std::vector<float> px;
        for (int i = 0; i < 16; ++i) px.insert(px.end(), {r, 0.0f, 0.0f});
        ASSERT_TRUE(writeImage(file, 4, 4, 3, OIIO::TypeDesc::UINT8, px));
    };
    fill(1.0f);
    BitmapTex* others[3] = {NewDefaultBitmapTex(), NewDefaultBitmapTex(), NewDefaultBitmapTex()};
    for (int f = 0; f < 3; ++f) {
        others[f]->SetMapName(file.string().c_str());
        others[f]->SetFilterType(f);
        Interval valid = FOREVER;
        others[f]->Update(0, valid);
    }
    auto red = [&](BitmapTex* b) {
        sc.colorCache.clear();
        sc.setUVW(1, Point3(0.4f, 0.4f, 0.0f));
        return b->EvalColor(sc).r;
    };
    for (BitmapTex* b : others) EXPECT_NEAR(red(b), 1.0f, 1e-3f);
    fill(0.0f);
    for (BitmapTex* b : others) EXPECT_NEAR(red(b), 1.0f, 1e-3f);
    others[0]->ReloadBitmapAndUpdate();  // the file is read again for every map that shows it
    for (BitmapTex* b : others) EXPECT_NEAR(red(b), 0.0f, 1e-3f);
    for (BitmapTex* b : others) b->DeleteMe();
}

TEST_F(BitmapTest, AFileThatCannotBeShownIsReportedAndShowsNothing) {
    const fs::path good = dir / "good.png";
    ASSERT_TRUE(writeImage(good, 64, 64, 3, OIIO::TypeDesc::UINT8, std::vector<float>(64 * 64 * 3, 0.5f)));
    std::ofstream(dir / "empty.png").close();
    std::ofstream(dir / "text.png") << "this is not an image\n";
    fs::create_directory(dir / "folder.png");
    // Halves of files: OpenImageIO answers some of them with success and an error pending.
    std::vector<float> noisy(64 * 64 * 3);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<float>((i * 7919) % 256) / 255.0f;
    ASSERT_TRUE(writeImage(dir / "whole.tif", 64, 64, 3, OIIO::TypeDesc::UINT8, noisy));
    ASSERT_TRUE(writeImage(dir / "whole.jpg", 64, 64, 3, OIIO::TypeDesc::UINT8, noisy));
    // A Photoshop segment whose IPTC block claims 17070 bytes in a segment of 40, after the
    // JPEG's first marker: the image library would copy past the end of its buffer.
    {
        std::ifstream in(dir / "whole.jpg", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string block = std::string("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\x42\xae", 26) +
                                  std::string("\x1c\x02\x04\x23\x3f", 5) + std::string(9, 'x');
        const std::string segment = std::string("\xff\xed", 2) + char((block.size() + 2) >> 8) + char((block.size() + 2) & 0xff) + block;
        std::ofstream(dir / "lying_iptc.jpg", std::ios::binary) << bytes.substr(0, 2) + segment + bytes.substr(2);
    }
    std::ofstream(dir / "no_red.dds", std::ios::binary) << ddsFile(4, 4, 2, {0u, 0xff00u, 0xff000000u, 0xff0000u}, std::string(128, 'x'));
    for (const char* ext : {".png", ".tif", ".jpg"}) {
        std::ifstream in(ext == std::string(".png") ? good : dir / (std::string("whole") + ext), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir / (std::string("truncated") + ext), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    struct Case { const char* name; const char* reason; bool afterLookup; };
    const Case cases[] = {
        {"missing.png", "no such file", false},
        {"empty.png", "the file is empty", false},
        {"text.png", "not an image file OpenImageIO can read", false},
        {"folder.png", "is a folder", false},
        {"truncated.png", "cannot read its pixels", true},
        {"truncated.tif", "cannot read its pixels", true},
        {"truncated.jpg", "cannot read its pixels", true},
        {"lying_iptc.jpg", "its IPTC metadata claims more bytes than its segment holds", false},
        // The image library's decoder loops without end on this one.
        {"no_red.dds", "colour masks are not separate runs of its bits", false},
    };
    for (int filter : {FILTER_PYR, FILTER_SAT, FILTER_NADA}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " filtering " << filter);
            const fs::path file = dir / (std::to_string(filter) + c.name);
            if (fs::exists(dir / c.name)) fs::copy(dir / c.name, file, fs::copy_options::recursive);
            show(file, filter);
            if (!c.afterLookup) {
                EXPECT_NE(bitmap->GetLoadError().find(c.reason), std::string::npos) << bitmap->GetLoadError();
            }
            expectRGBA(at(0.5f, 0.5f, 0.1f, 0.1f), 0, 0, 0, 0, 0);
            expectRGBA(at(0.5f, 0.5f, 0.1f, 0.1f), 0, 0, 0, 0, 0);
            EXPECT_EQ(bitmap->EvalNormalPerturb(sc), Point3(0, 0, 0));
            EXPECT_NE(bitmap->GetLoadError().find(c.reason), std::string::npos) << bitmap->GetLoadError();
        }
    }
    // Special files are refused before they are opened: a device reads without end, and
    // opening a pipe waits for a writer.
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    for (const fs::path& special : {fs::path("/dev/zero"), dir / "pipe.png"}) {
        show(special, FILTER_SAT);
        EXPECT_NE(bitmap->GetLoadError().find("is a device or a pipe"), std::string::npos) << bitmap->GetLoadError();
        expectRGBA(at(0.5f, 0.5f), 0, 0, 0, 0, 0);
    }
    // Dimensions above the limit are refused from the header, before any pixel is read.
    setImagePixelLimit(64 * 64 - 1);
    show(good, FILTER_SAT);
    setImagePixelLimit(kDefaultImagePixelLimit);
    EXPECT_NE(bitmap->GetLoadError().find("declares 64 x 64 pixels, more than the limit of 4095"), std::string::npos)
        << bitmap->GetLoadError();
    expectRGBA(at(0.5f, 0.5f), 0, 0, 0, 0, 0);
    bitmap->ReloadBitmapAndUpdate();  // under the default limit it shows
    EXPECT_EQ(bitmap->GetLoadError(), "");
    expectRGBA(at(0.5f, 0.5f), 0.5f, 0.5f, 0.5f, 1, 1.0f / 255);
}

// A file rewritten in place after its header was read, before any pixel was looked up, still
// shows what it held then, in every filtering: a tiled file's tiles are read as lookups need
// them, and reading them from a file that has changed under the reader is no view at all.
TEST_F(BitmapTest, AFileRewrittenBeforeItsPixelsAreReadShowsWhatItHeldWhenOpened) {
    for (const char* name : {"tiled.tif", "plain.png"}) {
        for (int filter : {FILTER_PYR, FILTER_SAT, FILTER_NADA}) {
            SCOPED_TRACE(::testing::Message() << name << " filtering " << filter);
            const fs::path file = dir / (std::to_string(filter) + name);
            auto out = OIIO::ImageOutput::create(file.string());
            ASSERT_TRUE(out);
            OIIO::ImageSpec spec(64, 64, 3, OIIO::TypeDesc::UINT8);
            if (std::string(name) == "tiled.tif") spec.tile_width = spec.tile_height = 16;
            const std::vector<float> px(64 * 64 * 3, 0.6f);
            ASSERT_TRUE(out->open(file.string(), spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()) && out->close());
            show(file, filter);
            // Overwritten in place, the same inode: the front half of the file is now zeros.
            const auto size = fs::file_size(file);
            {
                std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
                const std::string zeros(size / 2, '\0');
                f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
            }
            expectRGBA(at(0.5f, 0.5f, 0.01f, 0.01f), 0.6f, 0.6f, 0.6f, 1, 1.0f / 255);
            EXPECT_EQ(bitmap->GetLoadError(), "");
        }
    }
}

// A volume shows its first slice, whatever the filtering; its pixels are held whole, so its
// every slice counts against the pixel limit.
TEST_F(BitmapTest, AVolumeShowsItsFirstSlice) {
    // An uncompressed 32 x 32 x 16 RGBA volume: slice z has red 40 + 10 z, green 100.
    const int w = 32, h = 32, d = 16;
    std::string pixels;
    for (int z = 0; z < d; ++z)
        for (int i = 0; i < w * h; ++i) pixels += std::string{char(0), char(100), char(40 + 10 * z), char(255)};
    const fs::path file = dir / "volume.dds";
    std::ofstream(file, std::ios::binary) << ddsFile(w, h, d, {0xff0000u, 0xff00u, 0xffu, 0xff000000u}, pixels);
    for (int filter : {FILTER_PYR, FILTER_SAT, FILTER_NADA}) {
        SCOPED_TRACE(filter);
        show(file, filter);
        expectRGBA(at(0.5f, 0.5f), 40.0f / 255, 100.0f / 255, 0, 1, 0.5f / 255);
        EXPECT_EQ(bitmap->GetLoadError(), "");
    }
    setImagePixelLimit(w * h * d - 1);
    bitmap->ReloadBitmapAndUpdate();
    setImagePixelLimit(kDefaultImagePixelLimit);
    EXPECT_NE(bitmap->GetLoadError().find("declares 32 x 32 x 16 pixels, more than the limit"), std::string::npos)
        << bitmap->GetLoadError();
}

// The bump is the mono value's slope along the bump basis: a ramp in red from 0 on the left
// to 1 on the right rises by a third of its colour mean per unit of u.
TEST_F(BitmapTest, BumpFollowsTheSlopeOfTheMonoValue) {
    std::vector<float> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px.insert(px.end(), {(x + 0.5f) / 8.0f, 0.0f, 0.0f});
    const fs::path file = dir / "ramp.exr";
    ASSERT_TRUE(writeImage(file, 8, 8, 3, OIIO::TypeDesc::FLOAT, px));
    fs::path png = dir / "ramp.tif";
    ASSERT_TRUE(writeImage(png, 8, 8, 3, OIIO::TypeDesc::UINT16, px));
    show(png, FILTER_SAT);
    sc.bumpVecs[0] = Point3(2, 0, 0);
    sc.bumpVecs[1] = Point3(0, 0, 3);
    sc.setUVW(1, Point3(0.5f, 0.5f, 0.0f));
    const Point3 n = bitmap->EvalNormalPerturb(sc);
    EXPECT_NEAR(n.x, 2.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    EXPECT_NEAR(n.z, 0.0f, 1e-3f);  // no slope along v
    EXPECT_EQ(sc.lastBumpChannel, 1);
    uvgen()->GetParamBlock(0)->SetValue(uv_u_tiling, 0, 2.0f);  // twice the slope per unit
    update();
    sc.bumpCache.clear();
    sc.setUVW(1, Point3(0.25f, 0.5f, 0.0f));
    EXPECT_NEAR(bitmap->EvalNormalPerturb(sc).x, 4.0f / 3.0f, 2e-3f);
}

TEST_F(BitmapTest, CloneShowsTheSameFileWithItsOwnGenerator) {
    const fs::path file = dir / "grid.png";
    ASSERT_TRUE(writeImage(file, 4, 4, 3, OIIO::TypeDesc::UINT8, gridPixels()));
    show(file, FILTER_NADA);
    uvgen()->SetBlur(3.0f, 0);
    bitmap->SetName("grid");
    auto* copy = asBitmapTex(CloneRefHierarchy(bitmap));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "grid");
    EXPECT_STREQ(copy->GetMapName(), file.string().c_str());
    EXPECT_EQ(copy->GetFilterType(), FILTER_NADA);
    ASSERT_NE(copy->GetTheUVGen(), bitmap->GetTheUVGen());
    EXPECT_FLOAT_EQ(static_cast<StdUVGen*>(copy->GetTheUVGen())->GetBlur(0), 3.0f);
    Interval valid = FOREVER;
    copy->Update(0, valid);
    sc.setUVW(1, Point3(0.875f, 0.125f, 0.0f));
    expectRGBA(copy->EvalColor(sc), 1, 1, 0.2f, 1, 1.0f / 255);
    copy->DeleteMe();
}

// The mip levels of a plain file are made on the first filtered lookup and handed to the
// texture system; every lookup gives the bits of the levels the texture system makes itself.
// A tiled file keeps the texture system's own levels.
TEST_F(BitmapTest, MipLevelsMadeHereGiveTheLookupsOfTheTextureSystemsOwn) {
    struct Case { const char* name; OIIO::TypeDesc type; int channels, width, height; bool tiled; };
    const Case cases[] = {
        {"rgba8.png", OIIO::TypeDesc::UINT8, 4, 83, 61, false},  {"grey16.png", OIIO::TypeDesc::UINT16, 1, 40, 9, false},
        {"half.exr", OIIO::TypeDesc::HALF, 3, 17, 33, false},    {"float.tif", OIIO::TypeDesc::FLOAT, 2, 1, 20, false},
        {"tiled.tif", OIIO::TypeDesc::UINT8, 3, 48, 40, true},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), place(-0.5f, 1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> px(static_cast<size_t>(c.width) * c.height * c.channels);
        for (float& v : px) v = unit(rng);
        const fs::path path = dir / c.name;
        {
            auto out = OIIO::ImageOutput::create(path.string());
            ASSERT_TRUE(out);
            OIIO::ImageSpec spec(c.width, c.height, c.channels, c.type);
            if (c.tiled) spec.tile_width = spec.tile_height = 16;
            ASSERT_TRUE(out->open(path.string(), spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()) &&
                        out->close());
        }
        // Points in and around the square, footprints from a hundredth of a pixel to twice the
        // image, stretched either way, each wrap.
        struct Lookup { float s, t, ds, dt; bool wrapS, wrapT; };
        std::vector<Lookup> lookups;
        for (int i = 0; i < 4000; ++i)
            lookups.push_back({place(rng), place(rng), std::pow(unit(rng), 5.0f) * 2.0f, std::pow(unit(rng), 5.0f) * 2.0f,
                               (i & 1) != 0, (i & 2) != 0});
        ImageFile* file = openImageFile(path.string());
        const auto lookAll = [&] {
            std::vector<AColor> seen;
            for (const Lookup& l : lookups) {
                AColor out(-1, -1, -1, -1);
                EXPECT_TRUE(file->filtered(l.s, l.t, l.ds, l.dt, l.wrapS, l.wrapT, out));
                seen.push_back(out);
            }
            return seen;
        };
        setMipLevelsMadeHere(false);
        file->reload();
        const std::vector<AColor> reference = lookAll();
        EXPECT_FALSE(file->levelsMade());
        setMipLevelsMadeHere(true);
        file->reload();
        const std::vector<AColor> made = lookAll();
        EXPECT_EQ(file->levelsMade(), !c.tiled);
        ASSERT_EQ(made.size(), reference.size());
        EXPECT_EQ(std::memcmp(made.data(), reference.data(), made.size() * sizeof(AColor)), 0);
    }
}

// Render threads share one bitmap: the first lookups read the file and build the table
// while others wait, and every thread sees the same colours.
TEST_F(BitmapTest, ThreadsLookUpOneBitmapAtOnce) {
    std::vector<float> px;
    for (int i = 0; i < 256 * 256; ++i) px.insert(px.end(), {(i % 256) / 255.0f, (i / 256) / 255.0f, 0.5f});
    const fs::path file = dir / "large.png";
    ASSERT_TRUE(writeImage(file, 256, 256, 3, OIIO::TypeDesc::UINT8, px));
    for (int filter : {FILTER_PYR, FILTER_SAT, FILTER_NADA}) {
        show(file, filter);
        std::vector<std::vector<AColor>> seen(8);
        std::vector<std::thread> threads;
        for (int k = 0; k < 8; ++k)
            threads.emplace_back([&, k] {
                FakeSC local;
                for (int i = 0; i < 500; ++i) {
                    local.colorCache.clear();
                    local.setUVW(1, Point3((i % 50) / 50.0f, (i / 50) / 10.0f, 0.0f));
                    local.setDUVW(1, Point3(0.01f, 0.01f, 0.0f));
                    seen[k].push_back(bitmap->EvalColor(local));
                }
            });
        for (std::thread& t : threads) t.join();
        for (int k = 1; k < 8; ++k) EXPECT_EQ(seen[k], seen[0]) << "filtering " << filter << ", thread " << k;
        EXPECT_GT(seen[0][260].r, 0.0f);
    }
}

}  // namespace
