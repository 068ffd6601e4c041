// Frame lists and output names as a farm or a shell script gives them: "1-90", "1-90x2",
// "1,5,10-20x5", and file names with a frame token ("####", "%04d") and an output token
// ("{output}").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/time.h"

namespace varnex {

// The frames of a list of entries separated by commas: N, A-B (A <= B) or A-BxS (S >= 1),
// negative frames allowed ("-5--1"); in the order given, each once. None with a message
// naming the entry when it is malformed, empty or reversed.
std::optional<std::vector<int>> parseFrameList(const std::string& text, std::string& error);

// The tick of a frame at fps frames a second, rounded to the nearest tick.
TimeValue frameTicks(int frame, double fps);

// Whether the name holds a frame token: a run of '#' (its length the width) or a printf
// %d, %Nd or %0Nd.
bool hasFrameToken(const std::string& name);
// The name with every frame token replaced by the frame, zero-padded to its width, and
// every "{output}" by the output's name (left alone when output is empty).
std::string expandName(const std::string& name, std::optional<int> frame, const std::string& output);

// "X0,Y0,X1,Y1" as four whole numbers; "I/N" for strip I of N (1 <= I <= N).
bool parseRegion(const std::string& text, int out[4], std::string& error);
bool parseStrip(const std::string& text, int& index, int& count, std::string& error);

}  // namespace varnex
