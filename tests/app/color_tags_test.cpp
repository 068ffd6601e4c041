// The colour tags and metadata of the files render and bake write, read back as other software
// reads them: OpenEXR chromaticities, a PNG's chunks, the ICC profile of TIFF and PNG files, a
// .tx texture's colour space and texture-maker metadata; data outputs untagged and without
// alpha; colour spaces that cannot be tagged refused before anything renders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "tests/app/tool_run.h"

namespace {

// The chunk types of a PNG file, in order.
std::vector<std::string> pngChunks(const std::string& data) {
    std::vector<std::string> types;
    for (size_t at = 8; at + 8 <= data.size();) {
        const uint32_t n = (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
                           (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
        types.push_back(data.substr(at + 4, 4));
        at += 12 + n;
    }
    return types;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

struct Read {
    OIIO::ImageSpec spec;
    bool ok = false;
};
Read readSpec(const std::string& file) {
    Read r;
    auto in = OIIO::ImageInput::open(file);
    if (!in) return r;
    r.spec = in->spec();
    r.ok = true;
    return r;
}

std::vector<float> chromaticities(const OIIO::ImageSpec& spec) {
    const OIIO::ParamValue* p = spec.find_attribute("chromaticities");
    if (!p || p->type() != OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8)) return {};
    const float* v = static_cast<const float*>(p->data());
    return std::vector<float>(v, v + 8);
}

// The ICC profile's bytes, and the XYZ of one of its tags (rXYZ: the red colorant, adapted to D50).
std::string icc(const OIIO::ImageSpec& spec) {
    const OIIO::ParamValue* p = spec.find_attribute("ICCProfile");
    return p ? std::string(static_cast<const char*>(p->data()), p->type().size()) : std::string();
}
uint32_t be32(const std::string& d, size_t at) {
    return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) | (uint32_t(uint8_t(d[at + 2])) << 8) |
           uint32_t(uint8_t(d[at + 3]));
}
std::optional<std::vector<double>> iccXYZ(const std::string& d, const char* sig) {
    if (d.size() < 132) return std::nullopt;
    const uint32_t n = be32(d, 128);
    for (uint32_t k = 0; k < n && 144 + 12 * k <= d.size(); ++k) {
        if (d.compare(132 + 12 * k, 4, sig) != 0) continue;
        const uint32_t off = be32(d, 136 + 12 * k);
        if (off + 20 > d.size() || d.compare(off, 4, "XYZ ") != 0) return std::nullopt;
        std::vector<double> xyz;
        for (int c = 0; c < 3; ++c) xyz.push_back(static_cast<int32_t>(be32(d, off + 8 + 4 * c)) / 65536.0);
        return xyz;
    }
    return std::nullopt;
}

const std::vector<float> REC709 = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
const std::vector<float> AP1 = {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f};
const std::vector<float> REC2020 = {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f};

void expectNear(const std::vector<float>& got, const std::vector<float>& want, float tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

TEST_F(ToolTest, OpenExrCarriesTheChromaticitiesOfItsColourSpace) {
    struct Case {
        const char* space;
        const std::vector<float>* primaries;
        const char* interop;
    };
    const Case cases[] = {{"", &REC709, "lin_rec709_scene"},
                          {"ACEScg", &AP1, "lin_ap1_scene"},
                          {"'Linear Rec.2020'", &REC2020, "lin_rec2020_scene"}};
    for (const Case& c : cases) {
        const std::string flags = *c.space ? std::string(" --colorspace ") + c.space : "";
        const ToolRun r = run("render --width 16 --height 16 --output color,normal -o '" + path("e_{output}.exr") + "'" + flags);
        ASSERT_EQ(r.code, 0) << r.output;
        const Read color = readSpec(path("e_color.exr")), normal = readSpec(path("e_normal.exr"));
        ASSERT_TRUE(color.ok && normal.ok) << c.space;
        expectNear(chromaticities(color.spec), *c.primaries, 1e-5f, c.space);
        EXPECT_EQ(color.spec.get_string_attribute("colorInteropID"), c.interop) << c.space;
        // Data: no colour tag.
        EXPECT_TRUE(chromaticities(normal.spec).empty()) << c.space;
        EXPECT_EQ(normal.spec.get_string_attribute("varnex:colorSpace"), "Raw") << c.space;
    }
    // Colour and data in the channels of one file: the colour's tag.
    ASSERT_EQ(run("render --width 16 --height 16 --output normal,color -o '" + path("both.exr") + "' --colorspace ACEScg").code, 0);
    expectNear(chromaticities(readSpec(path("both.exr")).spec), AP1, 1e-5f, "both");
}

TEST_F(ToolTest, PngTiffAndJpegTagColourAndLeaveDataUntagged) {
    const std::string args = "render --width 16 --height 16 --output color,normal,height,mono -o ";
    ASSERT_EQ(run(args + "'" + path("p_{output}.png") + "'").code, 0);
    ASSERT_EQ(run(args + "'" + path("t_{output}.tif") + "' --depth 16").code, 0);
    ASSERT_EQ(run("render --width 16 --height 16 -o '" + path("j.jpg") + "'").code, 0);
    ASSERT_EQ(run("render --width 16 --height 16 -o '" + path("lin.png") + "' --colorspace ACEScg").code, 0);

    // sRGB colour: PNG's sRGB chunk; data: no chunk that would make a reader convert it.
    EXPECT_TRUE(has(pngChunks(bytes(path("p_color.png"))), "sRGB"));
    for (const char* data : {"normal", "height", "mono"}) {
        const std::vector<std::string> chunks = pngChunks(bytes(path(std::string("p_") + data + ".png")));
        ASSERT_TRUE(has(chunks, "IDAT")) << data;
        for (const char* colour : {"sRGB", "gAMA", "cHRM", "iCCP"}) EXPECT_FALSE(has(chunks, colour)) << data << " " << colour;
    }
    // Another space in a PNG: its ICC profile and a linear gamma, no sRGB chunk.
    const std::vector<std::string> lin = pngChunks(bytes(path("lin.png")));
    EXPECT_TRUE(has(lin, "iCCP") && has(lin, "gAMA") && !has(lin, "sRGB"));
    EXPECT_EQ(readSpec(path("lin.png")).spec.get_string_attribute("ICCProfile:profile_description"), "Varnex ACEScg");

    // TIFF: an sRGB profile whose red colorant is sRGB's, adapted to D50 as every sRGB profile has it.
    const Read tif = readSpec(path("t_color.tif"));
    const std::optional<std::vector<double>> red = iccXYZ(icc(tif.spec), "rXYZ");
    ASSERT_TRUE(red) << "no ICC profile with a red colorant";
    EXPECT_NEAR((*red)[0], 0.4361, 2e-4);
    EXPECT_NEAR((*red)[1], 0.2225, 2e-4);
    EXPECT_NEAR((*red)[2], 0.0139, 2e-4);
    const std::optional<std::vector<double>> white = iccXYZ(icc(tif.spec), "wtpt");
    ASSERT_TRUE(white);
    EXPECT_NEAR((*white)[0], 0.9505, 2e-4);  // D65
    for (const char* data : {"normal", "height"}) EXPECT_TRUE(icc(readSpec(path(std::string("t_") + data + ".tif")).spec).empty()) << data;
    EXPECT_EQ(readSpec(path("j.jpg")).spec.get_string_attribute("oiio:ColorSpace"), "sRGB");
}

TEST_F(ToolTest, TxCarriesItsColourSpaceAndTheTextureMakersMetadata) {
    const ToolRun r = run("render --view bake --width 32 --height 32 --output color,normal -o '" + path("t_{output}.tx") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    const OIIO::ImageSpec color = readSpec(path("t_color.tx")).spec, normal = readSpec(path("t_normal.tx")).spec;
    EXPECT_EQ(color.get_string_attribute("oiio:ColorSpace"), "sRGB");
    EXPECT_FALSE(icc(color).empty());
    EXPECT_TRUE(icc(normal).empty());
    for (const OIIO::ImageSpec* s : {&color, &normal}) {
        EXPECT_EQ(s->get_string_attribute("oiio:SHA-1").size(), 40u);
        EXPECT_FALSE(s->get_string_attribute("oiio:AverageColor").empty());
        EXPECT_EQ(s->get_string_attribute("wrapmodes"), "black,black");
        EXPECT_NE(s->get_string_attribute("DocumentName").find("map \"marble\" of demo scene at time 0"), std::string::npos);
    }
    EXPECT_EQ(normal.nchannels, 3);
}

TEST_F(ToolTest, RendersAndBakesCarryTheSameMetadata) {
    ASSERT_EQ(run("render --width 16 --height 16 --time 2400 -o '" + path("r.exr") + "'").code, 0);
    const ToolRun b = run("bake examples/mesh_rounded_box_tiles.json --object box --size 16 --time 2400 -o '" + path("b.exr") + "'");
    ASSERT_EQ(b.code, 0) << b.output;
    for (const char* file : {"r.exr", "b.exr"}) {
        const OIIO::ImageSpec s = readSpec(path(file)).spec;
        EXPECT_EQ(std::string(s.get_string_attribute("Software")).rfind("varnex ", 0), 0u) << file;
        EXPECT_EQ(s.get_string_attribute("DateTime").size(), 19u) << file;
        EXPECT_FALSE(s.get_string_attribute("varnex:scene").empty()) << file;
        EXPECT_FALSE(s.get_string_attribute("varnex:map").empty()) << file;
        EXPECT_EQ(s.get_string_attribute("varnex:time"), "2400") << file;
        EXPECT_NE(s.get_string_attribute("ImageDescription").find("at time 2400"), std::string::npos) << file;
        EXPECT_EQ(chromaticities(s).size(), 8u) << file;
    }
    EXPECT_EQ(readSpec(path("b.exr")).spec.get_string_attribute("varnex:object"), "box");
    // $SOURCE_DATE_EPOCH fixes the date, for files that are the same bytes on every run.
    setenv("SOURCE_DATE_EPOCH", "1800000000", 1);
    ASSERT_EQ(run("render --width 8 --height 8 -o '" + path("d.png") + "'").code, 0);
    EXPECT_EQ(readSpec(path("d.png")).spec.get_string_attribute("DateTime"), "2027:01:15 08:00:00");
}

TEST_F(ToolTest, NormalMapsHaveNoAlphaUnlessAskedAndShowTheNormalOfEachPixel) {
    // The sphere's edge pixels are part covered: without alpha they hold the normal they show
    // (not one shortened by the coverage), and the unperturbed normal where nothing lies.
    ASSERT_EQ(run("render --width 24 --height 24 --output normal -o '" + path("n.exr") + "'").code, 0);
    ASSERT_EQ(run("render --width 24 --height 24 --output normal --alpha -o '" + path("na.exr") + "'").code, 0);
    const auto read = [&](const std::string& file, int channels) {
        std::vector<float> px(24 * 24 * channels);
        auto in = OIIO::ImageInput::open(file);
        if (!in || in->spec().nchannels != channels || !in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, px.data()))
            px.clear();
        return px;
    };
    const std::vector<float> rgb = read(path("n.exr"), 3), rgba = read(path("na.exr"), 4);
    ASSERT_FALSE(rgb.empty() || rgba.empty());
    int edges = 0;
    for (size_t p = 0; p < 24 * 24; ++p) {
        const float a = rgba[4 * p + 3];
        edges += a > 0.0f && a < 1.0f;
        const float want[3] = {a > 0.0f ? rgba[4 * p] / a : 0.5f, a > 0.0f ? rgba[4 * p + 1] / a : 0.5f,
                               a > 0.0f ? rgba[4 * p + 2] / a : 1.0f};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[3 * p + c], want[c], 1e-6f) << "pixel " << p;
    }
    EXPECT_GT(edges, 0);
    EXPECT_EQ(readSpec(path("na.exr")).spec.nchannels, 4);
    const ToolRun b = run("bake examples/mesh_rounded_box_tiles.json --object box --size 16 --output normal,height "
                          "--alpha -o '" + path("b_{output}.png") + "'");
    ASSERT_EQ(b.code, 0) << b.output;
    EXPECT_EQ(readSpec(path("b_normal.png")).spec.nchannels, 4);
    EXPECT_EQ(readSpec(path("b_height.png")).spec.nchannels, 1);
}

// A configuration with a log space (no file's tag describes its curve), a space known by no name
// that is a matrix of linear Rec.709 (its primaries found through the configuration), and the two
// spaces the tool converts from.
const char* const CONFIG = R"(ocio_profile_version: 2
roles:
  default: lin
  scene_linear: lin
  data: Raw
displays:
  sRGB:
    - !<View> {name: Raw, colorspace: Raw}
colorspaces:
  - !<ColorSpace> {name: lin, aliases: [lin_rec709]}
  - !<ColorSpace>
    name: srgb_tx
    to_scene_reference: !<ExponentWithLinearTransform> {gamma: 2.4, offset: 0.055}
  - !<ColorSpace>
    name: Wide
    from_scene_reference: !<MatrixTransform> {matrix: [0.6274040, 0.3292820, 0.0433136, 0, 0.0690970, 0.9195400, 0.0113612, 0, 0.0163916, 0.0880132, 0.8955950, 0, 0, 0, 0, 1]}
  - !<ColorSpace>
    name: Filmlog
    from_scene_reference: !<LogTransform> {base: 10}
  - !<ColorSpace> {name: Raw, isdata: true}
)";

TEST_F(ToolTest, ColourSpacesAreTaggedOrRefusedBeforeRendering) {
    write("config.ocio", CONFIG);
    const std::string args = "render --width 16 --height 16 --colorconfig '" + path("config.ocio") + "' ";
    const ToolRun wide = run(args + "--colorspace Wide -o '" + path("w.exr") + "'");
    ASSERT_EQ(wide.code, 0) << wide.output;
    expectNear(chromaticities(readSpec(path("w.exr")).spec), REC2020, 2e-3f, "Wide");
    const ToolRun log = run(args + "--colorspace Filmlog -o '" + path("l.exr") + "' -v");
    EXPECT_EQ(log.code, 2) << log.output;
    EXPECT_NE(log.output.find("the colour space \"Filmlog\" cannot be tagged"), std::string::npos) << log.output;
    EXPECT_EQ(log.output.find("start-up"), std::string::npos) << "refused after loading: " << log.output;
    EXPECT_FALSE(fs::exists(path("l.exr")));
}

}  // namespace
