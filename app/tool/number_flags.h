// Numbers on the command line: every option of every command that takes a whole number or a
// real number refuses text its type cannot hold before the command sees it, with the option's
// name. CLI11 alone lets "nan" and "inf" into a real number, saturates a whole number too large
// for 64 bits, wraps "-1" into an unsigned one and reads "010" as octal.
#pragma once

#include <CLI/CLI.hpp>

namespace varnex {

// Adds the number check to every option of app and of its sub-commands (call it once every
// option is declared): whole numbers are decimal digits with an optional sign (none for an
// unsigned option) within 64 bits; real numbers are finite and within a double's range.
void guardNumberFlags(CLI::App& app);

// A memory amount in MiB: a positive number whose bytes a size_t holds.
CLI::Validator memoryMiB();

// A positive whole number (an option of an unsigned type: 0 refused as well).
CLI::Validator positiveCount();

}  // namespace varnex
