// The editor's page (the files of web/), built into the tool so that the server reads no
// file outside the scene folder.
#pragma once

#include <string_view>

namespace varnex {

struct WebAsset {
    std::string_view path;          // as requested, "/editor.js"
    std::string_view contentType;
    std::string_view body;
};

// The asset served at path, or none.
const WebAsset* findWebAsset(std::string_view path);

}  // namespace varnex
