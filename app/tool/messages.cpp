#include "app/tool/messages.h"

#include <cstdio>

namespace varnex {

int failed(const std::string& message) {
    std::fprintf(stderr, "varnex: %s\n", message.c_str());
    return EXIT_FAILED;
}

int usage(const std::string& message, const char* hint) {
    std::fprintf(stderr, "varnex: %s\n%s\n", message.c_str(), hint);
    return EXIT_USAGE;
}

int interruptedExit() {
    // On a new line: the progress bar may hold the one the terminal is on.
    std::fprintf(stderr, "\nvarnex: interrupted; the image in progress is not written\n");
    return EXIT_INTERRUPTED;
}

}  // namespace varnex
