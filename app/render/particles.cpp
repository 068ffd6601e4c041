#include "app/render/particles.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace varnex {

namespace {

constexpr float TWO_PI_F = 6.2831855f;
// Spheres per leaf of the hierarchy, and its deepest level: the traversal's fixed stack holds
// one pending node per level.
constexpr int LEAF_SIZE = 4;
constexpr int MAX_DEPTH = 48;
constexpr int STACK_SIZE = MAX_DEPTH + 2;

// A 32-bit integer finaliser (murmur-style): every input bit reaches every output bit.
uint32_t mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// The draws that make one particle of an emitter: a stream of its own per particle number,
// so that particle k is the same whatever the count. The renderer's own generator, apart from
// the C runtime's, which the maps seed per sample.
class ParticleDraws {
public:
    ParticleDraws(int seed, int particle)
        : state_(mix(static_cast<uint32_t>(seed) * 0x9E3779B1u + mix(static_cast<uint32_t>(particle) ^ 0x85EBCA6Bu))) {}
    // Uniform in [0, 1): the top 24 bits of the next hashed step.
    float unit() {
        state_ += 0x9E3779B9u;
        return static_cast<float>(mix(state_) >> 8) * (1.0f / 16777216.0f);
    }
    // Uniform in [-1, 1).
    float signedUnit() { return unit() * 2.0f - 1.0f; }

private:
    uint32_t state_;
};

TimeValue clampTicks(double t) {
    return static_cast<TimeValue>(std::clamp(std::llround(t), static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

// A unit direction inside the cone of `spread` radians around the unit axis w, uniform over
// the cone's solid angle.
Point3 coneDirection(const Point3& w, float spread, ParticleDraws& r) {
    const float cosSpread = std::cos(spread);
    const float cosT = 1.0f - r.unit() * (1.0f - cosSpread);
    const float phi = r.unit() * TWO_PI_F;
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const Point3 a = std::fabs(w.x) < 0.9f ? Point3(1.0f, 0.0f, 0.0f) : Point3(0.0f, 1.0f, 0.0f);
    const Point3 u = Normalize(a % w);
    const Point3 v = w % u;
    return u * (sinT * std::cos(phi)) + v * (sinT * std::sin(phi)) + w * cosT;
}

}  // namespace

std::vector<ParticleDesc> makeParticles(const ParticleSystemDesc& d) {
    if (!d.particles.empty()) return d.particles;
    const int count = std::clamp(d.count, 0, MAX_PARTICLES);
    std::vector<ParticleDesc> out(static_cast<size_t>(count));
    Point3 axis = Normalize(d.direction);
    if (axis.LengthSquared() == 0.0f) axis = Point3(0.0f, 0.0f, 1.0f);
    const float spread = std::clamp(d.spread, 0.0f, 180.0f) * DEG_TO_RAD_F;
    for (int k = 0; k < count; ++k) {
        ParticleDraws r(d.seed, k);
        ParticleDesc& p = out[static_cast<size_t>(k)];
        // Draws in a fixed order, every one taken whatever the settings, so that changing one
        // setting leaves the other properties of each particle as they were.
        if (d.emitter == EmitterShape::Box) {
            const float x = r.unit() - 0.5f, y = r.unit() - 0.5f, z = r.unit() - 0.5f;
            p.position = Point3(x * d.emitterSize.x, y * d.emitterSize.y, z * d.emitterSize.z);
        } else {
            // Uniform over the ball's volume: a uniform direction, the radius by the cube root.
            const float cz = r.signedUnit();
            const float phi = r.unit() * TWO_PI_F;
            const float rho = std::sqrt(std::max(0.0f, 1.0f - cz * cz));
            const float radius = d.emitterSize.x * std::cbrt(r.unit());
            p.position = Point3(rho * std::cos(phi), rho * std::sin(phi), cz) * radius;
        }
        const Point3 dir = coneDirection(axis, spread, r);
        const float speed = std::max(0.0f, d.speed * (1.0f + d.speedVariation * r.signedUnit()));
        p.velocity = dir * speed;
        p.size = std::max(0.0f, d.size * (1.0f + d.sizeVariation * r.signedUnit()));
        const double life = static_cast<double>(d.life) * (1.0 + static_cast<double>(d.lifeVariation) * r.signedUnit());
        p.life = std::max<TimeValue>(1, clampTicks(life));
        const double span = static_cast<double>(d.emitStop) - static_cast<double>(d.emitStart);
        p.birth = clampTicks(static_cast<double>(d.emitStart) + static_cast<double>(r.unit()) * span);
    }
    return out;
}

ParticleSystem::ParticleSystem(const ParticleSystemDesc& desc, TimeValue time)
    : particles_(makeParticles(desc)), time_(time) {
    const int n = numParticles();
    centres_.resize(static_cast<size_t>(n));
    radii_.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        centres_[k] = position(k, time);
        radii_[k] = alive(k, time) ? particles_[k].size * 0.5f : 0.0f;
        // A sphere with no extent or out of all range (an infinite speed, say) is not drawn.
        const Point3& c = centres_[k];
        if (radii_[k] > 0.0f && std::isfinite(radii_[k]) && std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z))
            order_.push_back(k);
    }
    drawn_ = static_cast<int>(order_.size());
    // Spheres of one centre and radius answer every ray alike: only the lowest-numbered one,
    // which wins their tie, is kept (a million particles born at one point are one sphere).
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
        const Point3 &ca = centres_[a], &cb = centres_[b];
        if (ca.x != cb.x) return ca.x < cb.x;
        if (ca.y != cb.y) return ca.y < cb.y;
        if (ca.z != cb.z) return ca.z < cb.z;
        if (radii_[a] != radii_[b]) return radii_[a] < radii_[b];
        return a < b;
    });
    order_.erase(std::unique(order_.begin(), order_.end(),
                             [&](int a, int b) { return centres_[a] == centres_[b] && radii_[a] == radii_[b]; }),
                 order_.end());
    if (!order_.empty()) {
        nodes_.reserve(2 * order_.size() / LEAF_SIZE + 2);
        nodes_.emplace_back();
        build(0, 0, static_cast<int>(order_.size()), 0);
    }
}

void* ParticleSystem::GetInterface(unsigned id) {
    return id == PARTICLE_INTERFACE_ID ? static_cast<IParticleQuery*>(this) : nullptr;
}

int ParticleSystem::ParticleFromFace(int face) const {
    if (face < 0) return -1;
    const int k = face / SPHERE_FACES;
    return k < numParticles() ? k : -1;
}

bool ParticleSystem::alive(int k, TimeValue t) const {
    if (k < 0 || k >= numParticles()) return false;
    const long long age = static_cast<long long>(t) - particles_[k].birth;
    return age >= 0 && age < particles_[k].life;
}

TimeValue ParticleSystem::ParticleAge(int k, TimeValue t) const {
    return alive(k, t) ? static_cast<TimeValue>(static_cast<long long>(t) - particles_[k].birth) : -1;
}

TimeValue ParticleSystem::ParticleLife(int k, TimeValue) const {
    return k >= 0 && k < numParticles() ? particles_[k].life : -1;
}

Point3 ParticleSystem::ParticleVelocity(int k, TimeValue t) const {
    return alive(k, t) ? particles_[k].velocity / static_cast<float>(TICKS_PER_SEC) : Point3();
}

float ParticleSystem::ParticleSize(int k, TimeValue t) const { return alive(k, t) ? particles_[k].size : 0.0f; }

Point3 ParticleSystem::position(int k, TimeValue t) const {
    const ParticleDesc& p = particles_[k];
    if (!alive(k, t)) return p.position;
    const double seconds = (static_cast<double>(t) - p.birth) / TICKS_PER_SEC;
    return p.position + p.velocity * static_cast<float>(seconds);
}

void ParticleSystem::build(int node, int begin, int end, int depth) {
    Point3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    Point3 clo = lo, chi = hi;  // bounds of the centres, for the split
    for (int i = begin; i < end; ++i) {
        const int k = order_[i];
        const Point3& c = centres_[k];
        const float r = radii_[k];
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a] - r);
            hi[a] = std::max(hi[a], c[a] + r);
            clo[a] = std::min(clo[a], c[a]);
            chi[a] = std::max(chi[a], c[a]);
        }
    }
    nodes_[node].lo = lo;
    nodes_[node].hi = hi;
    const Point3 middle = (clo + chi) * 0.5f;
    float reach = 0.0f;
    for (int i = begin; i < end; ++i) reach = std::max(reach, (centres_[order_[i]] - middle).Length() + radii_[order_[i]]);
    nodes_[node].centre = middle;
    // A little more than the farthest sphere's reach, so that rounding never cuts one off.
    nodes_[node].radius = reach * (1.0f + 1e-5f);
    const Point3 extent = chi - clo;
    int axis = 0;
    if (extent.y > extent[axis]) axis = 1;
    if (extent.z > extent[axis]) axis = 2;
    if (end - begin <= LEAF_SIZE || depth >= MAX_DEPTH) {
        nodes_[node].first = begin;
        nodes_[node].count = end - begin;
        return;
    }
    // Spheres about one centre are split by size: the smaller ones' boxes lie inside the
    // larger ones' and are skipped once a larger sphere is hit.
    const int mid = begin + (end - begin) / 2;
    if (extent[axis] > 0.0f)
        std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                         [&](int a, int b) { return centres_[a][axis] < centres_[b][axis]; });
    else
        std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                         [&](int a, int b) { return radii_[a] > radii_[b]; });
    const int child = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    nodes_.emplace_back();
    nodes_[node].first = child;
    nodes_[node].count = 0;
    build(child, begin, mid, depth + 1);
    build(child + 1, mid, end, depth + 1);
}

// The ray's entry into a node's box within (tMin, best); false when it misses.
bool ParticleSystem::enters(const Node& n, const Point3& o, const Point3& d, double tMin, double best, double& t0) {
    t0 = tMin;
    double t1 = best;
    for (int ax = 0; ax < 3; ++ax) {
        if (std::fabs(d[ax]) < 1e-20f) {
            if (o[ax] < n.lo[ax] || o[ax] > n.hi[ax]) return false;
            continue;
        }
        double ta = (double(n.lo[ax]) - o[ax]) / d[ax], tb = (double(n.hi[ax]) - o[ax]) / d[ax];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    // The bounding sphere's entry, when later, is the nearer bound.
    const Point3 oc = o - n.centre;
    const double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    const double b = double(oc.x) * d.x + double(oc.y) * d.y + double(oc.z) * d.z;
    const double c = double(oc.x) * oc.x + double(oc.y) * oc.y + double(oc.z) * oc.z - double(n.radius) * n.radius;
    const double disc = b * b - a * c;
    if (disc < 0.0) return false;
    const double sq = std::sqrt(disc);
    if ((-b + sq) / a < tMin) return false;
    t0 = std::max(t0, (-b - sq) / a);
    return t0 <= t1;
}

bool ParticleSystem::intersect(const Point3& o, const Point3& d, float tMin, float& tHit, int& particle) const {
    if (nodes_.empty()) return false;
    const double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    if (!(a > 0.0)) return false;
    double best = INFINITY;
    int bestK = -1;
    // Nodes front to back: the nearer child is looked at first, and a node the ray enters
    // beyond the nearest hit so far is skipped, which keeps spheres that overlap heavily
    // (a dense cloud of large particles) from being tested one and all.
    struct Pending {
        int node;
        double t0;
    };
    Pending stack[STACK_SIZE];
    int sp = 0;
    double rootT0;
    if (!enters(nodes_[0], o, d, tMin, best, rootT0)) return false;
    stack[sp++] = {0, rootT0};
    while (sp > 0) {
        const Pending p = stack[--sp];
        if (p.t0 > best) continue;
        const Node& n = nodes_[p.node];
        if (n.count == 0) {
            double ta, tb;
            const bool ha = enters(nodes_[n.first], o, d, tMin, best, ta);
            const bool hb = enters(nodes_[n.first + 1], o, d, tMin, best, tb);
            if (ha && hb) {
                const bool aFirst = ta <= tb;
                stack[sp++] = aFirst ? Pending{n.first + 1, tb} : Pending{n.first, ta};
                stack[sp++] = aFirst ? Pending{n.first, ta} : Pending{n.first + 1, tb};
            } else if (ha || hb) {
                stack[sp++] = ha ? Pending{n.first, ta} : Pending{n.first + 1, tb};
            }
            continue;
        }
        for (int i = n.first; i < n.first + n.count; ++i) {
            const int k = order_[i];
            const Point3 oc = o - centres_[k];
            const double r = radii_[k];
            const double b = 2.0 * (double(oc.x) * d.x + double(oc.y) * d.y + double(oc.z) * d.z);
            const double c = double(oc.x) * oc.x + double(oc.y) * oc.y + double(oc.z) * oc.z - r * r;
            const double disc = b * b - 4.0 * a * c;
            if (disc < 0.0) continue;
            const double sq = std::sqrt(disc);
            double t = (-b - sq) / (2.0 * a);
            if (!(t > tMin)) t = (-b + sq) / (2.0 * a);
            if (t > tMin && (t < best || (t == best && k < bestK))) {
                best = t;
                bestK = k;
            }
        }
    }
    if (bestK < 0) return false;
    tHit = static_cast<float>(best);
    particle = bestK;
    return true;
}

}  // namespace varnex
