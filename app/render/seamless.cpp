#include "app/render/seamless.h"

#include <algorithm>
#include <cmath>

namespace varnex {

namespace {

// 0 at the band's start, 1 at its end, with no slope at either end.
float smoothWeight(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

SeamlessBand seamlessBand(int width, int height) {
    return SeamlessBand{std::max(1, width / 4), std::max(1, height / 4)};
}

ViewDesc seamlessView(const ViewDesc& bake, int width, int height, SeamlessBand band) {
    ViewDesc v = bake;
    CameraDesc& c = v.camera;
    const float sx = c.orthoWidth / static_cast<float>(width);
    const float sy = (c.orthoHeight > 0.0f ? c.orthoHeight : c.orthoWidth * height / width) / static_cast<float>(height);
    // Wider by the band, centred half a band further left and down.
    c.orthoWidth = sx * static_cast<float>(width + band.x);
    c.orthoHeight = sy * static_cast<float>(height + band.y);
    const Point3 shift(-0.5f * sx * static_cast<float>(band.x), -0.5f * sy * static_cast<float>(band.y), 0.0f);
    c.position = c.position + shift;
    c.target = c.target + shift;
    for (ObjectDesc& o : v.objects)
        if (o.kind == ObjectKind::Plane) o.unbounded = true;
    return v;
}

Image seamlessFold(const Image& wide, int width, int height, SeamlessBand band, OutputKind kind) {
    Image out;
    out.width = width;
    out.height = height;
    out.channels = wide.channels;
    out.fullWidth = width;
    out.fullHeight = height;
    const int ch = wide.channels;
    out.pixels.resize(static_cast<size_t>(width) * height * ch);
    // The map at image pixel (x, y), x from -band.x, y up to height + band.y - 1.
    const auto at = [&](int x, int y) { return &wide.pixels[(static_cast<size_t>(y) * wide.width + (x + band.x)) * ch]; };
    for (int y = 0; y < height; ++y) {
        // The top band fades into what lies below the bottom edge.
        const float v = y < band.y ? smoothWeight((static_cast<float>(band.y) - (y + 0.5f)) / band.y) : 0.0f;
        for (int x = 0; x < width; ++x) {
            // The right band fades into what lies left of the left edge.
            const int from = width - band.x;
            const float u = x >= from ? smoothWeight((x + 0.5f - static_cast<float>(from)) / band.x) : 0.0f;
            float* px = &out.pixels[(static_cast<size_t>(y) * width + x) * ch];
            const float w[4] = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
            const float* src[4] = {at(x, y), u > 0 ? at(x - width, y) : nullptr, v > 0 ? at(x, y + height) : nullptr,
                                   u > 0 && v > 0 ? at(x - width, y + height) : nullptr};
            for (int c = 0; c < ch; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    if (src[k]) sum += w[k] * src[k][c];
                px[c] = sum;
            }
            if (kind == OutputKind::Normal && ch >= 3) {
                float n[3], len = 0.0f;
                for (int c = 0; c < 3; ++c) {
                    n[c] = 2.0f * px[c] - 1.0f;
                    len += n[c] * n[c];
                }
                len = std::sqrt(len);
                if (len > 0.0f)
                    for (int c = 0; c < 3; ++c) px[c] = 0.5f + 0.5f * n[c] / len;
            }
        }
    }
    return out;
}

}  // namespace varnex
