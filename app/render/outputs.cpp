/*
 * A constant table gives each output kind its name, channel count and data flag, and the queries
 * here read it. A kind finds its row by index, a name finds its kind by linear search. The list
 * parser and the list writer are built on those two lookups, so they follow the table when a row
 * is added.
 */
#include "app/render/outputs.h"

namespace varnex {

namespace {

struct OutputRow {
    OutputKind kind;
    const char* name;
    int channels;
    bool data;
};

// One row per output, in the order of the enumeration.
constexpr OutputRow OUTPUTS[] = {
    {OutputKind::Color, "color", 4, false},
    {OutputKind::Mono, "mono", 1, true},
    {OutputKind::Bump, "bump", 4, false},
    {OutputKind::Normal, "normal", 4, true},
    {OutputKind::Height, "height", 1, true},
};

// The enumerator's value is the index, so a row out of enumeration order would answer for the
// wrong kind.
const OutputRow& row(OutputKind kind) { return OUTPUTS[static_cast<int>(kind)]; }

}  // namespace

const char* outputName(OutputKind kind) { return row(kind).name; }

std::optional<OutputKind> outputByName(const std::string& name) {
    for (const OutputRow& r : OUTPUTS)
        if (name == r.name) return r.kind;
    return std::nullopt;
}

std::string outputNames() {
    std::string list;
    for (const OutputRow& r : OUTPUTS) list += std::string(list.empty() ? "" : ", ") + r.name;
    return list;
}

std::optional<std::vector<OutputKind>> parseOutputList(const std::string& text, std::string& error) {
    std::vector<OutputKind> kinds;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // Names are taken untrimmed: "color, mono" fails on " mono", and an empty text or a
        // trailing comma yields an empty entry, which is an error.
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::optional<OutputKind> kind = outputByName(name);
        if (!kind) {
            error = name.empty() ? "an empty entry in the output list \"" + text + "\""
                                 : "unknown output \"" + name + "\" (known: " + outputNames() + ")";
            return std::nullopt;
        }
        for (OutputKind k : kinds)
            if (k == *kind) {
                error = "the output \"" + name + "\" is listed twice";
                return std::nullopt;
            }
        kinds.push_back(*kind);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return kinds;
}

// Joined without spaces, so that parseOutputList can read the text back; an empty vector gives "",
// which the parser rejects.
std::string outputListText(const std::vector<OutputKind>& kinds) {
    std::string text;
    for (OutputKind k : kinds) text += std::string(text.empty() ? "" : ",") + outputName(k);
    return text;
}

int outputChannels(OutputKind kind) { return row(kind).channels; }

std::vector<std::string> outputChannelNames(OutputKind kind) {
    if (outputChannels(kind) == 1) return {"Y"};
    return {"R", "G", "B", "A"};
}

bool isDataOutput(OutputKind kind) { return row(kind).data; }

}  // namespace varnex
