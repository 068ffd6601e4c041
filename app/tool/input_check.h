// The command-line check of a file argument that the tool reads (a scene): it must be there
// and not be a folder, with the operating system's reason when it is not there (no such
// file, a loop of symbolic links, permission denied). The reader then opens it only as a
// regular file of bounded size.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include <CLI/CLI.hpp>

#include "app/render/input_file.h"

namespace varnex {

// stdin: "-" is taken too, for the standard input.
inline CLI::Validator existingInput(bool stdinToo = false) {
    return CLI::Validator(
        [stdinToo](std::string& name) -> std::string {
            if (stdinToo && name == "-") return "";
            struct stat st {};
            if (::stat(name.c_str(), &st) != 0) return name + ": " + openProblem(errno);
            if (S_ISDIR(st.st_mode)) return name + ": a folder, not a file";
            return "";
        },
        stdinToo ? "FILE or -" : "FILE");
}

}  // namespace varnex
