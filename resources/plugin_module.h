// The module state of a plug-in library: its module handle, kept when the process attaches
// the library, and the string loader that reads the library's string table into one shared
// buffer.
#pragma once

#include "host/basics.h"

namespace varnex {

// Keeps the module handle and hands the module its resources: the merged parts registered
// for library (see resource_parts.h). The module entry point calls it on process attach;
// tests that link a map directly call it with a module of their own.
void attachModule(HINSTANCE hInst, const char* library);

// The module handle; none before the library is attached.
HINSTANCE moduleHandle();

// String id of the library's table, copied into a buffer of 256 characters that every call
// shares (at most 255 characters and the terminator). None when the module handle is not
// known yet or the table lacks id. The text stays valid until the next call: copy it or use
// it at once. Used on the user-interface thread only.
const char* loadResourceString(int id);

}  // namespace varnex
