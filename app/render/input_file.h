// Opening the files that an input names (a scene, a mesh and the materials and buffers it
// names, images) for reading. A file is opened only when it is a regular file: a FIFO would
// block the open itself until a writer comes, and a device (/dev/zero, a terminal) would be
// read without end. The kind is checked on the open descriptor too, so that a name swapped
// for a FIFO between the check and the open is still refused; and the size is bounded.
#pragma once

#include <cstdint>
#include <string>

namespace varnex {

// The reason an operating-system error gives for a file that cannot be opened, as a short
// phrase: "no such file", "a loop of symbolic links", "permission denied", ...
std::string openProblem(int err);

// Opens path for reading. Returns the descriptor (close-on-exec) and its size, or -1 with
// why set: the open's reason (openProblem), "a folder, not a file", "a FIFO (named pipe),
// not a file", "a device, not a file", or the size beyond maxBytes ("4.3 GB, more than the
// limit of 64 MB").
int openInputFile(const std::string& path, uintmax_t maxBytes, uintmax_t& size, std::string& why);

// Reads the whole of a file that openInputFile accepts into text; false with why.
bool readInputFile(const std::string& path, uintmax_t maxBytes, std::string& text, std::string& why);

// A byte count in words: "640 bytes", "12.5 KB", "4.3 GB" (units of 1024).
std::string byteText(uintmax_t bytes);

}  // namespace varnex
