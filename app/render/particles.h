// A particle system of small spheres: the particles a scene lists or an emitter makes from a
// seed, placed at one time, intersected through a bounding-volume hierarchy, and answering the
// particle queries of an evaluated object (age and life, velocity, size, and the particle of a
// face).
#pragma once

#include <cstdint>
#include <vector>

#include "host/math.h"
#include "host/shading.h"
#include "host/time.h"

namespace varnex {

// Face numbering of a sphere, the sphere object's and each particle's: quads of two triangles
// on a grid of segments around Z and rings from the bottom pole to the top.
constexpr int SPHERE_SEGMENTS = 32;
constexpr int SPHERE_RINGS = 16;
constexpr int SPHERE_FACES = SPHERE_SEGMENTS * SPHERE_RINGS * 2;

// The most particles one system holds: the face numbers of all of them, SPHERE_FACES each,
// stay within a 32-bit int.
constexpr int MAX_PARTICLES = 1000000;

// One particle: where and when it starts, how it moves and how big it is. Object space of the
// system's node.
struct ParticleDesc {
    Point3 position;        // at birth, object units
    Point3 velocity;        // object units per second, constant over the life
    TimeValue birth = 0;    // ticks
    TimeValue life = 0;     // ticks; alive from birth up to, not including, birth + life
    float size = 0.0f;      // diameter of its sphere, object units
};

enum class EmitterShape { Box, Sphere };

// A particle system as a scene describes it: the particles themselves, or an emitter that
// makes `count` of them from `seed`.
struct ParticleSystemDesc {
    std::vector<ParticleDesc> particles;   // given particles; the emitter makes them when empty
    int count = 100;
    int seed = 1;
    EmitterShape emitter = EmitterShape::Box;
    Point3 emitterSize{100.0f, 100.0f, 100.0f};  // box extent around the origin; sphere: x is the radius
    Point3 direction{0.0f, 0.0f, 1.0f};          // mean direction of travel
    float spread = 180.0f;          // degrees off the direction; 180 sends them every way
    float speed = 0.0f;             // object units per second
    float speedVariation = 0.0f;    // fraction of the speed, 0..1, up or down
    float size = 10.0f;             // diameter; also the size of given particles that name none
    float sizeVariation = 0.0f;     // fraction of the size
    TimeValue life = 48000;         // ticks; also the life of given particles that name none
    float lifeVariation = 0.0f;     // fraction of the life
    TimeValue emitStart = 0;        // births spread evenly at random over [emitStart, emitStop]
    TimeValue emitStop = 0;
    bool mtlNumByParticle = true;   // mtlNum of a sample is its particle number, else the object's
};

// The particles of a system: the given ones, or the emitter's. Particle k of an emitter
// depends only on the seed, k and the emitter settings (not on the count), and is the same
// on every run.
std::vector<ParticleDesc> makeParticles(const ParticleSystemDesc& desc);

// The evaluated object of a particle-system node. Queries take any time; the spheres are
// placed for intersection at the time the system was built for. Particle k's faces are
// numbered k * SPHERE_FACES to k * SPHERE_FACES + SPHERE_FACES - 1.
class ParticleSystem final : public Object, public IParticleQuery {
public:
    ParticleSystem(const ParticleSystemDesc& desc, TimeValue time);

    bool IsParticleSystem() const override { return true; }
    void* GetInterface(unsigned id) override;

    bool SupportsParticleFromFace() const override { return true; }
    // -1 for a face of no particle.
    int ParticleFromFace(int face) const override;
    // Ticks since birth; -1 when the particle is not alive at t (or there is no such particle).
    TimeValue ParticleAge(int particle, TimeValue t) const override;
    // The lifetime in ticks, alive or not; -1 for no such particle.
    TimeValue ParticleLife(int particle, TimeValue t) const override;
    // Object units per tick, the time unit of the queries; zero when not alive at t.
    Point3 ParticleVelocity(int particle, TimeValue t) const override;
    // Diameter in object units; 0 when not alive at t.
    float ParticleSize(int particle, TimeValue t) const override;

    int numParticles() const { return static_cast<int>(particles_.size()); }
    const ParticleDesc& particle(int k) const { return particles_[k]; }
    bool alive(int particle, TimeValue t) const;
    // Centre at t: the birth position moved by the velocity over the age (at birth when not alive).
    Point3 position(int particle, TimeValue t) const;
    TimeValue time() const { return time_; }
    // The particles drawn at the build time: those alive then, with a finite place and size.
    int numDrawn() const { return drawn_; }

    // Nearest hit with t > tMin of an object-space ray on a particle alive at the build time.
    bool intersect(const Point3& o, const Point3& d, float tMin, float& tHit, int& particle) const;
    // Centre and radius at the build time.
    const Point3& centre(int particle) const { return centres_[particle]; }
    float radius(int particle) const { return radii_[particle]; }

private:
    // A node of the hierarchy: a box around its spheres; a leaf holds order_[first ..
    // first + count), an inner node (count 0) has its children at `first` and `first + 1`.
    struct Node {
        Point3 lo, hi;
        // A sphere around its spheres too: in a dense cloud of large particles a box is
        // looser than the particles' own shape by a part of their radius, a sphere only by
        // the spread of their centres.
        Point3 centre;
        float radius = 0;
        int first = 0;
        int count = 0;
    };
    void build(int node, int begin, int end, int depth);
    static bool enters(const Node& n, const Point3& o, const Point3& d, double tMin, double best, double& t0);

    std::vector<ParticleDesc> particles_;
    TimeValue time_;
    std::vector<Point3> centres_;
    std::vector<float> radii_;
    std::vector<int> order_;  // the drawn particles, one of each place and size
    int drawn_ = 0;
    std::vector<Node> nodes_;
};

}  // namespace varnex
