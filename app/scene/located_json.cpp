#include "app/scene/located_json.h"

#include <cctype>
#include <iterator>
#include <regex>
#include <vector>

namespace varnex {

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

}  // namespace

SceneError::SceneError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message) {}

SceneError::SceneError(const std::string& file, int line, int column, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message) {}

// Builds the document through nlohmann's own DOM builder and notes, for every value and
// key, the line of the last non-blank character the lexer had read when it reported it
// (a number is reported one character late, which is never a line break by this rule).
class LocatingSax {
public:
    using json = nlohmann::ordered_json;

    LocatingSax(LocatedJson& doc, const std::string& text, const size_t* consumed)
        : doc_(doc), dom_(doc.root_, false), text_(text), consumed_(consumed) {
        lineStart_.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') lineStart_.push_back(i + 1);
    }

    bool null() { note(); return dom_.null(); }
    bool boolean(bool v) { note(); return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { note(); return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { note(); return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { note(); return dom_.number_float(v, s); }
    bool string(json::string_t& v) { note(); return dom_.string(v); }
    bool binary(json::binary_t& v) { note(); return dom_.binary(v); }
    bool start_object(std::size_t n) {
        stack_.push_back(Frame{note(), false, 0, {}});
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) {
        Frame& top = stack_.back();
        const std::string p = LocatedJson::child(top.pointer, k);
        const int l = currentLine();
        if (doc_.keyLines_.count(p)) {
            duplicate_ = SceneError(doc_.file_, l, "the key \"" + k + "\" is given twice in one object");
            hasDuplicate_ = true;
            return false;
        }
        doc_.keyLines_[p] = l;
        top.key = k;
        return dom_.key(k);
    }
    bool end_object() {
        stack_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        stack_.push_back(Frame{note(), true, 0, {}});
        return dom_.start_array(n);
    }
    bool end_array() {
        stack_.pop_back();
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex) {
        std::string what = ex.what();
        static const std::regex where(R"(at line (\d+), column (\d+): (.*))");
        std::smatch m;
        int line = 1, column = 0;
        if (std::regex_search(what, m, where)) {
            line = std::stoi(m[1]);
            column = std::stoi(m[2]);
            what = m[3];
        }
        syntax_ = SceneError(doc_.file_, line, column, "not valid JSON: " + what);
        hasSyntax_ = true;
        return false;
    }

    bool failed() const { return hasDuplicate_ || hasSyntax_; }
    [[noreturn]] void rethrow() const {
        if (hasDuplicate_) throw duplicate_;
        throw syntax_;
    }

private:
    struct Frame {
        std::string pointer;
        bool array;
        size_t next;
        std::string key;
    };

    int currentLine() const {
        size_t end = std::min(*consumed_, text_.size());
        while (end > 0 && std::isspace(static_cast<unsigned char>(text_[end - 1]))) --end;
        const size_t at = end > 0 ? end - 1 : 0;
        const auto it = std::upper_bound(lineStart_.begin(), lineStart_.end(), at);
        return static_cast<int>(it - lineStart_.begin());
    }

    // Notes the line of the value being reported; returns its pointer.
    std::string note() {
        std::string p;
        if (!stack_.empty()) {
            Frame& top = stack_.back();
            p = top.array ? LocatedJson::child(top.pointer, top.next++) : LocatedJson::child(top.pointer, top.key);
        }
        doc_.valueLines_[p] = currentLine();
        return p;
    }

    LocatedJson& doc_;
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    const std::string& text_;
    const size_t* consumed_;
    std::vector<size_t> lineStart_;
    std::vector<Frame> stack_;
    SceneError duplicate_{"", 0, ""};
    SceneError syntax_{"", 0, ""};
    bool hasDuplicate_ = false;
    bool hasSyntax_ = false;
};

LocatedJson::LocatedJson(const std::string& text, const std::string& fileName) : file_(fileName) {
    size_t consumed = 0;
    LocatingSax sax(*this, text, &consumed);
    const CountingIterator first(text.data(), &consumed), last(text.data() + text.size(), nullptr);
    const bool ok = nlohmann::ordered_json::sax_parse(first, last, &sax);
    if (sax.failed()) sax.rethrow();
    if (!ok) throw SceneError(file_, 1, "not valid JSON");
}

int LocatedJson::line(const std::string& pointer, bool key) const {
    const auto& lines = key ? keyLines_ : valueLines_;
    const auto it = lines.find(pointer);
    if (it != lines.end()) return it->second;
    if (key) return line(pointer, false);
    // A value the reader supplies itself: the line of the nearest enclosing value.
    const size_t slash = pointer.rfind('/');
    return slash == std::string::npos ? 1 : line(pointer.substr(0, slash), false);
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
