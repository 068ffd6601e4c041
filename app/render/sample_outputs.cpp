#include "app/render/sample_outputs.h"

#include <algorithm>
#include <cmath>

namespace varnex {

namespace {

// Grey of the surface that shows the bump.
constexpr float BUMP_GREY = 0.8f;

void addGrey(const float* backdrop, float w, float* acc) {
    if (!backdrop) return;
    acc[0] += *backdrop * w;
    acc[1] += *backdrop * w;
    acc[2] += *backdrop * w;
    acc[3] += w;
}

}  // namespace

SampleOutputs::SampleOutputs(const SampleShader& shader, const SampleOutputSettings& settings)
    : shader_(shader), settings_(settings) {
    for (OutputKind k : settings_.outputs) {
        offsets_.push_back(channels_);
        channels_ += outputChannels(k);
        needColor_ = needColor_ || k == OutputKind::Color;
        needMono_ = needMono_ || k == OutputKind::Mono || k == OutputKind::Height;
        needBump_ = needBump_ || k == OutputKind::Bump || k == OutputKind::Normal;
    }
}

Point3 SampleOutputs::perturbed(RenderShadeContext& sc) const {
    const Point3 bump = shader_.bump(sc);
    Point3 n = sc.Normal() + bump * settings_.bumpAmount;
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = sc.Normal();
    n = Normalize(n);
    return n.LengthSquared() > 0.0f ? n : sc.Normal();
}

void SampleOutputs::surface(RenderShadeContext& sc, const float* backdrop, float* acc) const {
    // Each kind of result is asked of the map once, whatever the number of outputs using it;
    // the colour first, as the renderer has always asked, so a map's cache sees the same order.
    AColor color;
    float mono = 0.0f;
    Point3 n;
    if (needColor_) color = shader_.color(sc);
    if (needMono_) mono = shader_.mono(sc);
    if (needBump_) n = perturbed(sc);
    for (size_t i = 0; i < settings_.outputs.size(); ++i) {
        float* out = acc + offsets_[i];
        switch (settings_.outputs[i]) {
            case OutputKind::Color: {
                Color rgb = color.rgb();
                if (settings_.lit) rgb = rgb * (sc.ambientLight + sc.DiffuseIllum());
                // Associated alpha: the map's alpha lets the backdrop through.
                const float a = std::isfinite(color.a) ? std::clamp(color.a, 0.0f, 1.0f) : 1.0f;
                out[0] += rgb.r * a;
                out[1] += rgb.g * a;
                out[2] += rgb.b * a;
                out[3] += a;
                addGrey(backdrop, 1.0f - a, out);
                break;
            }
            case OutputKind::Mono:
            case OutputKind::Height: out[0] += mono; break;
            case OutputKind::Bump: {
                // The light depends on the normal, so it is asked with the perturbed one and
                // the context's own normal is restored for the outputs after it.
                const Point3 keep = sc.Normal();
                sc.SetNormal(n);
                const Color light = (sc.ambientLight + sc.DiffuseIllum()) * BUMP_GREY;
                sc.SetNormal(keep);
                out[0] += light.r;
                out[1] += light.g;
                out[2] += light.b;
                out[3] += 1.0f;
                break;
            }
            case OutputKind::Normal: {
                const Point3 c = tangentSpaceNormal(sc.sample(), settings_.tangentChannel, n);
                out[0] += 0.5f + 0.5f * c.x;
                out[1] += 0.5f + 0.5f * (settings_.normals == NormalConvention::DirectX ? -c.y : c.y);
                out[2] += 0.5f + 0.5f * c.z;
                out[3] += 1.0f;
                break;
            }
        }
    }
}

void SampleOutputs::miss(const float* backdrop, float* acc) const {
    for (size_t i = 0; i < settings_.outputs.size(); ++i) {
        const OutputKind k = settings_.outputs[i];
        if (k == OutputKind::Color || k == OutputKind::Bump) addGrey(backdrop, 1.0f, acc + offsets_[i]);
    }
}

}  // namespace varnex
