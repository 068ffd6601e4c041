// `varnex assemble PIECES... [-o IMAGE]`: the pieces of an image (strips or regions rendered
// with --piece-of) joined into the whole file, the same bytes a single render writes. The
// pieces are checked to belong together and to cover the image once; the rows are read a
// band at a time, so the whole image is never held (save for a .tx texture, whose maker
// takes it whole).
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace varnex {

struct AssembleOptions {
    std::vector<std::string> pieces;
    std::string image;  // empty: the image the pieces name
    int threads = 0;
    bool force = false;
    bool quiet = false;
};

CLI::App* addAssembleCommand(CLI::App& app, AssembleOptions& o);

// Exit code: 0 done, 1 a piece is missing, foreign or unreadable or the image failed, 2 a
// bad setting.
int assembleCommand(const AssembleOptions& o);

}  // namespace varnex
