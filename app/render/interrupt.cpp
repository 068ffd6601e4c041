#include "app/render/interrupt.h"

#include <csignal>

namespace varnex {

namespace {

volatile std::sig_atomic_t stopAsked = 0;

void onInterrupt(int sig) {
    stopAsked = 1;
    // Only the signal that arrived returns to its default action.
    std::signal(sig, SIG_DFL);
}

}  // namespace

void catchInterrupts() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted() { return stopAsked != 0; }

void askToStop() { stopAsked = 1; }
void clearStopRequest() { stopAsked = 0; }

}  // namespace varnex
