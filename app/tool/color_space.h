// Colour management of the written files through OpenColorIO. The maps give display-referred
// colours, as the host shows them: sRGB-encoded values. Files of 8 and 16 bits store them as
// they are (tagged sRGB); float files store scene-linear values (linear Rec.709 unless asked
// otherwise), so that both look the same in a colour-managed viewer. Data outputs (normal,
// mono, height) are never converted and are tagged as data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/render/renderer.h"

namespace varnex {

// What other software needs to read a file's values as the colours they are: the space's
// primaries and white (CIE xy), and the curve from stored values to linear light. Data (normals,
// heights) carries no colour tag at all.
struct ColorTag {
    enum class Curve { Linear, SRGB, Gamma };
    std::string space;               // the OpenColorIO name
    bool data = false;
    float chromaticities[8] = {};    // red, green, blue and white, x then y each
    Curve curve = Curve::Linear;
    float gamma = 1.0f;              // Curve::Gamma: linear = stored ^ gamma
    std::string interopId;           // the colour-interop name ("lin_ap1_scene"); empty when none fits
    // Whether the space is sRGB itself (Rec.709 primaries, D65 white, the sRGB curve).
    bool isSRGB() const;
    // Whether it is linear Rec.709.
    bool isLinearRec709() const;
};

class OutputColor {
public:
    ~OutputColor();
    OutputColor(OutputColor&&) noexcept;

    // The configuration of configFile, else of $OCIO, else the built-in one; space: the colour
    // space colour outputs are stored in (empty: sRGB for 8 and 16 bits, linear Rec.709 for
    // float). None with a message when the configuration cannot be read, lacks an sRGB space
    // to convert from, or has no space of that name (with the nearest names).
    // The space is refused too when files cannot be tagged with it: its primaries are neither
    // known by its name nor found through the configuration, or its curve is none of linear,
    // sRGB or a power.
    static std::unique_ptr<OutputColor> open(const std::string& configFile, const std::string& space,
                                             std::string& error);

    // Where the configuration came from: a file name, or "built-in".
    const std::string& source() const { return source_; }
    // The colour space a colour output of an integer or a float file is stored in, and the
    // one data is tagged with.
    const std::string& space(bool floating) const { return floating ? floatSpace_ : intSpace_; }
    const std::string& dataSpace() const { return dataSpace_; }
    // The colour space as OpenImageIO's writers tag it: "sRGB" for the sRGB space (a PNG's
    // sRGB chunk), "Linear" for linear Rec.709, else its own name.
    std::string oiioTag(bool floating) const;
    // The tag of what a colour output of an integer or a float file holds, and of data.
    const ColorTag& tag(bool floating) const { return floating ? floatTag_ : intTag_; }
    const ColorTag& dataTag() const { return dataTag_; }

    // Converts the colour channels (associated alpha: divided out and put back) of a colour
    // image in place for a file of that kind, on that many threads (0: every core); nothing
    // when the target is sRGB itself.
    void convert(Image& image, bool floating, int threads = 0) const;

private:
    struct Impl;
    explicit OutputColor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::string source_, intSpace_, floatSpace_, dataSpace_, srgb_, linear_;
    ColorTag intTag_, floatTag_, dataTag_;
};

// The built-in configuration, as OpenColorIO reads it: sRGB, linear Rec.709, ACEScg,
// linear Rec.2020 and raw data.
extern const char* const BUILTIN_OCIO_CONFIG;

}  // namespace varnex
