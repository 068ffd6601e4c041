// The host's shell services that a plug-in may ask for: choosing files to open, and opening
// a web page. Our host shows no dialog of its own: whoever drives it (the editor, a test)
// installs the chooser that answers; without one every request is cancelled. Pages are not
// opened but recorded, so that the request can be seen.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/basics.h"

// The separator the host joins folder and file names with (our host runs on POSIX).
constexpr char kPathSeparator = '/';

struct OpenFileRequest {
    HWND owner = nullptr;
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters;  // (description, pattern)
    bool multiple = false;   // several files at once
    bool mustExist = false;  // only files (and folders) that exist
};

// The files chosen: the folder they lie in and their names in it, in the order chosen.
struct OpenFileAnswer {
    std::string folder;
    std::vector<std::string> names;
};

using FileChooser = std::function<bool(const OpenFileRequest&, OpenFileAnswer&)>;

// Installs the chooser (none: cancel every request); the previous one is returned.
FileChooser SetFileChooser(FileChooser chooser);
// Asks the chooser; false when the user cancelled or no chooser answers.
bool ChooseFilesToOpen(const OpenFileRequest& request, OpenFileAnswer& answer);

// Asks the system to open a page with its default handler; the host records the address.
void ShellOpen(const std::string& address);
// The addresses asked for so far, oldest first.
std::vector<std::string> OpenedPages();
