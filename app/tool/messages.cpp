#include "app/tool/messages.h"

#include <cstdio>

namespace varnex {

int interruptedExit() {
    // On a new line: the progress bar may hold the one the terminal is on.
    std::fprintf(stderr, "\nvarnex: interrupted; the image in progress is not written\n");
    return EXIT_INTERRUPTED;
}

}  // namespace varnex
