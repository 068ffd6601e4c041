// JSON text parsed together with the line of every value and every object key, so that the
// scene reader can name the line of what it rejects.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnex {

// An error in a scene file; the message starts with "file:line: ".
class SceneError : public std::runtime_error {
public:
    explicit SceneError(const std::string& message) : std::runtime_error(message) {}
    SceneError(const std::string& file, int line, const std::string& message);
    SceneError(const std::string& file, int line, int column, const std::string& message);

    // The file and line the message starts with; empty and 0 for a message without them.
    const std::string& file() const { return file_; }
    int line() const { return line_; }

private:
    std::string file_;
    int line_ = 0;
};

// Text from a file made safe for a terminal: control characters (C0, DEL and C1) written
// as JSON escapes, so that a name can never move the cursor or clear the screen.
std::string printable(std::string_view s);
// A name in a message: printable, in double quotes.
std::string quotedText(std::string_view s);
// A value in a message: its JSON text when it is at most limit characters, else empty;
// never more than limit characters are built, whatever the size of the value.
std::string shortJson(const nlohmann::ordered_json& v, size_t limit = 40);

class LocatedJson {
public:
    // Arrays and objects nest at most this deep; a scene needs under a dozen levels, and the
    // bound keeps every walk of the document (reading, messages, freeing) shallow.
    static constexpr int MAX_NESTING = 64;

    // Parses text; a syntax error, a nesting past MAX_NESTING or a key given twice in one
    // object throws SceneError with the line and column.
    LocatedJson(const std::string& text, const std::string& fileName);

    // Objects keep the order of the file.
    const nlohmann::ordered_json& root() const { return root_; }
    const std::string& fileName() const { return file_; }
    // Line of the value at a JSON pointer ("/maps/wall/params/size"); the line of its key
    // when asked with key = true. A pointer below what the file holds answers the line of
    // the nearest enclosing value.
    int line(const std::string& pointer, bool key = false) const;
    // The pointer of a member or element below a pointer.
    static std::string child(const std::string& pointer, const std::string& key);
    static std::string child(const std::string& pointer, size_t index);

    [[noreturn]] void fail(const std::string& pointer, const std::string& message, bool key = false) const;

private:
    friend class LocatingSax;
    struct Lines {
        int value = 0;
        int key = 0;  // 0 for an array element or the root
    };
    nlohmann::ordered_json root_;
    std::string file_;
    // The lines of the values in the order the parser met them (a value before its members),
    // then each value's index by its address in the finished document: a few words per value
    // whatever its depth.
    std::vector<Lines> lines_;
    std::unordered_map<const nlohmann::ordered_json*, uint32_t> index_;
};

}  // namespace varnex
