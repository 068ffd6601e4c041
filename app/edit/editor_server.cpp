#include "app/edit/editor_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/edit/editor_session.h"
#include "app/edit/preview.h"
#include "app/edit/ui_thread.h"
#include "app/edit/web_assets.h"

namespace varnex {

using json = nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLongestWaitMs = 10000;       // a preview request waits at most this for a new pass
constexpr size_t kLargestBody = 1 << 20;    // requests are small JSON objects
constexpr size_t kLargestHead = 16 << 10;   // the request line and headers; a page's are under 1 KiB
// A connection's next request must arrive whole within this from its opening (or from the
// answer before it): a page sends each request in one go, so only a client that holds the
// connection open on purpose ever waits this long.
constexpr auto kRequestTime = std::chrono::seconds(5);
// An answer must be taken by the client within this.
constexpr auto kAnswerTime = std::chrono::seconds(30);
// Connections of one client address that wait for their request; past it the oldest is
// closed. A browser opens at most six to one server.
constexpr size_t kWaitingPerClient = 32;
// And of all clients (each address of the loopback network is a client of its own).
constexpr size_t kWaitingAll = 256;
// The threads that handle complete requests, and how many of them may wait for a preview
// pass at once: a request past that is answered 503 at once, so the others always have
// threads for edits.
constexpr int kHandlers = 16;
static_assert(kMostPreviewWaits < kHandlers / 2);

// Compares in time independent of where the texts differ, so the token cannot be guessed
// digit by digit from the answer times.
bool sameToken(const std::string& a, const std::string& b) {
    // A length mismatch answers at once, which gives away only the length, and that is the same
    // for every token makeToken returns.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differing bits pile up in diff and are never cleared: "a0" against "a1" gives 0 for the
    // first character and 0x30 ^ 0x31 = 1 for the second, so diff ends as 1. Leaving the loop
    // early would bring back the timing difference.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The text goes through the JSON library because messages quote parts of the request, such as its
// path or origin, whose quotes and backslashes need escaping.
void answerError(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(json{{"error", message}}.dump(), "application/json");
}

// The text of a header line of a raw head, lower-cased name; empty when absent.
std::string headerOf(const std::string& head, const char* lowerName) {
    const size_t n = std::strlen(lowerName);
    for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size(); at = head.find("\r\n", at + 2)) {
        const size_t line = at + 2;
        if (head.size() - line <= n || head[line + n] != ':') continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = std::tolower(static_cast<unsigned char>(head[line + i])) == lowerName[i];
        if (!same) continue;
        const size_t end = head.find("\r\n", line);
        size_t v = line + n + 1, e = end;
        while (v < e && (head[v] == ' ' || head[v] == '\t')) ++v;
        while (e > v && (head[e - 1] == ' ' || head[e - 1] == '\t')) --e;
        return head.substr(v, e - v);
    }
    return {};
}

// The answer to a request refused before it reached the handlers; the connection then closes.
std::string refusal(int status, const std::string& message) {
    const char* reason = status == 408 ? "Request Timeout" : status == 411 ? "Length Required"
                       : status == 413 ? "Payload Too Large" : "Request Header Fields Too Large";
    const std::string body = json{{"error", message}}.dump();
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Written only as far as the socket takes it at once: the client may not be reading.
void refuseRaw(int fd, int status, const std::string& message) {
    const std::string text = refusal(status, message);
    [[maybe_unused]] const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// One client connection: its socket, its address and what it sent that is not handled yet.
struct Connection {
    int fd = -1;
    std::string peer;
    int port = 0;
    std::string in;
    Clock::time_point since;  // opened, or last answered
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
    // Complete: the head and as much body as it announces. Sets why (with its status) when the
    // request can never be handled.
    bool complete(int& status, std::string& why) const {
        const size_t end = in.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (in.size() > kLargestHead) status = 431, why = "the request's headers are longer than 16 KiB";
            return false;
        }
        const std::string head = in.substr(0, end + 2);
        if (!headerOf(head, "transfer-encoding").empty()) {
            status = 411, why = "a request body needs a Content-Length";
            return false;
        }
        const std::string length = headerOf(head, "content-length");
        size_t body = 0;
        if (!length.empty()) {
            char* stop = nullptr;
            const unsigned long long n = std::strtoull(length.c_str(), &stop, 10);
            if (*stop || length[0] == '-' || n > kLargestBody) {
                status = 413, why = "a request body is at most 1 MiB, not " + length;
                return false;
            }
            body = static_cast<size_t>(n);
        }
        return in.size() >= end + 4 + body;
    }
};

// httplib reads and answers one request through this: what the poller gathered first, then
// the socket, each wait bounded by the answer's deadline. With a sink in place of a socket,
// the answer goes there and the request is what was gathered.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(Connection& c, int localPort, std::string* sink = nullptr)
        : c_(c), localPort_(localPort), sink_(sink), deadline_(Clock::now() + kAnswerTime) {}

    bool is_readable() const override { return !c_.in.empty() || (!sink_ && waitFor(POLLIN)); }
    bool is_writable() const override { return waitFor(POLLOUT); }
    ssize_t read(char* ptr, size_t size) override {
        if (!c_.in.empty()) {
            const size_t n = std::min(size, c_.in.size() - taken_);
            std::memcpy(ptr, c_.in.data() + taken_, n);
            taken_ += n;
            if (taken_ == c_.in.size()) c_.in.clear(), taken_ = 0;
            return static_cast<ssize_t>(n);
        }
        if (sink_) return 0;
        if (!waitFor(POLLIN)) return -1;
        return ::recv(c_.fd, ptr, size, 0);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (sink_) {
            sink_->append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        if (!waitFor(POLLOUT)) return -1;
        return ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.peer;
        port = c_.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = localPort_;
    }
    socket_t socket() const override { return c_.fd; }
    // What the request left unread (a request sent right behind it) stays for the next one.
    void keepRest() {
        c_.in.erase(0, taken_);
        taken_ = 0;
    }

private:
    bool waitFor(short events) const {
        if (sink_) return true;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{c_.fd, events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
            if (r > 0) return (p.revents & (events | POLLHUP)) != 0 && !(p.revents & (POLLERR | POLLNVAL));
            if (r < 0 && errno != EINTR) return false;
        }
    }

    Connection& c_;
    int localPort_;
    std::string* sink_;
    size_t taken_ = 0;
    Clock::time_point deadline_;
};

// The routes of httplib over connections this server reads itself.
class Routes final : public httplib::Server {
public:
    bool handle(httplib::Stream& s, bool& closed) { return process_request(s, false, closed, nullptr); }
};

}  // namespace

// Four 32-bit draws of eight hex digits each make 32 digits, 128 bits. The digits contain nothing
// that needs escaping, so the token can go unchanged into an address and into the page's HTML.
std::string makeToken() {
    std::random_device rd;  // the kernel's random source
    static const char digits[] = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = rd();
        // Takes the lowest four bits first, so 0x1234abcd is written as "dcba4321"; the order does
        // not matter for a random value.
        for (int k = 0; k < 8; ++k, v >>= 4) t += digits[v & 15];
    }
    return t;
}

struct EditorServer::Impl {
    UiThread& ui;
    EditorSession& session;
    Preview& preview;
    std::string token;
    Routes server;
    int port = -1;
    int listener = -1;
    int wake[2] = {-1, -1};  // a byte on wake[1] rouses the poller

    std::mutex mutex;
    std::condition_variable ready;                        // the handlers: a complete request or the end
    std::deque<std::unique_ptr<Connection>> complete;     // for the handlers
    std::vector<std::unique_ptr<Connection>> returned;    // kept open after their answer, for the poller
    bool stopping = false;
    std::atomic<int> previewWaits{0};

    Impl(UiThread& u, EditorSession& s, Preview& p, std::string t) : ui(u), session(s), preview(p), token(std::move(t)) {
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
    ~Impl() {
        if (listener >= 0) ::close(listener);
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
    }

    void rouse() {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &b, 1);
    }

    int bind(int wanted) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0) return -1;
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(wanted));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 128) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(listener);
            listener = -1;
            return -1;
        }
        return port = ntohs(a.sin_port);
    }

    // The handlers' loop: one complete request at a time, answered through the routes; a
    // connection kept open goes back to the poller for its next request.
    void handleRequests() {
        for (;;) {
            std::unique_ptr<Connection> c;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return stopping || !complete.empty(); });
                if (stopping) return;
                c = std::move(complete.front());
                complete.pop_front();
            }
            ConnectionStream stream(*c, port);
            bool closed = false;
            const bool answered = server.handle(stream, closed);
            stream.keepRest();
            if (!answered || closed) continue;
            c->since = Clock::now();
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) continue;
            returned.push_back(std::move(c));
            rouse();
        }
    }

    // Hands a connection whose request is whole to the handlers; true when it was.
    bool dispatchIfComplete(std::unique_ptr<Connection>& c) {
        int status = 0;
        std::string why;
        if (!c->complete(status, why)) {
            if (status) {
                refuseRaw(c->fd, status, why);
                c.reset();
            }
            return status != 0;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            complete.push_back(std::move(c));
        }
        ready.notify_one();
        return true;
    }

    // The poller: accepts connections and gathers their requests without a thread each, so a
    // client that sends slowly (or not at all) holds no handler; a request whole within its
    // time goes to the handlers, one that is not is answered 408 and closed.
    void poll() {
        std::vector<std::unique_ptr<Connection>> waiting;
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
                for (auto& c : returned) waiting.push_back(std::move(c));
                returned.clear();
            }
            const Clock::time_point now = Clock::now();
            auto next = now + std::chrono::seconds(1);
            for (auto& c : waiting) {
                if (!c) continue;
                if (dispatchIfComplete(c)) continue;
                if (now - c->since >= kRequestTime) {
                    if (!c->in.empty()) refuseRaw(c->fd, 408, "the request did not arrive whole within 5 s");
                    c.reset();
                    continue;
                }
                next = std::min(next, c->since + kRequestTime);
            }
            waiting.erase(std::remove(waiting.begin(), waiting.end(), nullptr), waiting.end());

            fds.assign({pollfd{listener, POLLIN, 0}, pollfd{wake[0], POLLIN, 0}});
            for (auto& c : waiting) fds.push_back(pollfd{c->fd, POLLIN, 0});
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
            if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(ms, 1))) < 0 && errno != EINTR) break;

            if (fds[1].revents & POLLIN) {
                char drain[64];
                while (::read(wake[0], drain, sizeof drain) > 0) {}
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                Connection& c = *waiting[i - 2];
                char buf[4096];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) c.in.append(buf, static_cast<size_t>(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR)) waiting[i - 2].reset();
            }
            waiting.erase(std::remove(waiting.begin(), waiting.end(), nullptr), waiting.end());
            if (fds[0].revents & POLLIN) accept(waiting);
        }
        for (auto& c : waiting) c.reset();
    }

    void accept(std::vector<std::unique_ptr<Connection>>& waiting) {
        for (;;) {
            sockaddr_in a{};
            socklen_t len = sizeof a;
            const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
            c->peer = text;
            c->port = ntohs(a.sin_port);
            c->since = Clock::now();
            // A client with many connections waiting loses its oldest, and so do all of them.
            const auto oldest = [&](bool sameClient) {
                auto found = waiting.end();
                for (auto w = waiting.begin(); w != waiting.end(); ++w)
                    if ((!sameClient || (*w)->peer == c->peer) && (found == waiting.end() || (*w)->since < (*found)->since))
                        found = w;
                return found;
            };
            const size_t mine = std::count_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w->peer == c->peer; });
            if (mine >= kWaitingPerClient) waiting.erase(oldest(true));
            if (waiting.size() >= kWaitingAll) waiting.erase(oldest(false));
            waiting.push_back(std::move(c));
        }
    }

    void run() {
        if (listener < 0) return;
        std::vector<std::thread> handlers;
        for (int i = 0; i < kHandlers; ++i) handlers.emplace_back([this] { handleRequests(); });
        poll();
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            complete.clear();
            returned.clear();
        }
        ready.notify_all();
        for (std::thread& t : handlers) t.join();
    }

    std::string answer(const std::string& bytes) {
        Connection c;
        c.in = bytes;
        std::string out;
        for (;;) {
            int status = 0;
            std::string why;
            // An incomplete request would wait for the rest of it, then be answered 408.
            if (!c.complete(status, why)) return status ? out + refusal(status, why) : out;
            const size_t before = c.in.size();
            ConnectionStream stream(c, port, &out);
            bool closed = false;
            const bool answered = server.handle(stream, closed);
            stream.keepRest();
            if (!answered || closed || c.in.size() >= before) return out;
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        ready.notify_all();
        rouse();
    }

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
        // The header wins whenever it is present, even if empty. The query parameter serves
        // requests that cannot set a header, such as opening the address from url().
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
        // The handlers go from specific to general: json::exception derives from std::exception,
        // so the general one placed earlier would turn a malformed request's 400 into a 500. They
        // count on call passing an exception from the interface thread back to this one.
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
        // What the answers tell a client of how long an idle connection stays open.
        server.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kRequestTime).count());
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
        // A wait takes a handler; the handlers past the waits allowed stay free for edits.
        struct WaitSlot {
            std::atomic<int>& n;
            bool held;
            explicit WaitSlot(std::atomic<int>& count, bool wanted) : n(count), held(wanted) {
                if (held && ++n > kMostPreviewWaits) --n, held = false, refused = true;
            }
            ~WaitSlot() {
                if (held) --n;
            }
            bool refused = false;
        } slot(previewWaits, wait > 0);
        if (slot.refused) {
            res.set_header("Retry-After", "1");
            answerError(res, 503, std::to_string(kMostPreviewWaits) + " preview requests wait already; ask again in a second");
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

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
EditorServer::~EditorServer() = default;

int EditorServer::bind(int port) { return impl_->bind(port); }

void EditorServer::run() { impl_->run(); }

void EditorServer::stop() { impl_->stop(); }

std::string EditorServer::answer(const std::string& request) { return impl_->answer(request); }

// Meaningful only after a successful bind, since the port is part of the address.
std::string EditorServer::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

}  // namespace varnex
