// Reading the host's text files (scripts, panel configurations) a line at a
// time: the line splitting, the check for control characters and the word
// splitting that both readers use.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace velko {

// The lines of a text, numbered from 1. A line ends at '\n' (or the end of
// the text); a '\r' before it is not part of the line.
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
        line = bytes_.substr(at_, end - at_);
        at_ = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    }
    int number() const { return number_; }

private:
    const std::string& bytes_;
    size_t at_ = 0;
    int number_ = 0;
};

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

inline std::string lower_case(std::string text)
{
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace velko
