// The editor's HTTP server: the page and its requests on the loopback address only. A poller
// thread gathers each request whole before a handler thread takes it, so a client that sends
// slowly holds no thread, and a request must arrive within a few seconds. Every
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

// Preview requests that may wait for a new pass at once; one more is answered 503 at once
// (the page asks again), so waiting pages never take the threads that edits need.
constexpr int kMostPreviewWaits = 4;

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
    // The bytes a client sent on one connection, handled as the server handles them (every
    // request in them, until one closes the connection), and the bytes it would answer;
    // nothing for a request still incomplete. For the request fuzzer: no socket is involved.
    std::string answer(const std::string& request);
    // The address a user opens, with the token.
    std::string url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnex
