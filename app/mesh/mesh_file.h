// Reading mesh files (OBJ, glTF, FBX and the other formats Assimp reads) into one MeshData in
// the object space of the scene: the file's node hierarchy applied, its up axis turned to the
// renderer's Z up, triangles only, normals smoothed by angle where the file has none, every
// UV set as a map channel, tangents computed once.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/mesh/mesh_data.h"

namespace varnex {

// A mesh file that cannot be used; the message starts with the file name.
class MeshError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class UpAxis { Y, Z };

struct MeshReadOptions {
    // The file's up axis. Y is the interchange convention of glTF and of what most tools
    // export to OBJ and FBX; it becomes +Z here, the file's +Z coming toward the viewer (-Y).
    UpAxis up = UpAxis::Y;
    // Normals made for a file without them: faces meeting at less than this angle (degrees)
    // are smoothed across their edge.
    float smoothingAngle = 60.0f;
    // A file with more triangles is refused before it is turned into a mesh, and a larger
    // file before it is read: either would take more memory than a render can spare.
    size_t maxTriangles = 16u * 1024u * 1024u;
    uintmax_t maxFileBytes = uintmax_t{2} << 30;
    // The reader runs in a child process, stopped when it takes longer than this (seconds;
    // 0: 120 s and one more per MB of the file) or when it crashes on a damaged file.
    double maxReadSeconds = 0;
};

// Reads a mesh file; throws MeshError naming the file and what is wrong with it (missing,
// unreadable, an unknown or damaged format, no triangles, too many triangles, a reader that
// crashed or did not end on it).
// Degenerate and non-finite triangles are left out and counted in skippedTriangles.
std::shared_ptr<const MeshData> readMesh(const std::string& path, const MeshReadOptions& options = {});

// Whether readMesh runs Assimp in a child process: in every build but the sanitizer build of
// the tests, where GCC's LeakSanitizer crashes at the exit of a process that forked while
// the plug-ins' threads held dynamic thread-local storage, and the read runs in process.
bool meshReaderIsolated();

}  // namespace varnex
