#include "common/suggest.h"

#include <algorithm>
#include <numeric>

#include "common/text.h"

namespace velko {

namespace {

// The longest word compared letter by letter with the names.
constexpr size_t LONGEST_SLIP = 256;

struct Near {
    bool held; // the name holds the word whole, in any case
    size_t distance;
    size_t index;
};

// Every name of `known` with its distance from `word`, nearest first: those
// that hold the word before the others.
std::vector<Near> by_distance(std::string_view word, const std::vector<std::string>& known)
{
    const std::string lower = lower_case(word);
    std::vector<Near> all;
    for (size_t i = 0; i < known.size(); ++i) {
        const bool held = word.size() >= 3 && word.size() <= known[i].size() &&
                          lower_case(known[i]).find(lower) != std::string::npos;
        // A word far longer than any name is no slip: the names keep their
        // order, and a word of a megabyte costs nothing.
        all.push_back({held, word.size() > LONGEST_SLIP ? 0 : edit_distance(word, known[i]), i});
    }
    std::stable_sort(all.begin(), all.end(), [](const Near& a, const Near& b) {
        return a.held != b.held ? a.held : a.distance < b.distance;
    });
    return all;
}

std::string either(const std::vector<std::string>& names, std::string_view mark)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text.append(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ").append(quoted_word(names[i], mark));
    }
    return text;
}

} // namespace

size_t edit_distance(std::string_view a, std::string_view b)
{
    const std::string x = lower_case(a), y = lower_case(b);
    // Three rows of the table: two back (for a swap), the last and this one.
    std::vector<size_t> before(y.size() + 1), last(y.size() + 1), row(y.size() + 1);
    std::iota(last.begin(), last.end(), size_t(0));
    for (size_t i = 1; i <= x.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            const size_t change = x[i - 1] == y[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        before.swap(last);
        last.swap(row);
    }
    return last[y.size()];
}

std::vector<std::string> near_names(std::string_view word, const std::vector<std::string>& known, size_t most)
{
    std::vector<std::string> names;
    const std::vector<Near> nearest = by_distance(word, known);
    const bool any_held = !nearest.empty() && nearest.front().held;
    for (const Near& n : nearest) {
        const std::string& name = known[n.index];
        if (names.size() == most || (any_held && !n.held)) {
            break;
        }
        const size_t longer = std::max(word.size(), name.size());
        const bool near = n.distance * 3 <= std::max<size_t>(longer, 3) && n.distance <= nearest.front().distance + 1;
        if (name != word && word.size() <= LONGEST_SLIP && (n.held || near) &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

std::string did_you_mean(std::string_view word, const std::vector<std::string>& known, std::string_view mark)
{
    const std::vector<std::string> names = near_names(word, known);
    std::string text;
    if (!names.empty()) {
        text.append("; did you mean ").append(either(names, mark)).append("?");
    }
    return text;
}

std::string did_you_mean_among(std::string_view word, const std::vector<std::string>& known, const std::string& what,
                               std::string_view mark)
{
    if (known.empty()) {
        return "";
    }
    std::string list;
    const std::vector<Near> nearest = by_distance(word, known);
    const size_t shown = known.size() <= SHORT_LIST ? known.size() : NEAREST_LISTED;
    for (size_t i = 0; i < shown; ++i) {
        list.append(i == 0 ? "" : ", ").append(known[known.size() <= SHORT_LIST ? i : nearest[i].index]);
    }
    if (known.size() > shown) {
        list.append(" and ").append(std::to_string(known.size() - shown)).append(" more");
    }
    std::string text = did_you_mean(word, known, mark);
    text.append(" (").append(what).append(": ").append(list).append(")");
    return text;
}

} // namespace velko
