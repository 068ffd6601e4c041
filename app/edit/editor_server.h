// The editor's HTTP server: the page and its requests on the loopback address only. Every
// request carries the session's random token (the "token" query parameter or the
// X-Varnex-Token header) and names this server as its host; a request from a page of another
// origin is refused. The requests are handed to the user-interface thread, which owns the
// session and its maps; only the preview images are read from the preview directly.
#pragma once

#include <memory>
#include <string>

namespace varnex {

class EditorSession;
class Preview;
class UiThread;

// A token of 128 random bits as 32 hexadecimal digits.
std::string makeToken();

class EditorServer {
public:
    EditorServer(UiThread& ui, EditorSession& session, Preview& preview, std::string token);
    ~EditorServer();
    EditorServer(const EditorServer&) = delete;
    EditorServer& operator=(const EditorServer&) = delete;

    // Binds 127.0.0.1 at port (0: a free port); the port bound, or -1.
    int bind(int port);
    // Answers requests until stop.
    void run();
    // From any thread.
    void stop();
    // The address a user opens, with the token.
    std::string url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnex
