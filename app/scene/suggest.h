// "Did you mean": the known names nearest to a mistyped one, for the messages of the scene
// reader and the tool.
#pragma once

#include <string>
#include <vector>

namespace varnex {

// Edit distance (insertions, deletions, substitutions and swaps of neighbours), ignoring case.
int editDistance(const std::string& a, const std::string& b);

// The names nearest to name: at most three, within a third of its length (at least 2) edits
// or containing it, and within one edit of the nearest; nearest first.
std::vector<std::string> nearestNames(const std::string& name, const std::vector<std::string>& known);

// " (did you mean \"a\" or \"b\"?)" for the nearest names, or "" when none is near.
std::string didYouMean(const std::string& name, const std::vector<std::string>& known);

}  // namespace varnex
