// "Did you mean": the names near a wrong one, for every message that refuses
// a name (a command, an option, a gauge, a variable, a log's column), and the
// valid names such a message lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velko {

// The edit distance between two words, letters compared in any case: the
// fewest letters put in, taken out, changed or two neighbours swapped that
// make one the other ("rendr" and "render": 1, "--scal" and "--scale": 1).
size_t edit_distance(std::string_view a, std::string_view b);

// The names of `known` that `word` may be a slip for, at most `most`: those
// that hold the word whole in any case ("airspeed" in "Velkoairspeed"), or
// when none does those within a third of the longer's letters (at least 1)
// and at most one slip further than the nearest, nearest first (of the
// same distance, in the order of `known`). A name that
// is the word itself is not suggested.
std::vector<std::string> near_names(std::string_view word, const std::vector<std::string>& known, size_t most = 3);

// What a message that refuses `word` adds: "; did you mean 'render'?" ("'a'
// or 'b'", "'a', 'b' or 'c'"), or "" when no name is near. The names are
// quoted between `mark`s, as the message quotes the word (quoted_word).
std::string did_you_mean(std::string_view word, const std::vector<std::string>& known, std::string_view mark = "'");

// The same, then the valid names in brackets after `what`: all of them
// when there are at most SHORT_LIST, else the nearest NEAREST_LISTED and how
// many more: "; did you mean 'oil_pressure'? (variables: oil_pressure,
// oil_temperature, ... and 19 more)". Nothing when `known` is empty.
constexpr size_t SHORT_LIST = 8;
constexpr size_t NEAREST_LISTED = 5;
std::string did_you_mean_among(std::string_view word, const std::vector<std::string>& known, const std::string& what,
                               std::string_view mark = "'");

} // namespace velko
