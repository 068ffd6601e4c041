// What a render or a bake writes: the outputs by name, their channels, and which of them
// are colours (shown to people, colour-managed) and which are data (stored as computed).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnex {

enum class OutputKind {
    Color,   // RGBA, associated alpha: the map's colour (lit in lit views)
    Mono,    // one channel: the map's scalar value, unlit
    Bump,    // RGBA: a grey surface lit through the bump-perturbed normal
    Normal,  // RGBA: the perturbed normal in the tangent frame of channel 1, 0.5 + 0.5 * n
    Height,  // one channel: the map's mono value as raw data, for displacement
};

// Which way the green channel of a normal map points: up the V direction of channel 1
// (OpenGL, the default of most tools) or down it (DirectX).
enum class NormalConvention { OpenGL, DirectX };

const char* outputName(OutputKind kind);
std::optional<OutputKind> outputByName(const std::string& name);
// Every name, in the order of the enumeration: "color, mono, bump, normal, height".
std::string outputNames();

// A comma-separated list of names, each once ("color,normal,height"); on error none, with
// a message naming the entry.
std::optional<std::vector<OutputKind>> parseOutputList(const std::string& text, std::string& error);
std::string outputListText(const std::vector<OutputKind>& kinds);

int outputChannels(OutputKind kind);
// Channel names as an OpenEXR file of one output carries them ("R", "G", "B", "A"; "Y" for
// one channel) and as a file of several prefixes them ("normal.R", "height.Y").
std::vector<std::string> outputChannelNames(OutputKind kind);
// Normal, mono and height hold numbers, not colours: never converted between colour spaces.
bool isDataOutput(OutputKind kind);

}  // namespace varnex
