// The small text helpers every reader of the tree shares: trimming, whole
// numbers, lower case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velko {

// What a panel file's words are padded with.
constexpr std::string_view SPACES_AND_TABS = " \t";
// Every white-space character: a flight log's padding, a form feed between
// the pages of a printed log.
constexpr std::string_view WHITE_SPACE = " \t\n\v\f\r";

// The text without the characters of `spaces` at either end.
std::string_view trimmed(std::string_view text, std::string_view spaces = SPACES_AND_TABS);

// A whole number in decimal: an optional sign, digits and nothing else,
// within the range of an int; nothing otherwise.
std::optional<int> whole_number(std::string_view text);

// ASCII letters in lower case; every other byte as it is.
std::string lower_case(std::string_view text);

} // namespace velko
