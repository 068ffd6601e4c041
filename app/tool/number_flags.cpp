#include "app/tool/number_flags.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "app/scene/located_json.h"

namespace varnex {

namespace {

enum class NumberKind { None, Whole, Unsigned, Real };

// CLI11 names an option's value type by the variable it stores into; the validators'
// descriptions follow after a colon.
NumberKind kindOf(const CLI::Option& o) {
    const std::string t = o.get_type_name();
    auto is = [&](const char* name) {
        const size_t n = std::char_traits<char>::length(name);
        return t.compare(0, n, name) == 0 && (t.size() == n || t[n] == ':' || t[n] == ' ');
    };
    if (is("UINT")) return NumberKind::Unsigned;
    if (is("INT")) return NumberKind::Whole;
    if (is("FLOAT")) return NumberKind::Real;
    return NumberKind::None;
}

std::string shown(const std::string& text) { return quotedText(text); }

// Leaves text as the plain decimal CLI11 then converts (so "010" is ten, not octal eight), or
// answers what is wrong.
std::string checkWhole(std::string& text, bool isUnsigned) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* digits = begin;
    if (digits != end && (*digits == '+' || *digits == '-')) ++digits;
    if (digits == end) return shown(text) + " is not a whole number";
    for (const char* c = digits; c != end; ++c)
        if (*c < '0' || *c > '9') return shown(text) + " is not a whole number";
    if (isUnsigned && *begin == '-') return shown(text) + " is not a whole number of at least 0";
    if (isUnsigned) {
        uint64_t v = 0;
        if (std::from_chars(digits, end, v).ec != std::errc()) return shown(text) + " is more than 18446744073709551615";
        text = std::to_string(v);
    } else {
        int64_t v = 0;
        const std::string plain = (*begin == '-' ? "-" : "") + std::string(digits, end);
        if (std::from_chars(plain.data(), plain.data() + plain.size(), v).ec != std::errc())
            return shown(text) + " is outside -9223372036854775808 to 9223372036854775807";
        text = std::to_string(v);
    }
    return {};
}

// The value of a real number's text, or what is wrong with it.
std::string readReal(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return shown(text) + " is not a number";
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return shown(text) + " is not a number";
    if (std::isnan(value)) return shown(text) + " is not a number";
    if (std::isinf(value)) return shown(text) + (errno == ERANGE ? " is too large for a number" : " is not a finite number");
    return {};
}

}  // namespace

// The checks go first (a transform), so that a range check after them sees the number they
// leave and the message is theirs.
void guardNumberFlags(CLI::App& app) {
    for (CLI::Option* o : app.get_options()) {
        switch (kindOf(*o)) {
            case NumberKind::Whole:
                o->transform(CLI::Validator([](std::string& s) { return checkWhole(s, false); }, "", "whole number"));
                break;
            case NumberKind::Unsigned:
                o->transform(CLI::Validator([](std::string& s) { return checkWhole(s, true); }, "", "whole number"));
                break;
            case NumberKind::Real:
                o->transform(CLI::Validator(
                    [](std::string& s) {
                        double v = 0;
                        return readReal(s, v);
                    },
                    "", "finite number"));
                break;
            case NumberKind::None: break;
        }
    }
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) guardNumberFlags(*sub);
}

CLI::Validator memoryMiB() {
    // A size_t counts bytes up to 2^64 - 1: the MiB below 2^44.
    constexpr double largest = 17592186044415.0;
    return CLI::Validator(
        [](std::string& s) -> std::string {
            double v = 0;
            if (std::string why = readReal(s, v); !why.empty()) return why;
            if (!(v > 0)) return shown(s) + " is not a positive number of MiB";
            if (v > largest) return shown(s) + " MiB is more than a 64-bit machine addresses (at most 17592186044415)";
            return {};
        },
        "MIB", "memory");
}

CLI::Validator positiveCount() {
    return CLI::Validator(
        [](std::string& s) -> std::string {
            if (std::string why = checkWhole(s, true); !why.empty()) return why;
            if (s == "0") return "0 is not a positive number";
            return {};
        },
        "", "positive count");
}

}  // namespace varnex
