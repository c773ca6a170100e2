// A CSV log's text: its lines (ended by LF, CR LF or a lone CR), a line's
// fields through libcsv, the cell separator a header uses, and the small
// forms of its cells. What every reader of a recorder's log splits its text
// with; the reader of this project's two formats is flight_log.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct csv_parser;

namespace velko::replay {

struct Line {
    int number;
    std::string_view text;
};

// The lines of a text, one after the other: lines end in LF, CR LF or a
// lone CR; the ends are not part of the text.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool next(Line& line)
    {
        if (at_ >= text_.size()) {
            return false;
        }
        std::size_t end = at_;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') {
            ++end;
        }
        line = {++number_, text_.substr(at_, end - at_)};
        at_ = end + (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n' ? 2 : 1);
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    int number_ = 0;
};

// A line of nothing but white space: spaces, tabs, a form feed between the
// pages of a printed log.
bool blank(std::string_view text);

// The same name, padding and case aside.
bool same_name(std::string_view a, std::string_view b);

// The text without its padding, and without the quotes around it where it
// has them.
std::string unquoted(std::string_view text);

// One line's fields through libcsv: spaces and tabs around a field are
// dropped, quoted fields keep what the quotes hold. Fields beyond one more
// than a header may have are not kept: no row keeps more than its header
// names, and a line of nothing but commas costs no more than its text.
class FieldSplitter {
public:
    FieldSplitter();
    ~FieldSplitter();
    FieldSplitter(const FieldSplitter&) = delete;
    FieldSplitter& operator=(const FieldSplitter&) = delete;

    // Cells parted by `separator`; with tabs, only spaces around a cell are dropped.
    void set_separator(char separator);

    const std::vector<std::string>& split(std::string_view line);

private:
    static void on_field(void* text, std::size_t size, void* self);
    static void on_row_end(int, void*) {}
    static int only_space(unsigned char c) { return c == ' ' ? 1 : 0; }

    std::unique_ptr<csv_parser> parser_;
    std::vector<std::string> fields_;
};

// The cell separator a header line uses: the commonest of comma, semicolon
// and tab outside quotes (a comma where there is none, or a tie; tabs that
// pad a comma on either side are padding). Logs saved where a comma is the
// decimal point part their cells by semicolons.
char separator_of(std::string_view header);

// A number written with a decimal comma ("12,5") as C reads it ("12.5"):
// a cell with one comma and no point. Anything else stays as it is.
std::string_view with_decimal_point(std::string_view text, std::string& scratch);

} // namespace velko::replay
