// The editor's server and session over real HTTP on the loopback address, with the built
// VarnexNoise plug-in loaded: who is admitted, what a bad request answers (and that it
// changes nothing), saving into the scene folder only, and the preview's generations.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/edit/editor_parts.h"
#include "app/edit/editor_server.h"
#include "app/render/renderer.h"
#include "tests/common/plugin_test_support.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Reads through the stream buffer, so the text comes back byte for byte and whole files can be
// compared with ==. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A connection that sends the first part of a request and holds it open.
int openPart(int port, const std::string& part) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    return fd;
}

bool stillOpen(int fd) {
    char b;
    return ::recv(fd, &b, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
}

// What the server sends until it closes the connection (at most 30 s of waiting).
std::string readToEnd(int fd) {
    timeval t{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

// The brick-wall example copied into a folder of its own, edited through a running server.
class EditorServerTest : public maptest::LoadedPlugin {
protected:
    // The base fixture comes first because the scene opened below uses classes of the plug-in it
    // loads. A fatal failure here skips the test body but still runs TearDown, so TearDown has to
    // cope with a half-built fixture.
    void SetUp() override {
        LoadedPlugin::SetUp();
        // The process id keeps test runs going on at the same time out of each other's folder.
        // Whatever an earlier process with the same id left behind is removed before the folder is
        // made.
        folder = fs::temp_directory_path() / ("varnex_editor_test_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        scenePath = folder / "wall.json";
        // The source path is relative, so the tests have to run from the directory that holds
        // examples/. Working on a copy leaves the example itself untouched when a test saves.
        fs::copy_file("examples/tile_brick_wall.json", scenePath);
        original = readFile(scenePath);

        // 64 is the full size of the preview; the refinement test expects its last pass to be that
        // wide.
        parts = std::make_unique<EditorParts>(scenePath, 64);
        token = makeToken();
        server = std::make_unique<EditorServer>(parts->ui, *parts->session, parts->preview, token);
        // Port 0 lets the system pick a free one, and bind returns the port really taken. Binding
        // before the thread starts means the port is known when the client and the Origin headers
        // are built from it.
        port = server->bind(0);
        ASSERT_GT(port, 0);
        serving = std::thread([this] { server->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        // Waits until the new thread answers, with up to 100 tries 10 ms apart. A result is true
        // as soon as there is a response, whatever its status, so this request without a token
        // ends the wait even when it is refused.
        for (int i = 0; i < 100 && !client->Get("/api/state"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The order matters: the server is stopped and its thread joined before the parts it serves
    // are destroyed, and the plug-in libraries go only after the session that uses their classes.
    // The two checks cover a SetUp that ended before the server or the thread existed.
    void TearDown() override {
        if (server) server->stop();
        if (serving.joinable()) serving.join();
        parts.reset();
        quiltor.reset();
        fs::remove_all(folder);
        LoadedPlugin::TearDown();
    }

    // Takes the extra headers by value, so a caller can pass a temporary list and get it back with
    // the token added. Without an argument the token is the only header.
    httplib::Headers withToken(httplib::Headers h = {}) {
        h.emplace("X-Varnex-Token", token);
        return h;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Without a
    // response it returns a null json, and the test goes on to fail where it reads it.
    json state() {
        auto r = client->Get("/api/state", withToken());
        EXPECT_TRUE(r && r->status == 200);
        return r ? json::parse(r->body) : json();
    }

    httplib::Result post(const std::string& path, const json& body) {
        return client->Post(path.c_str(), withToken(), body.dump(), "application/json");
    }

    // The page and control id of the control bound to the named parameter.
    static std::pair<int, int> control(const json& s, const std::string& param) {
        // The first match in page order wins. A spinner bound to the same parameter is passed
        // over, so the id belongs to the control whose value, text and enabled state the tests
        // work with.
        for (const json& p : s["pages"])
            for (const json& c : p["controls"])
                if (c.contains("param") && c["param"]["name"] == param && c["kind"] != "spinner")
                    return {p["index"].get<int>(), c["id"].get<int>()};
        ADD_FAILURE() << "no control of " << param;
        return {-1, -1};
    }
    static json controlJson(const json& s, const std::string& param) {
        // The page's index field also serves as its position in the pages array, here and wherever
        // a test indexes s["pages"] with it.
        const auto [page, id] = control(s, param);
        for (const json& c : s["pages"][page]["controls"])
            if (c["id"] == id) return c;
        return json();
    }

    // What the page shows, without the preview's generation that every edit moves on.
    static json shown(json s) {
        // Works on a copy, so the caller keeps the generation. Two states compare equal after this
        // if nothing but the preview differs.
        s.erase("preview");
        return s;
    }

    fs::path folder, scenePath;
    std::string original, token;
    std::unique_ptr<EditorParts> parts;
    std::unique_ptr<EditorServer> server;
    std::thread serving;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
    std::unique_ptr<PluginLibrary> quiltor;  // loaded by the test that needs it, unloaded after the session
};

TEST_F(EditorServerTest, AdmitsOnlyRequestsWithTheTokenFromItsOwnOrigin) {
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
    };
    const std::string self = "http://127.0.0.1:" + std::to_string(port);
    // The wrong token is as long as the real one, so its length alone cannot give it away. From
    // "another origin" on, each refused case carries the right token, so the 403 must come from
    // the added header. "Another port" has the right scheme and address and differs in the port
    // alone, which is enough to make it a different origin.
    const Case cases[] = {
        {"no token", {}, 403},
        {"a wrong token", {{"X-Varnex-Token", std::string(token.size(), '0')}}, 403},
        {"the token", withToken(), 200},
        {"the page's own origin", withToken({{"Origin", self}}), 200},
        {"another origin", withToken({{"Origin", "http://evil.example"}}), 403},
        {"another port", withToken({{"Origin", "http://127.0.0.1:1"}}), 403},
        {"another site", withToken({{"Sec-Fetch-Site", "cross-site"}}), 403},
        {"another host name", withToken({{"Host", "evil.example:" + std::to_string(port)}}), 403},
    };
    for (const Case& c : cases) {
        auto r = client->Get("/api/state", c.headers);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        // A refusal also has to explain itself: the body must contain an "error" key.
        if (c.status != 200) {
            EXPECT_NE(r->body.find("\"error\""), std::string::npos) << c.what;
        }
    }
    // The page and its script take the token from the query instead of the header. The page must
    // hand the token on in a content attribute, and the script is refused when asked for without
    // it.
    auto page = client->Get(("/?token=" + token).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("content=\"" + token + "\""), std::string::npos);
    EXPECT_EQ(client->Get("/editor.js")->status, 403);
    EXPECT_EQ(client->Get(("/editor.js?token=" + token).c_str())->status, 200);
}

TEST_F(EditorServerTest, BadRequestsAnswerWhyAndChangeNothing) {
    const json before = state();
    const auto [tilePage, width2] = control(before, "tileWidth2");
    const auto [stylePage, style] = control(before, "style");
    const auto [uvPage, uvChannel] = control(before, "uvChannel");
    const auto [mapPage, map2] = control(before, "map2");
    ASSERT_FALSE(controlJson(before, "uvChannel")["enabled"].get<bool>());
    fs::create_directory(folder / "taken.json");
    fs::create_symlink("/etc/hostname", folder / "outside.json");
    std::ofstream(folder / "locked.json") << "{}";
    fs::permissions(folder / "locked.json", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        const char* path;
        json body;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"/api/control", {{"page", tilePage}, {"id", width2}, {"value", 150}}, 400, "outside its range 0 to 100"},
        {"/api/control", {{"page", tilePage}, {"id", width2}, {"value", "wide"}}, 400, "takes a number"},
        {"/api/control", {{"page", stylePage}, {"id", style}, {"value", 99}}, 400, "outside its list"},
        {"/api/control", {{"page", stylePage}, {"id", style}, {"value", 1.5}}, 400, "list position"},
        {"/api/control", {{"page", uvPage}, {"id", uvChannel}, {"value", 2}}, 409, "greyed out"},
        {"/api/control", {{"page", tilePage}, {"id", 4242}, {"value", 1}}, 404, "no control 4242"},
        {"/api/control", {{"page", 99}, {"id", width2}, {"value", 1}}, 404, "no rollout page 99"},
        {"/api/control", {{"page", tilePage}, {"id", width2}}, 400, "\\\"value\\\" is missing"},
        {"/api/control", {{"page", mapPage}, {"id", map2}, {"value", 1}}, 400, "map button"},
        {"/api/assign", {{"page", mapPage}, {"id", map2}, {"class", "NoSuchMap"}}, 400, "no plug-in offers"},
        {"/api/assign", {{"page", mapPage}, {"id", map2}, {"map", "wall"}}, 400, "cannot be its sub-map"},
        {"/api/select", {{"map", "nothing"}}, 404, "no map named"},
        {"/api/time", {{"time", "soon"}}, 400, "whole number"},
        {"/api/preview", {{"view", "fisheye"}}, 400, "none of sphere"},
        {"/api/curve", {{"op", "move"}, {"index", 0}, {"x", 0}, {"y", 0}}, 404, "no curve control"},
        {"/api/save", {{"file", "../escape.json"}}, 400, "not a scene file of the scene folder"},
        {"/api/save", {{"file", "/tmp/escape.json"}}, 400, "not a scene file of the scene folder"},
        {"/api/save", {{"file", "notes.txt"}}, 400, "not a scene file"},
        {"/api/save", {{"file", "taken.json"}}, 409, "save with overwrite"},
        {"/api/save", {{"file", "taken.json"}, {"overwrite", true}}, 500, "taken.json"},
        {"/api/save", {{"file", "locked.json"}, {"overwrite", true}}, 409, "write-protected: the editor does not replace it"},
        {"/api/save", {{"file", std::string("a\0b.json", 8)}}, 400, R"(\"a\\u0000b.json\" is not a scene file)"},
        {"/api/open", {{"file", std::string("a\0b.json", 8)}}, 400, R"(\"a\\u0000b.json\" is not a scene file)"},
        {"/api/open", {{"file", "missing.json"}}, 404, "no file"},
        {"/api/open", {{"file", "outside.json"}}, 403, "leads out of the scene folder"},
        {"/api/nothing", json::object(), 404, "nothing at /api/nothing"},
    };
    for (const Case& c : cases) {
        auto r = post(c.path, c.body);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path << ' ' << c.body.dump() << ": " << r->body;
        EXPECT_NE(r->body.find(c.says), std::string::npos) << c.path << ' ' << c.body.dump() << ": " << r->body;
        EXPECT_EQ(r->body.find("--force"), std::string::npos) << c.path << ' ' << c.body.dump() << ": " << r->body;
    }
    auto notJson = client->Post("/api/control", withToken(), "{page: 1", "application/json");
    ASSERT_TRUE(notJson);
    EXPECT_EQ(notJson->status, 400);
    EXPECT_EQ(shown(state()), shown(before));
    EXPECT_EQ(readFile(scenePath), original);
    EXPECT_FALSE(fs::exists(folder / "escape.json"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escape.json"));
    EXPECT_TRUE(fs::is_directory(folder / "taken.json"));
}

TEST_F(EditorServerTest, EditsGoThroughTheRolloutsAndSaveReadsBack) {
    json s = state();
    const uint64_t first = s["preview"]["generation"];
    const auto [tilePage, width2] = control(s, "tileWidth2");
    const auto [softenPage, soften] = control(s, "soften");
    // The radius must be enabled at the start, otherwise finding it greyed out later would prove
    // nothing.
    ASSERT_TRUE(controlJson(s, "softenRad")["enabled"].get<bool>());

    // 12.5 has an exact binary form, so both the shown text and the number read back from the
    // saved file can be compared without a tolerance.
    auto r = post("/api/control", {{"page", tilePage}, {"id", width2}, {"value", 12.5}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    s = json::parse(r->body);
    EXPECT_EQ(controlJson(s, "tileWidth2")["text"], "12.5");
    EXPECT_GT(s["preview"]["generation"].get<uint64_t>(), first);

    // Soften "None" greys the radius out, as the map's rollout procedure does.
    r = post("/api/control", {{"page", softenPage}, {"id", soften}, {"value", 0}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    // The answer to an edit is the whole new state, so the effect on another control can be read
    // from it without a second request.
    s = json::parse(r->body);
    EXPECT_FALSE(controlJson(s, "softenRad")["enabled"].get<bool>());

    const auto [mapPage, map2] = control(s, "map2");
    r = post("/api/assign", {{"page", mapPage}, {"id", map2}, {"class", "VarnexWood"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    s = json::parse(r->body);
    // The new map gets a name of its own, "wood1". The saved file must use that name twice: as the
    // value of the wall's map2 and as the key of the new map's entry.
    EXPECT_EQ(controlJson(s, "map2")["param"]["map"], "wood1");

    EXPECT_TRUE(s["modified"].get<bool>());
    r = post("/api/save", {{"file", "copy.json"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    // Saving under a new name makes copy.json the open file and clears the modified mark. From
    // here on wall.json counts as another file, although the session started from it, so the next
    // save needs overwrite.
    EXPECT_EQ(json::parse(r->body)["file"], "copy.json");
    EXPECT_FALSE(json::parse(r->body)["modified"].get<bool>());
    EXPECT_EQ(readFile(scenePath), original);
    // Another file of the folder is replaced only when the user says so.
    r = post("/api/save", {{"file", "wall.json"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409) << r->body;
    EXPECT_EQ(readFile(scenePath), original);
    r = post("/api/save", {{"file", "wall.json"}, {"overwrite", true}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    // Two saves of the same state must give identical bytes, so nothing in the file may depend on
    // its name or on when it was written.
    EXPECT_EQ(readFile(scenePath), readFile(folder / "copy.json"));
    const json saved = json::parse(readFile(folder / "copy.json"));
    EXPECT_EQ(saved["maps"]["wall"]["params"]["tileWidth2"], 12.5);
    // The choice was set by list position 0 but is saved by its name.
    EXPECT_EQ(saved["maps"]["wall"]["params"]["soften"], "None");
    EXPECT_EQ(saved["maps"]["wall"]["maps"]["map2"], "wood1");
    EXPECT_EQ(saved["maps"]["wood1"]["class"], "VarnexWood");
    EXPECT_NO_THROW(readScene((folder / "copy.json").string()));
}

// What the editor takes, it and the tool read back: values against the parameter's range as
// the reader compares them (as the float stored, so 1e-320 is 0), and chains of sub-maps no
// deeper than a render evaluates.
TEST_F(EditorServerTest, WhatTheEditorTakesReadsBack) {
    json s = state();
    const auto [sizePage, sizeX] = control(s, "xyz_size_x");
    post("/api/rollup", {{"page", sizePage}, {"open", true}});
    for (const double tiny : {1e-320, 1e-45, 0.0}) {
        auto r = post("/api/control", {{"page", sizePage}, {"id", sizeX}, {"value", tiny}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << tiny << ": " << r->body;
        EXPECT_NE(r->body.find("outside its range 0.0001 to"), std::string::npos) << tiny << ": " << r->body;
    }
    auto r = post("/api/control", {{"page", sizePage}, {"id", sizeX}, {"value", 0.0001}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    r = post("/api/save", {{"file", "small.json"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    EXPECT_NO_THROW(readScene((folder / "small.json").string()));

    // A chain as deep as the reader takes, m0 -> m1 -> ... -> m999.
    std::string chain = "{\"maps\": {";
    for (int i = 0; i < MAX_MAP_DEPTH; ++i) {
        chain += std::string(i ? ",\n" : "\n") + "\"m" + std::to_string(i) + "\": {\"class\": \"VarnexNoise\"";
        if (i + 1 < MAX_MAP_DEPTH) chain += ", \"maps\": {\"map1\": \"m" + std::to_string(i + 1) + "\"}";
        chain += "}";
    }
    std::ofstream(folder / "chain.json") << chain + "},\n\"render\": {\"map\": \"m0\", \"view\": \"plane\"}}";
    r = post("/api/open", {{"file", "chain.json"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    const std::string last = "m" + std::to_string(MAX_MAP_DEPTH - 1), before = "m" + std::to_string(MAX_MAP_DEPTH - 2);
    s = json::parse(post("/api/select", {{"map", last}})->body);
    const auto [mapPage, map1] = control(s, "map1");
    r = post("/api/assign", {{"page", mapPage}, {"id", map1}, {"class", "VarnexNoise"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_NE(r->body.find("a chain of 1001 maps, deeper than the 1000 a render evaluates"), std::string::npos) << r->body;
    r = post("/api/assign", {{"page", mapPage}, {"id", map1}, {"map", "m5"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    // In place of the last map the chain stays as deep: taken, saved and read back.
    post("/api/select", {{"map", before}});
    r = post("/api/assign", {{"page", mapPage}, {"id", map1}, {"class", "VarnexNoise"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    r = post("/api/save", {{"file", "chain2.json"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    EXPECT_NO_THROW(readScene((folder / "chain2.json").string()));
    r = post("/api/open", {{"file", "chain2.json"}});
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "");
}

// Scenes whose maps keep lists of sub-maps (Quiltex's set, the gradient's key maps) close in
// any order of their maps: opening another scene and ending the session free every map once
// (the sanitizer build sees a map read after it was freed).
TEST_F(EditorServerTest, ScenesWithSubMapListsCloseInAnyOrder) {
    const char* bin = std::getenv("VARNEX_BIN");
    std::string error;
    quiltor = LoadPlugin(bin && *bin ? std::string(bin) + "/Quiltor.dlt" : std::string(QUILTOR_DLT), error);
    ASSERT_NE(quiltor, nullptr) << error;
    std::ofstream(folder / "first.json") << R"({ "varnex": 1, "maps": {
        "a": { "class": "VarnexNoise" }, "b": { "class": "VarnexNoise" },
        "q": { "class": "Quiltex", "maps": { "submaps": ["a", "b", "a"] } },
        "g": { "class": "VarnexGradient", "keys": [[0, [0, 0, 0], "a"], [0.5, [1, 0, 0], "q"], [1, [1, 1, 1], "b"]] } },
        "render": { "map": "g", "view": "plane" } })";
    std::ofstream(folder / "last.json") << R"({ "varnex": 1, "maps": {
        "g": { "class": "VarnexGradient", "keys": [[0, [0, 0, 0], "a"], [0.5, [1, 0, 0], "q"], [1, [1, 1, 1], "b"]] },
        "q": { "class": "Quiltex", "maps": { "submaps": ["a", "b"] } },
        "a": { "class": "VarnexNoise" }, "b": { "class": "VarnexNoise" } },
        "render": { "map": "q", "view": "plane" } })";
    for (const char* file : {"first.json", "last.json", "first.json", "wall.json"}) {
        auto r = post("/api/open", {{"file", file}});
        ASSERT_TRUE(r && r->status == 200) << file << ": " << (r ? r->body : "");
    }
    post("/api/open", {{"file", "last.json"}});
}

// Undo and redo go back and forth over the scene's own text, whatever the edit: a value, a
// key Auto Key set and a sub-map; the autosave follows the unsaved edits and another scene is
// opened over them only when they are dropped.
TEST_F(EditorServerTest, UndoRedoAutosaveAndTheUnsavedEditsQuestion) {
    const fs::path autosave = folder / ".wall.json~";
    std::ofstream(folder / "ramp.json") << R"({ "varnex": 1, "maps": { "ramp": { "class": "VarnexGradient" } } })";
    json s = state();
    const auto [page, width2] = control(s, "tileWidth2");
    const auto [heightPage, height] = control(s, "edgeheight");
    const auto [mapPage, map2] = control(s, "map2");
    const json before = {s["pages"], s["maps"]};
    const double oldHeight = controlJson(s, "edgeheight")["value"];
    EXPECT_TRUE(s["undo"].is_null());

    ASSERT_EQ(post("/api/control", {{"page", page}, {"id", width2}, {"value", 12.5}})->status, 200);
    ASSERT_EQ(post("/api/animate", {{"on", true}})->status, 200);
    ASSERT_EQ(post("/api/time", {{"time", 4800}})->status, 200);
    ASSERT_EQ(post("/api/control", {{"page", heightPage}, {"id", height}, {"value", 0.5}})->status, 200);
    ASSERT_EQ(post("/api/animate", {{"on", false}})->status, 200);
    auto r = post("/api/assign", {{"page", mapPage}, {"id", map2}, {"class", "VarnexWood"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    s = json::parse(r->body);
    EXPECT_EQ(s["undo"], "map2 of wall");
    ASSERT_TRUE(fs::exists(autosave));
    const json saved = json::parse(readFile(autosave));
    EXPECT_EQ(saved["maps"]["wall"]["maps"]["map2"], "wood1");
    const json keys = saved["maps"]["wall"]["params"]["edgeheight"]["keys"];
    ASSERT_EQ(keys.size(), 2u) << keys;
    EXPECT_EQ(keys[0][0], 0);
    EXPECT_NEAR(keys[0][1].get<double>(), oldHeight, 1e-6);
    EXPECT_EQ(keys[1][0], 4800);
    EXPECT_NEAR(keys[1][1].get<double>(), 0.5, 1e-6);

    // Another scene is not opened over unsaved edits unless they are dropped.
    r = post("/api/open", {{"file", "ramp.json"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409);
    EXPECT_NE(r->body.find("not saved"), std::string::npos) << r->body;
    r = post("/api/new", {{"class", "VarnexNoise"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409);

    // Three undos go back to the scene as read, at the time of the first edit; the autosave goes.
    for (const char* label : {"edgeheight of wall", "tileWidth2 of wall", static_cast<const char*>(nullptr)}) {
        r = post("/api/undo", json::object());
        ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
        s = json::parse(r->body);
        EXPECT_EQ(s["undo"], label ? json(label) : json(nullptr));
    }
    EXPECT_EQ(json({s["pages"], s["maps"]}), before);
    EXPECT_EQ(s["time"], 0);
    EXPECT_FALSE(s["modified"].get<bool>());
    EXPECT_FALSE(fs::exists(autosave));
    EXPECT_EQ(post("/api/undo", json::object())->status, 409);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(post("/api/redo", json::object())->status, 200);
    s = state();
    EXPECT_EQ(controlJson(s, "map2")["param"]["map"], "wood1");
    EXPECT_TRUE(s["modified"].get<bool>());
    EXPECT_TRUE(s["redo"].is_null());

    r = post("/api/open", {{"file", "ramp.json"}, {"discard", true}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    EXPECT_EQ(json::parse(r->body)["file"], "ramp.json");
    EXPECT_FALSE(fs::exists(autosave));
    EXPECT_EQ(readFile(scenePath), original);
}

TEST_F(EditorServerTest, ThePreviewRefinesAndNeverHandsOutAnOlderEdit) {
    json s = state();
    const uint64_t before = s["preview"]["generation"];
    const auto [tilePage, width2] = control(s, "tileWidth2");
    auto r = post("/api/control", {{"page", tilePage}, {"id", width2}, {"value", 20}});
    ASSERT_TRUE(r && r->status == 200);
    const uint64_t edited = json::parse(r->body)["preview"]["generation"];
    ASSERT_GT(edited, before);

    // Passes of the newest edit only, coarse to fine, up to the final one at the full size.
    int pass = -1;
    // Starts from the generation before the edit and pass -1, as a page would that has not yet
    // seen the edit.
    uint64_t generation = before;
    std::vector<int> widths;
    for (bool final = false; !final;) {
        // Each request names the last generation and pass received, and the server may hold it for
        // up to 5000 ms until it has something newer. The loop ends with the pass marked final or
        // with a failed ASSERT.
        const std::string path = "/api/preview?generation=" + std::to_string(generation) + "&pass=" +
                                 std::to_string(pass) + "&wait=5000";
        auto img = client->Get(path.c_str(), withToken());
        ASSERT_TRUE(img && img->status == 200);
        generation = std::stoull(img->get_header_value("X-Preview-Generation"));
        // Holds from the first answer on: once the edit has been acknowledged, no picture of the
        // earlier state may arrive.
        EXPECT_EQ(generation, edited);
        pass = std::stoi(img->get_header_value("X-Preview-Pass"));
        final = img->get_header_value("X-Preview-Final") == "1";
        const int w = std::stoi(img->get_header_value("X-Preview-Width"));
        const int h = std::stoi(img->get_header_value("X-Preview-Height"));
        // The body is raw pixels at four bytes each, so a 64 by 64 pass is 16384 bytes.
        EXPECT_EQ(img->body.size(), static_cast<size_t>(w) * h * 4);
        widths.push_back(w);
    }
    EXPECT_EQ(widths.back(), 64);
    // Equal neighbours count as sorted, which allows a last pass that repeats the full size with
    // more samples.
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));
    // Asking again after the final pass finds nothing newer, so the request runs out its 50 ms and
    // answers 204 without a picture.
    auto none = client->Get(("/api/preview?generation=" + std::to_string(generation) + "&pass=" + std::to_string(pass) +
                             "&wait=50").c_str(), withToken());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 204);
}

TEST_F(EditorServerTest, AnotherSceneOfTheFolderOpensAndItsKeyEditorTakesMouseAndMenu) {
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before it is opened below. The ramp has two keys, which the count at the end builds on.
    std::ofstream(folder / "ramp.json") << R"({ "varnex": 1, "maps": { "ramp": { "class": "VarnexGradient",
        "keys": [[0, [0, 0, 1]], [1, [1, 1, 0]]] } }, "render": { "view": "plane" } })";
    auto r = post("/api/open", {{"file", "ramp.json"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    json s = json::parse(r->body);
    EXPECT_EQ(s["file"], "ramp.json");
    EXPECT_EQ(s["current"], "ramp");
    int page = -1, id = -1;
    for (const json& p : s["pages"])
        for (const json& c : p["controls"])
            if (c.contains("window")) {
                page = p["index"];
                id = c["id"];
                EXPECT_EQ(c["window"]["class"], "CustGradient");
                // The pixels are base64 text, four characters for every three bytes begun. Two
                // pixels are 8 bytes, and (8 + 2) / 3 * 4 in whole numbers gives 12 characters.
                EXPECT_EQ(c["window"]["pixels"].get<std::string>().size(),
                          (c["window"]["width"].get<size_t>() * c["window"]["height"].get<size_t>() * 4 + 2) / 3 * 4);
            }
    ASSERT_GE(page, 0);

    // The right button's release answers the menu and chooses nothing.
    const json at = {{"page", page}, {"id", id}, {"x", 100}, {"y", 30}};
    json menu = at;
    menu["event"] = "menu";
    r = post("/api/window", menu);
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    s = json::parse(r->body);
    // Stays 0 if the menu has no "Add key" entry, which the ASSERT below catches. The command id
    // is looked up by its text, so the test does not depend on its number.
    int add = 0;
    for (const json& item : s["menu"])
        if (item["text"] == "Add key") add = item["command"];
    ASSERT_NE(add, 0) << s["menu"].dump();
    // The menu belongs to this one answer and is not part of the plain state, so it has to go
    // before the comparison with state() below.
    s.erase("menu");
    const json unchanged = shown(s);

    struct Case {
        json change;
        int status;
        const char* says;
    };
    const Case bad[] = {
        {{{"event", "menu"}, {"command", 4242}}, 400, "no command 4242"},
        {{{"event", "wheel"}}, 400, "none of down, move, up and menu"},
        {{{"event", "down"}, {"x", 100000}}, 400, "out of reach"},
        {{{"event", "down"}, {"alt", "yes"}}, 400, "true or false"},
        {{{"event", "down"}, {"id", 4242}}, 404, "no control 4242"},
    };
    for (const Case& c : bad) {
        json body = at;
        // Lays the case's fields over the valid base request, so each body has just one thing
        // wrong. The third case, for example, keeps the page, the id and y = 30 and only moves x
        // to 100000.
        for (const auto& [k, v] : c.change.items()) body[k] = v;
        r = post("/api/window", body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << body.dump() << ": " << r->body;
        EXPECT_NE(r->body.find(c.says), std::string::npos) << body.dump() << ": " << r->body;
    }
    EXPECT_EQ(shown(state()), unchanged);

    // The same menu request, now with a command, carries the choice out: the two keys become
    // three.
    menu["command"] = add;
    r = post("/api/window", menu);
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    // Without a file name the save goes to the open file and needs no overwrite.
    EXPECT_EQ(post("/api/save", json::object())->status, 200);
    const json saved = json::parse(readFile(folder / "ramp.json"));
    EXPECT_EQ(saved["maps"]["ramp"]["keys"].size(), 3u) << saved.dump();
}

TEST_F(EditorServerTest, TheNodePickOffersTheSceneNodesAndTakesOnlyOneOfThem) {
    fs::copy_file("examples/gradient_distance_to_node.json", folder / "ripples.json");
    auto r = post("/api/open", {{"file", "ripples.json"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    json s = json::parse(r->body);
    EXPECT_EQ(s["nodes"], json({"water", "buoy", "beacon"}));
    EXPECT_EQ(controlJson(s, "node")["param"]["node"], "beacon");
    EXPECT_EQ(controlJson(s, "node")["text"], "beacon");
    const auto [page, id] = control(s, "node");
    const json unchanged = shown(s);

    // The first value has the right type but names no node of the scene, hence 404; the second is
    // not a name at all, hence 400.
    const std::pair<json, int> bad[] = {{"lighthouse", 404}, {42, 400}};
    for (const auto& [value, status] : bad) {
        r = post("/api/control", {{"page", page}, {"id", id}, {"value", value}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status) << value << ": " << r->body;
        EXPECT_NE(r->body.find("node"), std::string::npos) << r->body;
    }
    EXPECT_EQ(shown(state()), unchanged);

    const uint64_t before = s["preview"]["generation"];
    r = post("/api/control", {{"page", page}, {"id", id}, {"value", "buoy"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    s = json::parse(r->body);
    EXPECT_EQ(controlJson(s, "node")["text"], "buoy");
    EXPECT_GT(s["preview"]["generation"].get<uint64_t>(), before);
    ASSERT_EQ(post("/api/save", json::object())->status, 200);
    EXPECT_EQ(json::parse(readFile(folder / "ripples.json"))["maps"]["ripples"]["params"]["node"], "buoy");

    // Null is the accepted way to clear the node: the parameter becomes null and the button shows
    // "None".
    r = post("/api/control", {{"page", page}, {"id", id}, {"value", nullptr}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    EXPECT_EQ(controlJson(json::parse(r->body), "node")["param"]["node"], nullptr);
    EXPECT_EQ(controlJson(json::parse(r->body), "node")["text"], "None");
}

#ifdef QUILTOR_DLT
TEST_F(EditorServerTest, ARadioClickOnQuiltexSetsItsParameterAndThePictureIsTheBanner) {
    const char* bin = std::getenv("VARNEX_BIN");
    std::string error;
    // VARNEX_BIN, when set and not empty, names the directory to load from; otherwise the path
    // built into the test is used. The library has to be loaded before the scene is opened,
    // because the scene names one of its classes.
    quiltor = LoadPlugin(bin && *bin ? std::string(bin) + "/Quiltor.dlt" : std::string(QUILTOR_DLT), error);
    ASSERT_NE(quiltor, nullptr) << error;
    std::ofstream(folder / "quilt.json") << R"({ "varnex": 1, "maps": { "quilt": { "class": "Quiltex" } },
        "render": { "view": "plane" } })";
    auto r = post("/api/open", {{"file", "quilt.json"}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    json s = json::parse(r->body);
    int page = -1, byTile = -1;
    bool banner = false;
    // The search does not stop at the first match, so page and byTile end up as those of the last
    // radio button bound to rnd_by. The banner passes if its base64 text has the length its width
    // and height call for.
    for (const json& p : s["pages"])
        for (const json& c : p["controls"]) {
            // The group's last button: by tile.
            if (c["kind"] == "radio" && c["param"]["name"] == "rnd_by") page = p["index"], byTile = c["id"];
            if (c["kind"] == "picture" && c.contains("bitmap"))
                banner = c["bitmap"]["pixels"].get<std::string>().size() ==
                         (c["bitmap"]["width"].get<size_t>() * c["bitmap"]["height"].get<size_t>() * 4 + 2) / 3 * 4;
        }
    EXPECT_TRUE(banner);
    ASSERT_GE(page, 0);
    // A radio button takes true or false. The number 2 is refused even though it is the very value
    // the parameter holds once this button is chosen.
    EXPECT_EQ(post("/api/control", {{"page", page}, {"id", byTile}, {"value", 2}})->status, 400);
    r = post("/api/control", {{"page", page}, {"id", byTile}, {"value", true}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
    s = json::parse(r->body);
    for (const json& c : s["pages"][page]["controls"]) {
        if (c.contains("param") && c["param"]["name"] == "rnd_by") {
            // Checks the whole group: the clicked button must be on and each other button of the
            // parameter off.
            EXPECT_EQ(c["checked"], c["id"] == byTile) << c;
        }
    }
    ASSERT_EQ(post("/api/save", json::object())->status, 200);
    EXPECT_EQ(json::parse(readFile(folder / "quilt.json"))["maps"]["quilt"]["params"]["rnd_by"], 2);
}
#endif

// Pages long-polling the preview and clients that never finish their request take no thread
// an edit needs: pollers past the waits allowed are answered 503 at once, an edit is answered
// while the others still wait, and a request that does not arrive whole is answered 408.
TEST_F(EditorServerTest, PollersAndSlowClientsLeaveEditsTheirThreads) {
    const json s = state();
    const auto [tilePage, width2] = control(s, "tileWidth2");
    auto edit = [&, page = tilePage, id = width2](double v) {
        httplib::Client c("127.0.0.1", port);
        return c.Post("/api/control", withToken(), json{{"page", page}, {"id", id}, {"value", v}}.dump(), "application/json");
    };

    // Pollers of a generation far ahead wait their whole time; more of them than any thread pool.
    constexpr int kPollers = 24;
    const std::string far = "/api/preview?generation=" +
                            std::to_string(s["preview"]["generation"].get<uint64_t>() + 1000000) + "&pass=0&wait=4000";
    std::atomic<int> refused{0}, waited{0};
    std::vector<std::thread> pollers;
    for (int i = 0; i < kPollers; ++i)
        pollers.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            const auto r = c.Get(far.c_str(), withToken());
            if (r && r->status == 503 && r->get_header_value("Retry-After") == "1") ++refused;
            if (r && r->status == 204) ++waited;
        });
    for (int i = 0; i < 300 && refused < kPollers - kMostPreviewWaits; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(refused.load(), kPollers - kMostPreviewWaits);
    auto r = edit(20);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    EXPECT_EQ(waited.load(), 0) << "the edit was answered only once the pollers had ended";
    for (std::thread& t : pollers) t.join();
    EXPECT_EQ(waited.load(), kMostPreviewWaits);

    // Connections without the token that send half a head and then a byte now and then.
    constexpr int kSlow = 64;
    const std::string part = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) slow.push_back(openPart(port, part));
    ASSERT_EQ(std::count(slow.begin(), slow.end(), -1), 0);
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (int fd : slow) ::send(fd, "s", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    r = edit(21);
    const bool newestWaits = stillOpen(slow.back());
    trickling = false;
    trickle.join();
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    EXPECT_TRUE(newestWaits) << "the edit was answered only once the slow clients had been let go";
    // The newest are answered 408 once their time is up; the oldest were closed for the
    // client's bound on connections waiting.
    EXPECT_NE(readToEnd(slow.back()).find("HTTP/1.1 408"), std::string::npos);
    for (int fd : slow) {
        readToEnd(fd);
        ::close(fd);
    }
    EXPECT_EQ(state()["pages"][tilePage]["controls"].size(), s["pages"][tilePage]["controls"].size());
}

TEST(PreviewPasses, EighthToFullThenSuperSampled) {
    const std::vector<PreviewPass> passes = previewPasses(512, 256, 4);
    ASSERT_EQ(passes.size(), 5u);
    // An eighth of 512 is 64, and the size doubles up to the full 512 by 256. Only the fifth pass,
    // at an unchanged size, uses the 4 samples.
    const int widths[] = {64, 128, 256, 512, 512}, heights[] = {32, 64, 128, 256, 256}, samples[] = {1, 1, 1, 1, 4};
    for (size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].width, widths[i]) << i;
        EXPECT_EQ(passes[i].height, heights[i]) << i;
        EXPECT_EQ(passes[i].samples, samples[i]) << i;
    }
    // An eighth of 4 pixels would round down to 0, so the size is held at 1 or more. With one
    // sample per pixel there is nothing to add after the full-size pass, which leaves four passes
    // instead of five.
    EXPECT_EQ(previewPasses(4, 4, 1).front().width, 1);
    EXPECT_EQ(previewPasses(4, 4, 1).size(), 4u);
}

}  // namespace
}  // namespace varnex
