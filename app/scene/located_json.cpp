#include "app/scene/located_json.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <unordered_set>

namespace varnex {

using ojson = nlohmann::ordered_json;

namespace {

std::string escapePointerToken(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

std::string unescapePointerToken(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '~' && i + 1 < s.size() && (s[i + 1] == '0' || s[i + 1] == '1')) {
            out += s[i + 1] == '0' ? '~' : '/';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A character iterator that counts what the JSON lexer has consumed.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, size_t* consumed) : p_(p), consumed_(consumed) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        if (consumed_) ++*consumed_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    size_t* consumed_;
};

// The JSON library's message without its own "[json.exception...] parse error at line L,
// column C: " (its place counts differently from ours) and with at most a short excerpt of
// the token it quotes: the token can be as long as the file. Plain string searches only,
// which take time linear in the message and no stack.
std::string syntaxMessage(const std::string& what, std::string token) {
    std::string text = what;
    if (text.rfind("[json.exception.", 0) == 0) {
        const size_t close = text.find("] ");
        if (close != std::string::npos) text.erase(0, close + 2);
    }
    if (text.rfind("parse error", 0) == 0) {
        const size_t column = text.find("column ");
        const size_t colon = text.find(": ", column == std::string::npos ? 0 : column);
        if (colon != std::string::npos) text.erase(0, colon + 2);
        else text.erase(0, text.find(": ") == std::string::npos ? 0 : text.find(": ") + 2);
    }
    // The token the library read begins with the blanks before it, written as <U+000A>.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* blank : {"<U+000A>", "<U+000D>", "<U+0009>", " "}) {
            if (token.rfind(blank, 0) == 0) {
                token.erase(0, std::char_traits<char>::length(blank));
                stripped = true;
            }
        }
    }
    constexpr size_t EXCERPT = 32;
    if (token.size() > EXCERPT) token = token.substr(0, EXCERPT) + "...";
    const size_t lastRead = text.find("; last read: '");
    if (lastRead != std::string::npos) return text.substr(0, lastRead) + "; last read: '" + printable(token) + "'";
    const size_t quote = text.find('\'');
    if (quote != std::string::npos) return text.substr(0, quote) + "'" + printable(token) + "'";
    return printable(text);
}

bool appendShort(const ojson& v, size_t limit, std::string& out) {
    if (out.size() > limit) return false;
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s.size() > limit) return false;
        out += quotedText(s);
    } else if (v.is_object() || v.is_array()) {
        out += v.is_object() ? '{' : '[';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ',';
            first = false;
            if (v.is_object()) {
                if (it.key().size() > limit) return false;
                out += quotedText(it.key()) + ":";
            }
            if (!appendShort(*it, limit, out)) return false;
        }
        out += v.is_object() ? '}' : ']';
    } else {
        out += v.dump();
    }
    return out.size() <= limit;
}

}  // namespace

std::string printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        unsigned code = c;
        // C1 controls (U+0080 to U+009F, UTF-8 C2 80 to C2 9F) act like ESC sequences on
        // many terminals.
        const bool c1 = c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(s[i + 1]) <= 0x9F;
        if (c1) code = static_cast<unsigned char>(s[++i]);
        if (code >= 0x20 && code != 0x7F && !c1) {
            out += s[i];
            continue;
        }
        switch (code) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", code);
                out += buf;
            }
        }
    }
    return out;
}

std::string quotedText(std::string_view s) { return "\"" + printable(s) + "\""; }

std::string shortJson(const ojson& v, size_t limit) {
    std::string out;
    return appendShort(v, limit, out) ? out : std::string();
}

SceneError::SceneError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(printable(file) + ":" + std::to_string(line) + ": " + message), file_(file), line_(line) {}

SceneError::SceneError(const std::string& file, int line, int column, const std::string& message)
    : std::runtime_error(printable(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message),
      file_(file),
      line_(line) {}

// Builds the document itself and notes, for every value and key, the line of the last
// non-blank character the lexer had read when it reported it (a number is reported one
// character late, which is never a line break by this rule). Members are appended without
// the search the library's own builder does for each key (an ordered object finds a key
// by a walk over all its members): duplicates are found through a set per open object.
class LocatingSax {
public:
    using json = ojson;

    LocatingSax(LocatedJson& doc, const std::string& text, const size_t* consumed)
        : doc_(doc), text_(text), consumed_(consumed) {
        lineStart_.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') lineStart_.push_back(i + 1);
    }

    bool null() { return value(json(nullptr)) != nullptr; }
    bool boolean(bool v) { return value(json(v)) != nullptr; }
    bool number_integer(json::number_integer_t v) { return value(json(v)) != nullptr; }
    bool number_unsigned(json::number_unsigned_t v) { return value(json(v)) != nullptr; }
    bool number_float(json::number_float_t v, const json::string_t&) { return value(json(v)) != nullptr; }
    bool string(json::string_t& v) { return value(json(std::move(v))) != nullptr; }
    bool binary(json::binary_t& v) { return value(json::binary(std::move(v))) != nullptr; }
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool key(json::string_t& k) {
        Frame& top = stack_.back();
        const int l = currentLine();
        if (!top.keys.insert(k).second) {
            error_ = SceneError(doc_.file_, l, "the key " + quotedText(k) + " is given twice in one object");
            failed_ = true;
            return false;
        }
        keyLine_ = l;
        json::object_t& members = top.container->get_ref<json::object_t&>();
        members.emplace_back(k, nullptr);
        member_ = &members.back().second;
        return true;
    }
    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex) {
        // position counts the characters read, the failing one included.
        // An overflowing number is reported just after it; its place is where it starts.
        const size_t back = ex.id == 406 ? lastToken.size() : 1;
        const size_t at = std::min(position - std::min(position, back), text_.size());
        const auto it = std::upper_bound(lineStart_.begin(), lineStart_.end(), at);
        const int line = static_cast<int>(it - lineStart_.begin());
        const int column = static_cast<int>(at - lineStart_[line - 1]) + 1;
        error_ = SceneError(doc_.file_, line, column, "not valid JSON: " + syntaxMessage(ex.what(), lastToken));
        failed_ = true;
        return false;
    }

    bool failed() const { return failed_; }
    [[noreturn]] void rethrow() const { throw error_; }

private:
    struct Frame {
        json* container;
        std::unordered_set<std::string> keys;  // of an object
    };

    int currentLine() const {
        size_t end = std::min(*consumed_, text_.size());
        while (end > 0 && std::isspace(static_cast<unsigned char>(text_[end - 1]))) --end;
        const size_t at = end > 0 ? end - 1 : 0;
        const auto it = std::upper_bound(lineStart_.begin(), lineStart_.end(), at);
        return static_cast<int>(it - lineStart_.begin());
    }

    // Stores a value where the parser is and notes its lines; the stored value.
    json* value(json&& v) {
        const bool member = !stack_.empty() && stack_.back().container->is_object();
        doc_.lines_.push_back(LocatedJson::Lines{currentLine(), member ? keyLine_ : 0});
        if (stack_.empty()) {
            doc_.root_ = std::move(v);
            return &doc_.root_;
        }
        if (member) {
            *member_ = std::move(v);
            return member_;
        }
        json::array_t& elements = stack_.back().container->get_ref<json::array_t&>();
        elements.push_back(std::move(v));
        return &elements.back();
    }

    bool open(json::value_t type) {
        if (stack_.size() >= static_cast<size_t>(LocatedJson::MAX_NESTING)) {
            error_ = SceneError(doc_.file_, currentLine(), "lists and objects nest deeper than " +
                                                               std::to_string(LocatedJson::MAX_NESTING) + " levels");
            failed_ = true;
            return false;
        }
        json* v = value(json(type));
        stack_.push_back(Frame{v, {}});
        return true;
    }

    LocatedJson& doc_;
    const std::string& text_;
    const size_t* consumed_;
    std::vector<size_t> lineStart_;
    std::vector<Frame> stack_;
    json* member_ = nullptr;  // the value of the last key of the innermost object
    int keyLine_ = 0;
    SceneError error_{""};
    bool failed_ = false;
};

LocatedJson::LocatedJson(const std::string& text, const std::string& fileName) : file_(fileName) {
    size_t consumed = 0;
    LocatingSax sax(*this, text, &consumed);
    const CountingIterator first(text.data(), &consumed), last(text.data() + text.size(), nullptr);
    const bool ok = ojson::sax_parse(first, last, &sax);
    if (sax.failed()) sax.rethrow();
    if (!ok) throw SceneError(file_, 1, "not valid JSON");
    // The values in the parser's order (a value, then its members in file order), walked
    // without recursion.
    index_.reserve(lines_.size());
    std::vector<const ojson*> todo{&root_};
    while (!todo.empty()) {
        const ojson* v = todo.back();
        todo.pop_back();
        index_.emplace(v, static_cast<uint32_t>(index_.size()));
        if (v->is_structured())
            for (auto it = v->rbegin(); it != v->rend(); ++it) todo.push_back(&*it);
    }
}

int LocatedJson::line(const std::string& pointer, bool key) const {
    const ojson* v = &root_;
    bool whole = true;  // the pointer names a value of the file
    for (size_t at = 0; at < pointer.size() && whole;) {
        const size_t next = std::min(pointer.find('/', at + 1), pointer.size());
        const std::string token = unescapePointerToken(std::string_view(pointer).substr(at + 1, next - at - 1));
        at = next;
        const ojson* inner = nullptr;
        if (v->is_object()) {
            const auto it = v->find(token);
            if (it != v->end()) inner = &*it;
        } else if (v->is_array() && !token.empty() && token.size() < 10 &&
                   std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const size_t i = std::stoul(token);
            if (i < v->size()) inner = &(*v)[i];
        }
        if (inner) v = inner;
        else whole = false;
    }
    const auto it = index_.find(v);
    if (it == index_.end() || it->second >= lines_.size()) return 1;
    const Lines& l = lines_[it->second];
    return whole && key && l.key > 0 ? l.key : l.value;
}

std::string LocatedJson::child(const std::string& pointer, const std::string& key) {
    return pointer + "/" + escapePointerToken(key);
}

std::string LocatedJson::child(const std::string& pointer, size_t index) {
    return pointer + "/" + std::to_string(index);
}

void LocatedJson::fail(const std::string& pointer, const std::string& message, bool key) const {
    throw SceneError(file_, line(pointer, key), message);
}

}  // namespace varnex
