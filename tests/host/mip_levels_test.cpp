// The mip levels made from an image file against the levels OpenImageIO's own cache makes of
// the same file, byte for byte, over the stored types, channel counts and sizes that halve
// unevenly or reach one pixel along one side first.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <OpenImageIO/imagecache.h>
#include <OpenImageIO/imageio.h>

#include "host/mip_levels.h"

namespace {

namespace fs = std::filesystem;

TEST(MipLevels, AreTheLevelsTheTextureCacheMakesOfAPlainFile) {
    // A pixel past the edge counts as zero, with no weight where a side is one pixel: seen
    // only where a weightless neighbour would be infinite.
    struct Case { const char* name; OIIO::TypeDesc type; int channels, width, height; bool infinities = false; };
    const Case cases[] = {
        {"rgba8.png", OIIO::TypeDesc::UINT8, 4, 37, 23},    {"rgb8.png", OIIO::TypeDesc::UINT8, 3, 64, 64},
        {"grey8.png", OIIO::TypeDesc::UINT8, 1, 100, 6},    {"ga8.png", OIIO::TypeDesc::UINT8, 2, 1, 9},
        {"rgb16.png", OIIO::TypeDesc::UINT16, 3, 45, 33},   {"rgba16.tif", OIIO::TypeDesc::UINT16, 4, 64, 1},
        {"half.exr", OIIO::TypeDesc::HALF, 4, 31, 17},      {"float.exr", OIIO::TypeDesc::FLOAT, 3, 19, 40},
        {"float.tif", OIIO::TypeDesc::FLOAT, 1, 7, 7},      {"column.exr", OIIO::TypeDesc::FLOAT, 2, 1, 12, true},
        {"row.tif", OIIO::TypeDesc::FLOAT, 3, 10, 1, true},
    };
    const fs::path dir = fs::path(::testing::TempDir()) / "mip_levels_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    OIIO::ImageCache* cache = OIIO::ImageCache::create(false);
    cache->attribute("automip", 1);
    std::mt19937 rng(7);
    // Float files get values past 0..1 and below 0, which the levels keep.
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::vector<float> px(static_cast<size_t>(c.width) * c.height * c.channels);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = c.infinities && i % 5 == 2 ? std::numeric_limits<float>::infinity() : value(rng);
        {
            auto out = OIIO::ImageOutput::create(path);
            ASSERT_TRUE(out);
            OIIO::ImageSpec spec(c.width, c.height, c.channels, c.type);
            ASSERT_TRUE(out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()) && out->close());
        }
        auto in = OIIO::ImageInput::open(path);
        ASSERT_TRUE(in);
        ASSERT_EQ(in->spec().format, c.type);
        ASSERT_TRUE(madeMipLevelType(c.type));
        MipLevel full{c.width, c.height, std::vector<std::byte>(in->spec().image_bytes())};
        ASSERT_TRUE(in->read_image(0, 0, 0, c.channels, c.type, full.pixels.data()));
        const std::vector<MipLevel> levels = makeMipLevels(std::move(full), c.type, c.channels);

        int w = c.width, h = c.height;
        size_t k = 0;
        for (; k < levels.size(); ++k, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
            SCOPED_TRACE("level " + std::to_string(k));
            ASSERT_EQ(levels[k].width, w);
            ASSERT_EQ(levels[k].height, h);
            std::vector<std::byte> expected(levels[k].pixels.size());
            ASSERT_TRUE(cache->get_pixels(OIIO::ustring(path), 0, static_cast<int>(k), 0, w, 0, h, 0, 1, 0, c.channels,
                                          c.type, expected.data()));
            EXPECT_TRUE(std::memcmp(expected.data(), levels[k].pixels.data(), expected.size()) == 0);
            if (w == 1 && h == 1) break;
        }
        EXPECT_EQ(k + 1, levels.size()) << "levels end at 1 x 1";
    }
    OIIO::ImageCache::destroy(cache);
}

}  // namespace
