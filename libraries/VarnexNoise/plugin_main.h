// The entry side of library VarnexNoise beyond its exported functions.
#pragma once

namespace varnex {

// Set by the first call of the module entry point.
bool pluginInitialised();

}  // namespace varnex
