// The outputs of one surface sample: what the renderer's pixels and a bake's texels add up
// for each requested output (colour, mono, bump, normal, height) from one evaluation of the
// map per kind of result, however many outputs need it.
#pragma once

#include <vector>

#include "app/render/outputs.h"
#include "app/render/render_context.h"

namespace varnex {

// What the renderer asks of a map for one sample; shared by all render threads.
class SampleShader {
public:
    virtual ~SampleShader() = default;
    virtual AColor color(ShadeContext& sc) const = 0;
    virtual float mono(ShadeContext& sc) const = 0;
    virtual Point3 bump(ShadeContext& sc) const = 0;
};

struct SampleOutputSettings {
    std::vector<OutputKind> outputs{OutputKind::Color};
    bool lit = false;                 // colour multiplied by the light
    float bumpAmount = 0.3f;          // scale of the bump vector added to the normal
    NormalConvention normals = NormalConvention::OpenGL;
    int tangentChannel = 1;           // the map channel whose tangent frame the normal output is in
};

// Channels of all outputs side by side, in the order of the list: colour RGBA, then the
// next output's channels, and so on. The colour, bump and normal outputs carry associated
// alpha: a surface sample adds its value with its coverage (the map's alpha for colour,
// 1 for the others), and where nothing covers the backdrop shows (colour and bump) or the
// output stays transparent (normal).
class SampleOutputs {
public:
    static constexpr int MAX_CHANNELS = 16;

    SampleOutputs(const SampleShader& shader, const SampleOutputSettings& settings);

    int channels() const { return channels_; }
    int offset(size_t output) const { return offsets_[output]; }
    const std::vector<OutputKind>& outputs() const { return settings_.outputs; }

    // Adds one sample of the surface (sc prepared with begin()) with weight 1. backdrop: the
    // grey behind the surface at this sample, or none for a transparent background.
    void surface(RenderShadeContext& sc, const float* backdrop, float* acc) const;
    // Adds one sample that meets no surface.
    void miss(const float* backdrop, float* acc) const;

private:
    Point3 perturbed(RenderShadeContext& sc) const;

    const SampleShader& shader_;
    SampleOutputSettings settings_;
    std::vector<int> offsets_;
    int channels_ = 0;
    bool needColor_ = false, needMono_ = false, needBump_ = false;
};

}  // namespace varnex
