#include "common/text.h"

#include <charconv>
#include <cstdio>

#include "common/lines.h"

namespace velko {

std::string_view trimmed(std::string_view text, std::string_view spaces)
{
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

std::optional<int> whole_number(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt; // one sign at most
        }
    }
    int value = 0;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != last) {
        return std::nullopt;
    }
    return value;
}

std::string lower_case(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return lower;
}

namespace {

// How one character of a word is shown in a message: escaped when it is a
// control character or not UTF-8, as it is otherwise. `length` is the
// number of the word's bytes it takes.
std::string shown_character(std::string_view rest, size_t& length)
{
    const unsigned char c = static_cast<unsigned char>(rest[0]);
    char escape[8];
    length = 1;
    if (c >= 0x20 && c < 0x7F) {
        return std::string(1, char(c));
    }
    switch (c) {
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        break;
    }
    if (c >= 0x80) {
        // The longest UTF-8 character at the start of `rest`, if there is one.
        for (size_t size = 2; size <= 4 && size <= rest.size(); ++size) {
            if (!not_utf8_at(rest.substr(0, size))) {
                length = size;
                if (size == 2 && c == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0) {
                    std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(static_cast<unsigned char>(rest[1])));
                    return escape; // a C1 control character
                }
                return std::string(rest.substr(0, size));
            }
        }
    }
    std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(c));
    return escape;
}

} // namespace

std::string quoted_word(std::string_view word, std::string_view mark, size_t most)
{
    std::string shown(mark);
    bool cut = false;
    for (size_t at = 0; at < word.size();) {
        size_t length = 0;
        const std::string character = shown_character(word.substr(at), length);
        if (shown.size() - mark.size() + character.size() > most) {
            cut = true;
            break;
        }
        shown += character;
        at += length;
    }
    if (cut) {
        shown += "...";
    }
    shown += mark;
    if (cut) {
        shown += " (" + std::to_string(word.size()) + " bytes)";
    }
    return shown;
}

} // namespace velko
