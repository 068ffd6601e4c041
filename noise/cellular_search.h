// Inside the Worley unit: the tables and steps that the cube-by-cube search (cellular_noise.cpp,
// the reference) and the vector search (cellular_vector.cpp) share, so that both scatter the
// same feature points and try the same cubes.
#pragma once

#include <cstdint>

namespace varnex::cellular {

// Number of feature points in a cube, looked up by the top eight bits of its seed: a Poisson
// distribution of mean about 2.5, tabulated so that no cube needs a random draw for it.
inline constexpr unsigned char poissonCount[256] = {
    4, 3, 1, 1, 1, 2, 4, 2, 2, 2, 5, 1, 0, 2, 1, 2,
    2, 0, 4, 3, 2, 1, 2, 1, 3, 2, 2, 4, 2, 2, 5, 1,
    2, 3, 2, 2, 2, 2, 2, 3, 2, 4, 2, 5, 3, 2, 2, 2,
    5, 3, 3, 5, 2, 1, 3, 3, 4, 4, 2, 3, 0, 4, 2, 2,
    2, 1, 3, 2, 2, 2, 3, 3, 3, 1, 2, 0, 2, 1, 1, 2,
    2, 2, 2, 5, 3, 2, 3, 2, 3, 2, 2, 1, 0, 2, 1, 1,
    2, 1, 2, 2, 1, 3, 4, 2, 2, 2, 5, 4, 2, 4, 2, 2,
    5, 4, 3, 2, 2, 5, 4, 3, 3, 3, 5, 2, 2, 2, 2, 2,
    3, 1, 1, 4, 2, 1, 3, 3, 4, 3, 2, 4, 3, 3, 3, 4,
    5, 1, 4, 2, 4, 3, 1, 2, 3, 5, 3, 2, 1, 3, 1, 3,
    3, 3, 2, 3, 1, 5, 5, 4, 2, 2, 4, 1, 3, 4, 1, 5,
    3, 3, 5, 3, 4, 3, 2, 2, 1, 1, 1, 1, 1, 2, 4, 5,
    4, 5, 4, 2, 1, 5, 1, 1, 2, 3, 3, 3, 2, 5, 2, 3,
    3, 2, 0, 2, 1, 1, 4, 2, 1, 3, 2, 1, 2, 2, 3, 2,
    5, 5, 3, 4, 5, 5, 2, 4, 4, 5, 3, 2, 2, 2, 1, 4,
    2, 3, 3, 4, 2, 5, 4, 2, 4, 2, 2, 2, 4, 5, 3, 2,
};
inline constexpr int kMostPoints = 5;  // the largest entry of poissonCount

// The 26 neighbours of the centre cube in the order they are tried. A neighbour is skipped
// when the squared distance to the faces it shares with the centre cube is not below the
// current farthest kept distance; because that distance shrinks as cubes are visited, the
// order decides which cubes are skipped under the metrics the bound does not hold for.
inline constexpr signed char kNeighbours[26][3] = {
    {-1, 0, 0},  {0, -1, 0},  {0, 0, -1},  {1, 0, 0},   {0, 1, 0},   {0, 0, 1},   {-1, -1, 0},
    {-1, 0, -1}, {0, -1, -1}, {1, 1, 0},   {1, 0, 1},   {0, 1, 1},   {-1, 1, 0},  {-1, 0, 1},
    {0, -1, 1},  {1, -1, 0},  {1, 0, -1},  {0, 1, -1},  {-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1},
    {-1, 1, 1},  {1, -1, -1}, {1, -1, 1},  {1, 1, -1},  {1, 1, 1},
};

inline constexpr double kScale = 0.39815;                   // feature density: cubes per unit of space
inline constexpr double kInverseScale = 2.5116162250408136;  // 1 / 0.39815
inline constexpr double kTwoTo32 = 4294967296.0;
inline constexpr double kFarAway = 999999.9;  // what a kept distance starts at

// A cube's seed from its coordinates, and the generator that every draw inside it steps.
inline constexpr uint32_t kSeedX = 702395077u, kSeedY = 915488749u, kSeedZ = 2120969693u;
inline constexpr uint32_t kSeedMul = 1402024253u, kSeedAdd = 586950981u;

constexpr uint32_t cubeSeed(uint32_t x, uint32_t y, uint32_t z) { return kSeedX * x + kSeedY * y + kSeedZ * z; }
constexpr uint32_t nextSeed(uint32_t s) { return kSeedMul * s + kSeedAdd; }

// The fast floor in double, pinned to the int range like fastFloor for floats.
inline int cubeFloor(double v) {
    constexpr double kLimit = 2147483520.0;
    double c = v > -kLimit ? v : -kLimit;
    c = c < kLimit ? c : kLimit;
    return static_cast<int>(c) - static_cast<int>(c < 0.0);
}

// Fills F[0..count-1] (count 1..4, metric 0..5) as the cube-by-cube search does, for a point
// whose coordinates are finite, with every cube's feature points taken on vector lanes on the
// best target the processor runs, and answers true; or answers false and fills nothing where
// that target is too narrow to be faster.
bool vectorSearch(const double point[3], int count, int metric, double* F);

}  // namespace varnex::cellular
