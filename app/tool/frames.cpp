/*
 * Parses the frame lists, regions and strips of the command line and fills frame and output tokens
 * into file names. The parsers share wholeNumber(), which accepts a number only if it fills its
 * whole field, and they report bad text through error and an empty or false result.
 * hasFrameToken() and expandName() share frameToken(), so both agree on what counts as a token.
 * Nothing is kept between calls.
 */
#include "app/tool/frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace varnex {

namespace {

// A whole number filling [begin, end) exactly.
bool wholeNumber(const std::string& s, size_t begin, size_t end, long long& value) {
    // An empty field fails here, and the end pointer check rejects trailing text. Spaces and a
    // leading plus sign fail too, so "1, 5" is refused at its second entry.
    if (begin >= end) return false;
    const char* first = s.data() + begin;
    const char* last = s.data() + end;
    const auto r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
}

// Keeps every accepted frame well within int, which the casts in parseFrameList() rely on.
constexpr long long MAX_FRAME = 10000000;

}  // namespace

std::optional<std::vector<int>> parseFrameList(const std::string& text, std::string& error) {
    std::vector<int> frames;
    std::set<int> seen;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        const std::string entry = text.substr(start, end - start);
        const std::string where = "the frame entry \"" + entry + "\"";
        // A dash after the first character separates the ends: "-5--1" is -5 to -1.
        const size_t dash = entry.find('-', 1);
        // For "1-10x3" the dash is at 1 and the x at 4, so a is 1, b is 10 and the step is 3,
        // giving 1, 4, 7, 10. A step without a range, as in "5x2", is refused.
        const size_t x = entry.find('x');
        long long a = 0, b = 0, step = 1;
        bool ok;
        if (dash == std::string::npos) {
            ok = x == std::string::npos && wholeNumber(entry, 0, entry.size(), a);
            b = a;
        } else {
            const size_t bEnd = x == std::string::npos ? entry.size() : x;
            ok = wholeNumber(entry, 0, dash, a) && wholeNumber(entry, dash + 1, bEnd, b) &&
                 (x == std::string::npos || wholeNumber(entry, x + 1, entry.size(), step));
        }
        if (!ok) {
            error = entry.empty() ? "an empty entry in the frame list \"" + text + "\""
                                  : where + " is not a frame, a range A-B or a range with a step A-BxS";
            return std::nullopt;
        }
        if (std::llabs(a) > MAX_FRAME || std::llabs(b) > MAX_FRAME) {
            error = where + " is out of range (frames -" + std::to_string(MAX_FRAME) + " to " + std::to_string(MAX_FRAME) + ")";
            return std::nullopt;
        }
        if (b < a) {
            error = where + " is reversed: it ends before it starts";
            return std::nullopt;
        }
        if (step < 1) {
            error = where + ": the step is a whole number of at least 1";
            return std::nullopt;
        }
        // The set drops repeats while the vector keeps the order of first appearance: "3,1-4"
        // gives 3, 1, 2, 4.
        for (long long f = a; f <= b; f += step)
            if (seen.insert(static_cast<int>(f)).second) frames.push_back(static_cast<int>(f));
        // Leaving only after the last entry is parsed makes a trailing comma an empty entry, and
        // so an error.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return frames;
}

TimeValue frameTicks(int frame, double fps) {
    // Computed in double so that the fraction survives until the single rounding at the end.
    return static_cast<TimeValue>(std::llround(static_cast<double>(frame) * TICKS_PER_SEC / fps));
}

namespace {

// The frame token at i: its length and width, or 0.
size_t frameToken(const std::string& s, size_t i, int& width) {
    if (s[i] == '#') {
        size_t j = i;
        while (j < s.size() && s[j] == '#') ++j;
        width = static_cast<int>(j - i);
        return j - i;
    }
    if (s[i] == '%') {
        size_t j = i + 1;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        // At most three digits may stand between % and d, which also keeps stoi in range. "%04d"
        // gives width 4 and length 4, "%d" gives width 0.
        if (j < s.size() && s[j] == 'd' && j - i <= 4) {
            width = j > i + 1 ? std::stoi(s.substr(i + 1, j - i - 1)) : 0;
            return j + 1 - i;
        }
    }
    return 0;
}

}  // namespace

bool hasFrameToken(const std::string& name) {
    int width;
    for (size_t i = 0; i < name.size(); ++i)
        if (frameToken(name, i, width)) return true;
    return false;
}

std::string expandName(const std::string& name, std::optional<int> frame, const std::string& output) {
    static const std::string OUTPUT_TOKEN = "{output}";
    std::string out;
    for (size_t i = 0; i < name.size();) {
        int width = 0;
        // Without a frame the tokens are copied through as plain text.
        const size_t token = frame ? frameToken(name, i, width) : 0;
        if (token) {
            // The sign is added outside the padding: frame -5 in "####" becomes "-0005". A number
            // longer than the width is kept whole, so 12345 stays 12345.
            std::string digits = std::to_string(std::abs(*frame));
            if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
            out += (*frame < 0 ? "-" : "") + digits;
            i += token;
        } else if (!output.empty() && name.compare(i, OUTPUT_TOKEN.size(), OUTPUT_TOKEN) == 0) {
            out += output;
            i += OUTPUT_TOKEN.size();
        } else {
            out += name[i++];
        }
    }
    return out;
}

bool parseRegion(const std::string& text, int out[4], std::string& error) {
    size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        long long v;
        // The first three numbers must be followed by a comma and the fourth must not, so both too
        // few and too many fail. On failure, out may already hold the earlier numbers.
        if ((k < 3) == (comma == std::string::npos) || !wholeNumber(text, start, end, v) || v < 0 || v > 65536) {
            error = "the region \"" + text + "\" is not X0,Y0,X1,Y1: four whole pixel positions from 0";
            return false;
        }
        out[k] = static_cast<int>(v);
        start = end + 1;
    }
    return true;
}

bool parseStrip(const std::string& text, int& index, int& count, std::string& error) {
    const size_t slash = text.find('/');
    long long i, n;
    // The index counts from 1, so "4/4" is the last strip and "0/4" is refused. The outputs are
    // written only once everything has passed.
    if (slash == std::string::npos || !wholeNumber(text, 0, slash, i) || !wholeNumber(text, slash + 1, text.size(), n) ||
        n < 1 || n > 65536 || i < 1 || i > n) {
        error = "the strip \"" + text + "\" is not I/N: strip I of N, 1 <= I <= N";
        return false;
    }
    index = static_cast<int>(i);
    count = static_cast<int>(n);
    return true;
}

}  // namespace varnex
