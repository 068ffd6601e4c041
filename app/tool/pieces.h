// Pieces of an image rendered apart (strips or regions, on a farm's nodes) and joined again
// by `varnex assemble`. A piece is an OpenEXR file of 32-bit floats holding its pixels as the
// whole image's file takes them (colour-converted for its format), with a description of the
// whole: its file, scene, frame, size, sampling, channels and how it is written. Joined, the
// pieces make the same file a single render of the whole image writes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnex {

// The OpenEXR attribute that holds a piece's description, as JSON.
constexpr const char* PIECE_ATTRIBUTE = "varnex:piece";

struct PieceInfo {
    std::string target;                 // the whole image's file, as the render named it
    std::string scene;                  // the scene's name, as the render named it
    std::string key;                    // digest of the scene and every setting that shapes the pixels
    std::optional<int> frame;
    int fullWidth = 0, fullHeight = 0;  // the whole image
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the piece's pixels, x0 <= x < x1, y0 <= y < y1
    int tile = 0, tiles = 0;            // strip tile of tiles; 0 when a region
    int samples = 1;
    std::string outputs;                // as --output lists them
    std::vector<std::string> channels;  // the whole file's channels, in its order
    // How the whole file is written.
    bool floating = false;              // the values are converted for a float file
    int bits = 0, quality = 0;
    std::string compression, colorSpace, oiioColorSpace;
    std::vector<float> chromaticities;  // the colour tags of the whole file (ImageWriteOptions')
    std::string iccProfile;
    // The whole file's text attributes in their order; DateTime's value is left empty, the
    // time of writing the whole file.
    std::vector<std::pair<std::string, std::string>> metadata;
};

std::string pieceText(const PieceInfo& piece);
// The description of a piece file; false with a message naming the file when it has none or
// it does not read.
bool readPiece(const std::string& file, PieceInfo& piece, std::string& error);
// How b differs from a as a piece of the same image ("frame 2, not 1"); empty when they
// belong together.
std::string pieceMismatch(const PieceInfo& a, const PieceInfo& b);

// A digest of a text, as 16 hex digits (FNV-1a, 64 bits): stable across runs and machines.
std::string textDigest(const std::string& text);

// The time of writing a file as its DateTime attribute takes it ("YYYY:MM:DD HH:MM:SS",
// UTC): $SOURCE_DATE_EPOCH when set, so that two runs can write the same bytes, else now.
std::string writeTimestamp();

}  // namespace varnex
