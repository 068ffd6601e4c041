// JSON text parsed together with the line of every value and every object key, so that the
// scene reader can name the line of what it rejects.
#pragma once

#include <stdexcept>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace varnex {

// An error in a scene file; the message starts with "file:line: ".
class SceneError : public std::runtime_error {
public:
    explicit SceneError(const std::string& message) : std::runtime_error(message) {}
    SceneError(const std::string& file, int line, const std::string& message);
    SceneError(const std::string& file, int line, int column, const std::string& message);
};

class LocatedJson {
public:
    // Parses text; a syntax error or a key given twice in one object throws SceneError.
    LocatedJson(const std::string& text, const std::string& fileName);

    // Objects keep the order of the file.
    const nlohmann::ordered_json& root() const { return root_; }
    const std::string& fileName() const { return file_; }
    // Line of the value at a JSON pointer ("/maps/wall/params/size"); the line of its key
    // when asked with key = true. 0 when unknown.
    int line(const std::string& pointer, bool key = false) const;
    // The pointer of a member or element below a pointer.
    static std::string child(const std::string& pointer, const std::string& key);
    static std::string child(const std::string& pointer, size_t index);

    [[noreturn]] void fail(const std::string& pointer, const std::string& message, bool key = false) const;

private:
    friend class LocatingSax;
    nlohmann::ordered_json root_;
    std::string file_;
    std::unordered_map<std::string, int> valueLines_;
    std::unordered_map<std::string, int> keyLines_;
};

}  // namespace varnex
