// The small text helpers every reader of the tree shares: trimming, whole
// numbers, lower case, and how a message quotes a word.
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

// The most bytes of a word that a message shows, between its quotation
// marks and before the "..." that says more was left out; of a file's name
// or path that a message shows (a module named by a panel file, the folder
// an alias names), which is longer than a word as a rule.
constexpr size_t QUOTED_MOST_BYTES = 40;
constexpr size_t QUOTED_PATH_MOST_BYTES = 160;

// A word from a user's file, a request or the command line as every message
// shows it: between two `mark`s ("'", "`", or "" for a word that brings its
// own brackets, "[Window00]"). A word of at most `most` bytes comes out as
// it is; a longer one is cut between two characters to its first bytes,
// with "..." and its whole length after the closing mark, so no word makes a
// message line long:
//
//     quoted_word("x.bmp")            'x.bmp'
//     quoted_word("[Window00]", "")   [Window00]
//     quoted_word(a_megabyte, "`")    `9999999999999999999999999999999999999999...` (1048576 bytes)
//
// A control character (below 0x20, 0x7F, U+0080 to U+009F) or a byte that is
// not UTF-8 is shown escaped, \t \n \r \x1B \u009B \xFF, so a quoted word can
// neither end a message line nor steer the terminal; the escapes count in
// the bytes shown.
std::string quoted_word(std::string_view word, std::string_view mark = "'", size_t most = QUOTED_MOST_BYTES);

} // namespace velko
