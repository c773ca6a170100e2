// Reading the host's text files (scripts, panel configurations) a line at a
// time: the line splitting, the check for control characters and the word
// splitting that both readers use.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velko {

// The longest line a script or a panel file may have, in bytes (its end
// not counted). A longer line is refused without being copied.
constexpr size_t MAX_LINE_BYTES = 64 * 1024;

// The lines of a text, numbered from 1. A line ends at '\n' (or the end of
// the text); a '\r' before it is not part of the line. A line longer than
// MAX_LINE_BYTES comes back empty with too_long() set.
//
//     TextLines lines(bytes);
//     std::string line;
//     while (lines.next(line)) { ... lines.number() ... }
class TextLines {
public:
    explicit TextLines(const std::string& bytes) : bytes_(bytes) {}

    bool next(std::string& line)
    {
        if (at_ >= bytes_.size()) {
            return false;
        }
        ++number_;
        size_t end = bytes_.find('\n', at_);
        if (end == std::string::npos) {
            end = bytes_.size();
        }
        size_t length = end - at_;
        if (length != 0 && bytes_[end - 1] == '\r') {
            --length;
        }
        too_long_ = length > MAX_LINE_BYTES;
        if (too_long_) {
            line.clear();
        } else {
            line.assign(bytes_, at_, length);
        }
        at_ = end + 1;
        return true;
    }
    int number() const { return number_; }
    // The line just read was longer than MAX_LINE_BYTES.
    bool too_long() const { return too_long_; }

private:
    const std::string& bytes_;
    size_t at_ = 0;
    int number_ = 0;
    bool too_long_ = false;
};

// Where the bytes stop being UTF-8, or nothing when they are all UTF-8:
// strictly, so no overlong form (C0 80, E0 80 80), no surrogate (ED A0 80)
// and nothing above U+10FFFF (F4 90 80 80).
inline std::optional<size_t> not_utf8_at(std::string_view bytes)
{
    const size_t size = bytes.size();
    for (size_t i = 0; i < size;) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80; // E0 80..9F: overlong
            high = c == 0xED ? 0x9F : 0xBF; // ED A0..BF: surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80; // F0 80..8F: overlong
            high = c == 0xF4 ? 0x8F : 0xBF; // F4 90..: above U+10FFFF
        } else {
            return i; // a continuation byte, C0, C1 or F5 to FF
        }
        if (size - i < length) {
            return i;
        }
        const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high) {
            return i;
        }
        for (size_t k = 2; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return i;
            }
        }
        i += length;
    }
    return std::nullopt;
}

// The first control character of a line (any byte below 0x20 but a tab, or
// 0x7F); nothing for a line without one.
inline std::optional<unsigned char> control_character(const std::string& line)
{
    for (char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            return u;
        }
    }
    return std::nullopt;
}

// The words of a line: the runs between spaces and tabs.
inline std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

} // namespace velko
