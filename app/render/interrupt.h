// Ctrl-C (SIGINT) and SIGTERM while the tool works: the first one asks the work to stop (the
// renderer looks at every pixel, the image writer at every row and before the new file
// replaces its target); a second one ends the process at once, as the signal would.
#pragma once

namespace varnex {

void catchInterrupts();
bool interrupted();

// For a caller that watches for interrupts its own way (the Python module, whose interpreter
// keeps its own Ctrl-C handler): asks the work to stop as the first signal would, and clears
// the request once the work has stopped, so that the next render runs.
void askToStop();
void clearStopRequest();

}  // namespace varnex
