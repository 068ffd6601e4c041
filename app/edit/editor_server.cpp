#include "app/edit/editor_server.h"

#include <algorithm>
#include <random>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/edit/editor_session.h"
#include "app/edit/preview.h"
#include "app/edit/ui_thread.h"
#include "app/edit/web_assets.h"

namespace varnex {

using json = nlohmann::json;

namespace {

constexpr int kLongestWaitMs = 10000;       // a preview request waits at most this for a new pass
constexpr size_t kLargestBody = 1 << 20;    // requests are small JSON objects

// Compares in time independent of where the texts differ, so the token cannot be guessed
// digit by digit from the answer times.
bool sameToken(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void answerError(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(json{{"error", message}}.dump(), "application/json");
}

}  // namespace

std::string makeToken() {
    std::random_device rd;  // the kernel's random source
    static const char digits[] = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = rd();
        for (int k = 0; k < 8; ++k, v >>= 4) t += digits[v & 15];
    }
    return t;
}

struct EditorServer::Impl {
    UiThread& ui;
    EditorSession& session;
    Preview& preview;
    std::string token;
    httplib::Server server;
    int port = -1;

    Impl(UiThread& u, EditorSession& s, Preview& p, std::string t) : ui(u), session(s), preview(p), token(std::move(t)) {}

    bool allowedHost(const std::string& host) const {
        const std::string p = ":" + std::to_string(port);
        return host == "127.0.0.1" + p || host == "localhost" + p;
    }

    // Token, host and origin; answers the refusal itself.
    bool admitted(const httplib::Request& req, httplib::Response& res) const {
        if (!allowedHost(req.get_header_value("Host"))) {
            answerError(res, 403, "the editor answers only requests addressed to 127.0.0.1:" + std::to_string(port));
            return false;
        }
        if (req.has_header("Origin")) {
            const std::string origin = req.get_header_value("Origin");
            if (origin.rfind("http://", 0) != 0 || !allowedHost(origin.substr(7))) {
                answerError(res, 403, "requests from other origins are refused (" + origin + ")");
                return false;
            }
        }
        if (req.get_header_value("Sec-Fetch-Site") == "cross-site") {
            answerError(res, 403, "requests from other sites are refused");
            return false;
        }
        const std::string given = req.has_header("X-Varnex-Token") ? req.get_header_value("X-Varnex-Token")
                                                                   : req.get_param_value("token");
        if (!sameToken(given, token)) {
            answerError(res, 403, given.empty() ? "the request carries no token" : "the request's token is wrong");
            return false;
        }
        return true;
    }

    // Runs a session request on the user-interface thread and answers its state.
    template <class F>
    void onUi(httplib::Response& res, F f) {
        try {
            const json out = ui.call([&] { return f(session); });
            res.set_content(out.dump(), "application/json");
        } catch (const EditError& e) {
            answerError(res, e.status, e.what());
        } catch (const json::exception& e) {
            answerError(res, 400, std::string("the request is not understood: ") + e.what());
        } catch (const std::exception& e) {
            answerError(res, 500, e.what());
        }
    }

    // A POST: the body as a JSON object, then the request.
    template <class F>
    void post(const char* path, F f) {
        server.Post(path, [this, f](const httplib::Request& req, httplib::Response& res) {
            json body;
            try {
                body = req.body.empty() ? json::object() : json::parse(req.body);
            } catch (const json::exception& e) {
                answerError(res, 400, std::string("the request body is not JSON: ") + e.what());
                return;
            }
            if (!body.is_object()) {
                answerError(res, 400, "the request body is a JSON object, not " + body.dump());
                return;
            }
            // Edits of one drag name their gesture, so that they make one undo step.
            std::string gesture;
            if (body.contains("gesture") && body["gesture"].is_string()) gesture = body["gesture"].get<std::string>();
            onUi(res, [&](EditorSession& s) {
                s.setGesture(gesture);
                return f(s, body);
            });
        });
    }

    static int intOf(const json& body, const char* key) {
        if (!body.contains(key) || !body[key].is_number_integer())
            throw EditError(400, std::string("\"") + key + "\" is a whole number" +
                                     (body.contains(key) ? ", not " + body[key].dump() : " and missing"));
        return body[key].get<int>();
    }
    static std::string textOf(const json& body, const char* key, bool optional = false) {
        if (!body.contains(key)) {
            if (optional) return {};
            throw EditError(400, std::string("\"") + key + "\" is missing");
        }
        if (!body[key].is_string()) throw EditError(400, std::string("\"") + key + "\" is a text, not " + body[key].dump());
        return body[key].get<std::string>();
    }
    static bool flagOf(const json& body, const char* key) {
        if (!body.contains(key)) return false;
        if (!body[key].is_boolean()) throw EditError(400, std::string("\"") + key + "\" is true or false, not " + body[key].dump());
        return body[key].get<bool>();
    }
    static const json& valueOf(const json& body, const char* key) {
        if (!body.contains(key)) throw EditError(400, std::string("\"") + key + "\" is missing");
        return body[key];
    }

    void routes() {
        server.set_payload_max_length(kLargestBody);
        // An idle page connection holds a server thread until this runs out; short, so that the
        // editor ends at once when asked.
        server.set_keep_alive_timeout(1);
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Referrer-Policy", "no-referrer");
            return admitted(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                      : httplib::Server::HandlerResponse::Handled;
        });

        server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            const WebAsset* page = findWebAsset("/index.html");
            std::string html(page->body);
            for (size_t at; (at = html.find("{{TOKEN}}")) != std::string::npos;) html.replace(at, 9, token);
            res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
            res.set_content(html, std::string(page->contentType));
        });
        server.Get(R"(/(editor\.js|editor\.css))", [](const httplib::Request& req, httplib::Response& res) {
            const WebAsset* a = findWebAsset(req.path);
            res.set_content(std::string(a->body), std::string(a->contentType));
        });

        server.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
            onUi(res, [](EditorSession& s) { return s.state(); });
        });
        server.Get("/api/files", [this](const httplib::Request&, httplib::Response& res) {
            onUi(res, [](EditorSession& s) { return s.files(); });
        });
        server.Get("/api/preview", [this](const httplib::Request& req, httplib::Response& res) { previewImage(req, res); });

        post("/api/select", [](EditorSession& s, const json& b) { return s.select(textOf(b, "map")); });
        post("/api/control", [](EditorSession& s, const json& b) {
            return s.setControl(intOf(b, "page"), intOf(b, "id"), valueOf(b, "value"));
        });
        post("/api/assign", [](EditorSession& s, const json& b) {
            return s.assign(intOf(b, "page"), intOf(b, "id"), b);
        });
        post("/api/curve", [](EditorSession& s, const json& b) { return s.curve(b); });
        post("/api/rollup", [](EditorSession& s, const json& b) {
            const json& open = valueOf(b, "open");
            if (!open.is_boolean()) throw EditError(400, "\"open\" is true or false, not " + open.dump());
            return s.rollup(intOf(b, "page"), open.get<bool>());
        });
        post("/api/window", [](EditorSession& s, const json& b) {
            return s.windowEvent(intOf(b, "page"), intOf(b, "id"), b);
        });
        post("/api/time", [](EditorSession& s, const json& b) { return s.setTime(intOf(b, "time")); });
        post("/api/animate", [](EditorSession& s, const json& b) {
            const json& on = valueOf(b, "on");
            if (!on.is_boolean()) throw EditError(400, "\"on\" is true or false, not " + on.dump());
            return s.setAnimate(on.get<bool>());
        });
        post("/api/preview", [](EditorSession& s, const json& b) { return s.setPreview(b); });
        post("/api/save", [](EditorSession& s, const json& b) {
            bool overwrite = false;
            if (b.contains("overwrite")) {
                if (!b["overwrite"].is_boolean()) throw EditError(400, "\"overwrite\" is true or false, not " + b["overwrite"].dump());
                overwrite = b["overwrite"].get<bool>();
            }
            return s.save(textOf(b, "file", true), overwrite);
        });
        post("/api/open", [](EditorSession& s, const json& b) { return s.open(textOf(b, "file"), flagOf(b, "discard")); });
        post("/api/new", [](EditorSession& s, const json& b) { return s.newScene(textOf(b, "class"), flagOf(b, "discard")); });
        post("/api/undo", [](EditorSession& s, const json&) { return s.undo(); });
        post("/api/redo", [](EditorSession& s, const json&) { return s.redo(); });
        post("/api/autosave", [](EditorSession& s, const json& b) {
            const json& restore = valueOf(b, "restore");
            if (!restore.is_boolean()) throw EditError(400, "\"restore\" is true or false, not " + restore.dump());
            return s.recover(restore.get<bool>());
        });
        post("/api/arrange", [](EditorSession& s, const json& b) { return s.arrangeImages(b); });
        server.Get("/api/images", [this](const httplib::Request&, httplib::Response& res) {
            onUi(res, [](EditorSession& s) { return s.images(); });
        });
        server.Get("/api/thumbnail", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string file = req.get_param_value("file");
            int size = 64;
            try {
                if (req.has_param("size")) size = std::stoi(req.get_param_value("size"));
            } catch (const std::exception&) {
                answerError(res, 400, "size is a whole number of pixels");
                return;
            }
            onUi(res, [&](EditorSession& s) { return s.thumbnail(file, size); });
        });

        auto unknown = [](const httplib::Request& req, httplib::Response& res) {
            answerError(res, 404, "the editor has nothing at " + req.path);
        };
        server.Get(".*", unknown);
        server.Post(".*", unknown);
        server.Put(".*", unknown);
        server.Delete(".*", unknown);
    }

    // The newest pass after the one the page has, as raw 8-bit RGBA; 204 when none came in
    // the time the page is willing to wait.
    void previewImage(const httplib::Request& req, httplib::Response& res) {
        long long generation = 0, pass = -1, wait = 0;
        try {
            if (req.has_param("generation")) generation = std::stoll(req.get_param_value("generation"));
            if (req.has_param("pass")) pass = std::stoll(req.get_param_value("pass"));
            if (req.has_param("wait")) wait = std::stoll(req.get_param_value("wait"));
        } catch (const std::exception&) {
            answerError(res, 400, "generation, pass and wait are whole numbers");
            return;
        }
        if (generation < 0 || wait < 0) {
            answerError(res, 400, "generation and wait are not negative");
            return;
        }
        const auto image = preview.after(static_cast<uint64_t>(generation), static_cast<int>(std::max(-1LL, std::min(pass, 1000LL))),
                                         std::chrono::milliseconds(std::min<long long>(wait, kLongestWaitMs)));
        if (!image) {
            res.status = 204;
            return;
        }
        res.set_header("X-Preview-Generation", std::to_string(image->generation));
        res.set_header("X-Preview-Pass", std::to_string(image->pass));
        res.set_header("X-Preview-Final", image->final ? "1" : "0");
        res.set_header("X-Preview-Width", std::to_string(image->width));
        res.set_header("X-Preview-Height", std::to_string(image->height));
        res.set_content(std::string(image->rgba.begin(), image->rgba.end()), "application/octet-stream");
    }
};

EditorServer::EditorServer(UiThread& ui, EditorSession& session, Preview& preview, std::string token)
    : impl_(std::make_unique<Impl>(ui, session, preview, std::move(token))) {
    impl_->routes();
}

EditorServer::~EditorServer() = default;

int EditorServer::bind(int port) {
    impl_->port = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1") : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    return impl_->port;
}

void EditorServer::run() { impl_->server.listen_after_bind(); }

void EditorServer::stop() { impl_->server.stop(); }

std::string EditorServer::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

}  // namespace varnex
