// Bounds on the structure of a mesh file, checked before and after Assimp reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnex {

// Levels of a file's node hierarchy; its readers walk it by recursion.
constexpr size_t kMaxNodeDepth = 10000;
// Nodes a hierarchy places, a node shared by several parents counting under each: Assimp
// builds a node (about a kilobyte) for each.
constexpr uint64_t kMaxPlacedNodes = 1000000;
// Levels of arrays and objects in a glTF's JSON, which its reader parses by recursion.
constexpr size_t kMaxJsonNesting = 1000;
// The stack of the thread that reads a mesh file: room for kMaxNodeDepth levels of Assimp's
// recursion with a sanitizer's larger frames. Only the part used is ever mapped.
constexpr size_t kMeshReadStack = size_t{512} << 20;

}  // namespace varnex
