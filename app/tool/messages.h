// The tool's exit codes and the words its commands end with, the same for every command.
#pragma once

#include <string>
#include <string_view>

namespace varnex {

constexpr int EXIT_FAILED = 1;         // the scene, a plug-in, a mesh or an image failed
constexpr int EXIT_USAGE = 2;          // a bad setting on the command line
constexpr int EXIT_INTERRUPTED = 130;  // 128 + SIGINT, as shells report it

// A message whose parts may have come from outside, made safe for a terminal line by line:
// every control character but the line breaks escaped (printable). The commands' own
// messages hold none, so this is a net under the parts that are escaped where they are put in.
std::string printableLines(std::string_view text);
// "varnex: MESSAGE" on the standard error; EXIT_FAILED.
int failed(const std::string& message);
// The same followed by the command's usage line (hint); EXIT_USAGE.
int usage(const std::string& message, const char* hint);
// After Ctrl-C: says that the image in progress is not written; EXIT_INTERRUPTED.
int interruptedExit();

}  // namespace varnex
