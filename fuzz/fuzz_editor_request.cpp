// Feeds requests to one editor session through the server's own handling of a connection's
// bytes (httplib's parsing, the admission checks, the routes and the session; no socket):
// each line of the input is a request, "PATH" for a GET or "PATH BODY" for a POST of the
// body, sent with the session's token; an input that starts with "RAW\n" goes to the server
// as the bytes a client sent. Every input starts from the same scene (its file is
// write-protected, so a save cannot change it), at time 0 with the animate switch off.
// Errors are the expected answer to most requests; a crash, a hang, a leak or an answer
// that is not HTTP is a find.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/edit/editor_parts.h"
#include "app/edit/editor_server.h"
#include "host/plugins.h"

namespace {

using namespace varnex;
namespace fs = std::filesystem;

// Each class of both plug-ins, a gradient with key maps and a Quiltex over two of them.
constexpr const char* kScene = R"({ "varnex": 1, "maps": {
  "wall": { "class": "VarnexTile", "maps": { "map1": "grain", "map2": "ramp" } },
  "grain": { "class": "VarnexWood" },
  "ramp": { "class": "VarnexGradient", "keys": [[0, [0, 0, 0], "spots"], [1, [1, 1, 1]]] },
  "spots": { "class": "VarnexNoise" },
  "warp": { "class": "VarnexMapping", "maps": { "map1": "set" } },
  "set": { "class": "Quiltex", "maps": { "submaps": ["spots", "grain"] } } },
  "render": { "map": "wall", "view": "plane", "width": 16, "height": 16 } })";

struct Editor {
    std::vector<std::unique_ptr<PluginLibrary>> plugins;
    fs::path folder;
    std::unique_ptr<EditorParts> parts;
    std::unique_ptr<EditorServer> server;
    std::string host, token = "0123456789abcdef0123456789abcdef";
};

Editor& editor() {
    static Editor e;
    return e;
}

[[noreturn]] void fail(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "fuzz_editor_request: %s\n%s\n", what.c_str(), text.c_str());
    std::abort();
}

std::string request(const Editor& e, const std::string& path, const std::string& body, bool post) {
    std::string r = std::string(post ? "POST " : "GET ") + path + " HTTP/1.1\r\nHost: " + e.host +
                    "\r\nX-Varnex-Token: " + e.token + "\r\n";
    if (post) r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

void send(Editor& e, const std::string& bytes) {
    const std::string answer = e.server->answer(bytes);
    if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0) fail("the answer is not HTTP", answer.substr(0, 200));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Editor& e = editor();
    std::vector<std::string> errors;
    e.plugins = LoadPluginFolder(VARNEX_PLUGIN_DIR, errors);
    for (const std::string& m : errors) std::fprintf(stderr, "fuzz_editor_request: %s\n", m.c_str());
    if (e.plugins.empty()) {
        std::fprintf(stderr, "fuzz_editor_request: no plug-ins in %s\n", VARNEX_PLUGIN_DIR);
        std::exit(1);
    }
    e.folder = fs::temp_directory_path() / ("varnex_fuzz_editor_" + std::to_string(::getpid()));
    fs::remove_all(e.folder);
    fs::create_directories(e.folder);
    std::ofstream(e.folder / "base.json") << kScene;
    fs::permissions(e.folder / "base.json", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    e.parts = std::make_unique<EditorParts>(e.folder / "base.json", 16);
    e.server = std::make_unique<EditorServer>(e.parts->ui, *e.parts->session, e.parts->preview, e.token);
    const std::string url = e.server->url();
    e.host = url.substr(7, url.find('/', 7) - 7);
    // Ended before the host's registries are: the plug-ins unregister their classes.
    std::atexit([] {
        Editor& ed = editor();
        ed.server.reset();
        ed.parts.reset();
        ed.plugins.clear();
        fs::remove_all(ed.folder);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Editor& e = editor();
    const std::string text(reinterpret_cast<const char*>(data), size);
    send(e, request(e, "/api/open", R"({"file": "base.json", "discard": true})", true));
    send(e, request(e, "/api/animate", R"({"on": false})", true));
    send(e, request(e, "/api/time", R"({"time": 0})", true));
    if (text.rfind("RAW\n", 0) == 0) {
        send(e, text.substr(4));
        return 0;
    }
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] != '/') continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos) send(e, request(e, line, "", false));
        else send(e, request(e, line.substr(0, space), line.substr(space + 1), true));
    }
    return 0;
}
