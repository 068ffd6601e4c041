// Ctrl-C (SIGINT) and SIGTERM while the tool works: the first one asks the work to stop (the
// renderer looks at every pixel, the image writer at every row and before the new file
// replaces its target); a second one ends the process at once, as the signal would.
#pragma once

namespace varnex {

void catchInterrupts();
bool interrupted();

}  // namespace varnex
