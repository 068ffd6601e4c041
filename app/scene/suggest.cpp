#include "app/scene/suggest.h"

#include <algorithm>
#include <cctype>

#include "app/scene/located_json.h"

namespace varnex {

namespace {

std::string lower(const std::string& s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

int editDistance(const std::string& a0, const std::string& b0) {
    const std::string a = lower(a0), b = lower(b0);
    const size_t n = a.size(), m = b.size();
    // Three rows of the Damerau-Levenshtein table (optimal string alignment).
    std::vector<int> prev2(m + 1), prev(m + 1), row(m + 1);
    // Row 0: building the first j letters of b from nothing takes j insertions.
    for (size_t j = 0; j <= m; ++j) prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
            // Swapped neighbours cost one edit: "szie" against "size" gives 1, where two
            // substitutions would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], prev2[j - 2] + 1);
        }
        // After both swaps prev holds the row just filled and prev2 the one before it; row gets
        // the oldest, which the next pass overwrites.
        prev2.swap(prev);
        prev.swap(row);
    }
    return prev[m];
}

std::vector<std::string> nearestNames(const std::string& name, const std::vector<std::string>& known) {
    // A name of 9 letters allows 3 edits, one of 5 letters the minimum of 2.
    const int limit = std::max(2, static_cast<int>(name.size()) / 3);
    const std::string key = lower(name);
    std::vector<std::pair<int, std::string>> near;
    for (const std::string& k : known) {
        if (k == name) continue;
        int d = editDistance(name, k);
        // A name that holds the typed one ("size" in "xyz_size_x") is near too.
        if (d > limit && key.size() >= 3 && lower(k).find(key) != std::string::npos) d = limit;
        if (d <= limit && std::none_of(near.begin(), near.end(), [&](const auto& e) { return e.second == k; }))
            near.emplace_back(d, k);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    // Names much farther than the nearest are noise beside it.
    std::vector<std::string> out;
    // Distances 1, 2 and 3 keep the first two names; equal distances stay in the order of known.
    for (size_t i = 0; i < near.size() && i < 3 && near[i].first <= near[0].first + 1; ++i) out.push_back(near[i].second);
    return out;
}

std::string didYouMean(const std::string& name, const std::vector<std::string>& known) {
    const std::vector<std::string> near = nearestNames(name, known);
    if (near.empty()) return "";
    std::string text = " (did you mean";
    for (size_t i = 0; i < near.size(); ++i) text += std::string(i ? " or " : " ") + quotedText(near[i]);
    return text + "?)";
}

}  // namespace varnex
