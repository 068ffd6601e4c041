#include "app/tool/assemble_command.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include <OpenImageIO/imageio.h>

#include "app/render/image_writer.h"
#include "app/render/interrupt.h"
#include "app/tool/messages.h"
#include "app/tool/pieces.h"
#include "app/tool/render_command.h"

namespace varnex {

namespace {

const char* const USAGE_HINT = "Usage: varnex assemble PIECES... [-o IMAGE] (varnex assemble --help lists the options)";

std::string regionText(const PieceInfo& p) {
    return std::to_string(p.x0) + "," + std::to_string(p.y0) + "," + std::to_string(p.x1) + "," + std::to_string(p.y1);
}

// One piece while its rows are read: opened when the first of them is wanted, closed after
// the last.
struct OpenPiece {
    std::string file;
    PieceInfo info;
    std::unique_ptr<OIIO::ImageInput> in;
    std::vector<int> channelOf;  // the file's channel of each of the whole image's
    bool done = false;
};

bool openPiece(OpenPiece& p, std::string& why) {
    p.in = OIIO::ImageInput::open(p.file);
    if (!p.in) {
        why = p.file + ": cannot read the piece: " + OIIO::geterror();
        return false;
    }
    const OIIO::ImageSpec& s = p.in->spec();
    if (s.x != p.info.x0 || s.y != p.info.y0 || s.width != p.info.x1 - p.info.x0 || s.height != p.info.y1 - p.info.y0) {
        why = p.file + ": the piece's pixels (" + std::to_string(s.width) + " x " + std::to_string(s.height) + " at " +
              std::to_string(s.x) + "," + std::to_string(s.y) + ") are not the region " + regionText(p.info) +
              " it describes";
        return false;
    }
    p.channelOf.clear();
    for (const std::string& name : p.info.channels) {
        const int c = s.channelindex(name);
        if (c < 0) {
            why = p.file + ": the piece has no channel " + name;
            return false;
        }
        p.channelOf.push_back(c);
    }
    return true;
}

}  // namespace

CLI::App* addAssembleCommand(CLI::App& app, AssembleOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "assemble", "Join the pieces of an image (rendered with --piece-of) into the whole file, as one render writes it");
    cmd->add_option("pieces", o.pieces, "The piece files (OpenEXR) of one image: its strips or regions")->required();
    cmd->add_option("-o,--image", o.image,
                    "Image to write (default: the one the pieces were rendered for), of a format with the same "
                    "kind of values: float, or 8/16-bit");
    cmd->add_option("--threads", o.threads, "Threads preparing the rows (default: every core)")->check(CLI::Range(1, 4096));
    cmd->add_flag("--force", o.force, "Replace a write-protected image");
    cmd->add_flag("-q,--quiet", o.quiet, "Errors only");
    return cmd;
}

int assembleCommand(const AssembleOptions& o) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<OpenPiece> pieces;
    std::map<std::string, size_t> seen;
    for (const std::string& file : o.pieces) {
        if (seen.count(file)) return usage(file + " is named twice", USAGE_HINT);
        seen[file] = pieces.size();
        OpenPiece p;
        p.file = file;
        std::string error;
        if (!readPiece(file, p.info, error)) return failed(error);
        pieces.push_back(std::move(p));
    }
    // Every piece belongs with the first: the same scene, frame, size, sampling and file.
    const PieceInfo& first = pieces[0].info;
    for (size_t k = 1; k < pieces.size(); ++k) {
        const std::string why = pieceMismatch(first, pieces[k].info);
        if (!why.empty())
            return failed(pieces[k].file + " is not a piece of the same image as " + pieces[0].file + ": " + why);
    }
    // The pieces cover the image once: none overlaps another, and every row is filled.
    std::sort(pieces.begin(), pieces.end(), [](const OpenPiece& a, const OpenPiece& b) {
        return a.info.y0 != b.info.y0 ? a.info.y0 < b.info.y0 : a.info.x0 < b.info.x0;
    });
    for (size_t a = 0; a < pieces.size(); ++a)
        for (size_t b = a + 1; b < pieces.size() && pieces[b].info.y0 < pieces[a].info.y1; ++b) {
            const PieceInfo &p = pieces[a].info, &q = pieces[b].info;
            if (q.x0 < p.x1 && p.x0 < q.x1)
                return failed(pieces[b].file + " (pixels " + regionText(q) + ") overlaps " + pieces[a].file + " (pixels " +
                              regionText(p) + ")");
        }
    const bool strips = std::all_of(pieces.begin(), pieces.end(), [&](const OpenPiece& p) { return p.info.tiles == first.tiles; });
    if (strips && first.tiles > 0) {
        // Strips name the missing one by its number.
        std::vector<bool> have(static_cast<size_t>(first.tiles) + 1, false);
        for (const OpenPiece& p : pieces) have[static_cast<size_t>(p.info.tile)] = true;
        for (int t = 1; t <= first.tiles; ++t)
            if (!have[t]) {
                const long long h = first.fullHeight;
                return failed("strip " + std::to_string(t) + " of " + std::to_string(first.tiles) + " of " +
                              first.target + (first.frame ? " (frame " + std::to_string(*first.frame) + ")" : "") +
                              " is missing: rows " + std::to_string(h * (t - 1) / first.tiles) + " to " +
                              std::to_string(h * t / first.tiles - 1) + " are in none of the pieces given");
            }
    }
    for (int y = 0, k = 0; y < first.fullHeight; ++y) {
        while (k < static_cast<int>(pieces.size()) && pieces[k].info.y1 <= y) ++k;
        long long filled = 0;
        for (size_t j = static_cast<size_t>(k); j < pieces.size() && pieces[j].info.y0 <= y; ++j)
            if (pieces[j].info.y1 > y) filled += pieces[j].info.x1 - pieces[j].info.x0;
        if (filled != first.fullWidth)
            return failed("pieces are missing: row " + std::to_string(y) + " of " + first.target +
                          (first.frame ? " (frame " + std::to_string(*first.frame) + ")" : "") +
                          " is not filled by the pieces given");
    }

    const std::string image = o.image.empty() ? first.target : o.image;
    ImageFormat f;
    std::string error;
    if (!imageFormat(image, first.bits, f, error)) {
        // A format that does not offer the pieces' depth: either of the other kind, or not.
        std::string other;
        if (!imageFormat(image, 0, f, other) || f.floating == first.floating) return usage(error, USAGE_HINT);
    }
    if (f.floating != first.floating)
        return usage(image + ": the pieces hold values for " + (first.floating ? "a float" : "an 8/16-bit") +
                         " file (as " + first.target + "), not for " + (f.floating ? "a float" : "an 8/16-bit") + " one",
                     USAGE_HINT);
    if (!canWriteImage(image, error, o.force)) return failed(error);

    ImageWriteOptions w;
    w.bits = first.bits;
    w.quality = first.quality;
    w.compression = first.compression;
    w.channelNames = first.channels;
    w.colorSpace = first.colorSpace;
    w.oiioColorSpace = first.oiioColorSpace;
    w.chromaticities = first.chromaticities;
    w.iccProfile = first.iccProfile;
    w.metadata = first.metadata;
    for (auto& [key, value] : w.metadata)
        if (key == "DateTime") value = writeTimestamp();
    w.force = o.force;
    w.threads = o.threads;

    const int channels = static_cast<int>(first.channels.size());
    const size_t width = static_cast<size_t>(first.fullWidth);
    ImageRows rows;
    rows.width = first.fullWidth;
    rows.height = first.fullHeight;
    rows.channels = channels;
    std::vector<float> read;
    size_t next = 0;  // the first piece not yet finished
    rows.read = [&](int y0, int n, float* out, std::string& why) {
        const int y1 = y0 + n;
        for (size_t k = next; k < pieces.size() && pieces[k].info.y0 < y1; ++k) {
            OpenPiece& p = pieces[k];
            if (p.done) continue;
            if (!p.in && !openPiece(p, why)) return false;
            const int from = std::max(y0, p.info.y0), to = std::min(y1, p.info.y1);
            const int pw = p.info.x1 - p.info.x0, pc = p.in->spec().nchannels;
            read.resize(static_cast<size_t>(to - from) * pw * pc);
            if (!p.in->read_scanlines(0, 0, from, to, 0, 0, pc, OIIO::TypeDesc::FLOAT, read.data())) {
                why = p.file + ": cannot read rows " + std::to_string(from) + " to " + std::to_string(to - 1) + ": " +
                      p.in->geterror();
                return false;
            }
            for (int y = from; y < to; ++y) {
                const float* src = read.data() + static_cast<size_t>(y - from) * pw * pc;
                float* dst = out + (static_cast<size_t>(y - y0) * width + p.info.x0) * channels;
                for (int x = 0; x < pw; ++x)
                    for (int c = 0; c < channels; ++c)
                        dst[static_cast<size_t>(x) * channels + c] = src[static_cast<size_t>(x) * pc + p.channelOf[c]];
            }
            if (p.info.y1 <= y1) {
                p.in->close();
                p.in.reset();
                p.done = true;
                // A piece's reader takes buffers of its own (OpenEXR's, a few per thread of its
                // pool): handed back to the system, else the memory of every piece read stays
                // with the process.
                malloc_trim(0);
            }
        }
        while (next < pieces.size() && pieces[next].done) ++next;
        return true;
    };
    catchInterrupts();
    if (!writeImageRows(rows, image, w, error)) return interrupted() ? interruptedExit() : failed(error);
    if (!o.quiet) {
        std::printf("varnex: assembled %s from %zu piece%s (%d x %d, %.2f s)\n", image.c_str(), pieces.size(),
                    pieces.size() == 1 ? "" : "s", first.fullWidth, first.fullHeight,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace varnex
