// The tool's exit codes and the words its commands end with, the same for every command.
#pragma once

#include <string>

namespace varnex {

constexpr int EXIT_FAILED = 1;         // the scene, a plug-in, a mesh or an image failed
constexpr int EXIT_USAGE = 2;          // a bad setting on the command line
constexpr int EXIT_INTERRUPTED = 130;  // 128 + SIGINT, as shells report it

// "varnex: MESSAGE" on the standard error; EXIT_FAILED.
int failed(const std::string& message);
// The same followed by the command's usage line (hint); EXIT_USAGE.
int usage(const std::string& message, const char* hint);
// After Ctrl-C: says that the image in progress is not written; EXIT_INTERRUPTED.
int interruptedExit();

}  // namespace varnex
