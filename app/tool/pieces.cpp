#include "app/tool/pieces.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

namespace varnex {

using nlohmann::json;

std::string pieceText(const PieceInfo& p) {
    json j;
    j["target"] = p.target;
    j["scene"] = p.scene;
    j["key"] = p.key;
    j["frame"] = p.frame ? json(*p.frame) : json(nullptr);
    j["size"] = {p.fullWidth, p.fullHeight};
    j["region"] = {p.x0, p.y0, p.x1, p.y1};
    j["tile"] = {p.tile, p.tiles};
    j["samples"] = p.samples;
    j["outputs"] = p.outputs;
    j["channels"] = p.channels;
    j["floating"] = p.floating;
    j["bits"] = p.bits;
    j["quality"] = p.quality;
    j["compression"] = p.compression;
    j["colorSpace"] = p.colorSpace;
    j["oiioColorSpace"] = p.oiioColorSpace;
    j["chromaticities"] = p.chromaticities;
    {
        // The profile's bytes as hex digits: JSON text holds no raw bytes.
        static const char* const HEX = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : p.iccProfile) hex += {HEX[c >> 4], HEX[c & 15]};
        j["iccProfile"] = hex;
    }
    json meta = json::array();
    for (const auto& [k, v] : p.metadata) meta.push_back({k, v});
    j["metadata"] = meta;
    return j.dump();
}

bool readPiece(const std::string& file, PieceInfo& p, std::string& error) {
    auto in = OIIO::ImageInput::open(file);
    if (!in) {
        std::string why = OIIO::geterror();
        error = file + ": cannot read the piece: " + (why.empty() ? "no such image" : why);
        return false;
    }
    const std::string text = in->spec().get_string_attribute(PIECE_ATTRIBUTE);
    in->close();
    if (text.empty()) {
        error = file + ": not a piece of an image (it has no " + std::string(PIECE_ATTRIBUTE) +
                " description; pieces are rendered with --piece-of)";
        return false;
    }
    try {
        const json j = json::parse(text);
        p = PieceInfo{};
        p.target = j.at("target").get<std::string>();
        p.scene = j.at("scene").get<std::string>();
        p.key = j.at("key").get<std::string>();
        if (!j.at("frame").is_null()) p.frame = j.at("frame").get<int>();
        p.fullWidth = j.at("size").at(0).get<int>();
        p.fullHeight = j.at("size").at(1).get<int>();
        p.x0 = j.at("region").at(0).get<int>();
        p.y0 = j.at("region").at(1).get<int>();
        p.x1 = j.at("region").at(2).get<int>();
        p.y1 = j.at("region").at(3).get<int>();
        p.tile = j.at("tile").at(0).get<int>();
        p.tiles = j.at("tile").at(1).get<int>();
        p.samples = j.at("samples").get<int>();
        p.outputs = j.at("outputs").get<std::string>();
        p.channels = j.at("channels").get<std::vector<std::string>>();
        p.floating = j.at("floating").get<bool>();
        p.bits = j.at("bits").get<int>();
        p.quality = j.at("quality").get<int>();
        p.compression = j.at("compression").get<std::string>();
        p.colorSpace = j.at("colorSpace").get<std::string>();
        p.oiioColorSpace = j.at("oiioColorSpace").get<std::string>();
        p.chromaticities = j.at("chromaticities").get<std::vector<float>>();
        const std::string hex = j.at("iccProfile").get<std::string>();
        if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
            error = file + ": the piece's " + PIECE_ATTRIBUTE + " description is damaged (its ICC profile is not hex digits)";
            return false;
        }
        for (size_t i = 0; i < hex.size(); i += 2) p.iccProfile += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        for (const json& m : j.at("metadata")) p.metadata.emplace_back(m.at(0).get<std::string>(), m.at(1).get<std::string>());
    } catch (const json::exception& e) {
        error = file + ": the piece's " + PIECE_ATTRIBUTE + " description is damaged (" + e.what() + ")";
        return false;
    }
    if (p.fullWidth < 1 || p.fullHeight < 1 || p.x0 < 0 || p.y0 < 0 || p.x1 > p.fullWidth || p.y1 > p.fullHeight ||
        p.x0 >= p.x1 || p.y0 >= p.y1 || p.channels.empty()) {
        error = file + ": the piece's region " + std::to_string(p.x0) + "," + std::to_string(p.y0) + "," +
                std::to_string(p.x1) + "," + std::to_string(p.y1) + " is not inside its image of " +
                std::to_string(p.fullWidth) + " x " + std::to_string(p.fullHeight) + " pixels";
        return false;
    }
    return true;
}

namespace {

std::string frameText(const std::optional<int>& f) { return f ? std::to_string(*f) : std::string("none"); }

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
}

}  // namespace

std::string pieceMismatch(const PieceInfo& a, const PieceInfo& b) {
    if (b.scene != a.scene) return "scene " + b.scene + ", not " + a.scene;
    if (b.frame != a.frame) return "frame " + frameText(b.frame) + ", not " + frameText(a.frame);
    if (b.fullWidth != a.fullWidth || b.fullHeight != a.fullHeight)
        return "an image of " + std::to_string(b.fullWidth) + " x " + std::to_string(b.fullHeight) + " pixels, not " +
               std::to_string(a.fullWidth) + " x " + std::to_string(a.fullHeight);
    if (b.samples != a.samples)
        return std::to_string(b.samples) + " samples per pixel, not " + std::to_string(a.samples);
    if (b.outputs != a.outputs) return "outputs " + b.outputs + ", not " + a.outputs;
    if (b.channels != a.channels) return "channels " + join(b.channels) + ", not " + join(a.channels);
    if (b.target != a.target) return "a piece of " + b.target + ", not of " + a.target;
    if (b.floating != a.floating || b.bits != a.bits || b.quality != a.quality || b.compression != a.compression ||
        b.colorSpace != a.colorSpace || b.oiioColorSpace != a.oiioColorSpace || b.chromaticities != a.chromaticities ||
        b.iccProfile != a.iccProfile)
        return "another file format or colour space (" + std::to_string(b.bits) + " bits, " + b.colorSpace + ", not " +
               std::to_string(a.bits) + " bits, " + a.colorSpace + ")";
    if (b.key != a.key) return "the same scene name with other contents or settings (digest " + b.key + ", not " + a.key + ")";
    if (b.metadata != a.metadata) return "other file attributes";
    return "";
}

std::string textDigest(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string writeTimestamp() {
    std::time_t when = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        const long long v = std::strtoll(epoch, &end, 10);
        if (end && *end == '\0' && v >= 0) when = static_cast<std::time_t>(v);
    }
    std::tm tm{};
    gmtime_r(&when, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace varnex
