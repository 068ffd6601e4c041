#include "app/tool/messages.h"

#include <algorithm>
#include <cstdio>

#include "app/scene/located_json.h"

namespace varnex {

std::string printableLines(std::string_view text) {
    std::string out;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        out += printable(text.substr(at, end - at));
        if (end < text.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "varnex: %s\n", printableLines(message).c_str());
    return EXIT_FAILED;
}

int usage(const std::string& message, const char* hint) {
    std::fprintf(stderr, "varnex: %s\n%s\n", printableLines(message).c_str(), hint);
    return EXIT_USAGE;
}

int interruptedExit() {
    // On a new line: the progress bar may hold the one the terminal is on.
    std::fprintf(stderr, "\nvarnex: interrupted; the image in progress is not written\n");
    return EXIT_INTERRUPTED;
}

}  // namespace varnex
