// Work run on a thread with a stack of a chosen size, for work whose depth comes from its input
// (a chain of sub-maps, a mesh file's nesting) rather than from the calling thread's stack.
#pragma once

#include <cstddef>
#include <functional>

namespace varnex {

// Runs fn on a thread of its own with a stack of the given size and waits for it; an exception
// fn throws is thrown again here. Where no such thread can be started, fn runs on the caller.
void runWithStack(size_t bytes, const std::function<void()>& fn);

}  // namespace varnex
