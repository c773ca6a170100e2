// The shared text helpers: what a panel file's and a flight log's readers
// take as padding, whole numbers and names in any case, and how every
// message quotes a word.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace {

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

using velko::lower_case;
using velko::quoted_word;
using velko::trimmed;
using velko::WHITE_SPACE;
using velko::whole_number;

TEST(Text, TrimsOnlyTheGivenSpaces)
{
    struct Row {
        std::string_view text;
        std::string_view spaces;
        std::string_view trimmed;
    };
    const Row rows[] = {
        {"  file = a.bmp\t", velko::SPACES_AND_TABS, "file = a.bmp"},
        {" \t ", velko::SPACES_AND_TABS, ""},
        {"", velko::SPACES_AND_TABS, ""},
        {"x", velko::SPACES_AND_TABS, "x"},
        // A panel file's line keeps a form feed or a stray CR; a log's padding does not.
        {"\fvalue\r", velko::SPACES_AND_TABS, "\fvalue\r"},
        {"\f 12.5 \v\r", WHITE_SPACE, "12.5"},
        {"\f\n", WHITE_SPACE, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(trimmed(row.text, row.spaces), row.trimmed) << '"' << row.text << '"';
    }
}

TEST(Text, ReadsWholeNumbersWithOneSignAtMost)
{
    struct Row {
        std::string_view text;
        std::optional<int> value;
    };
    const Row rows[] = {
        {"0", 0},
        {"007", 7},
        {"+12", 12},
        {"-12", -12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5.0", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(whole_number(row.text), row.value) << '"' << row.text << '"';
    }
}

TEST(Text, LowersAsciiLettersOnly)
{
    EXPECT_EQ(lower_case("Cessna_Gauges!ASI 01"), "cessna_gauges!asi 01");
    // Bytes beyond ASCII (a UTF-8 name) stay as they are.
    EXPECT_EQ(lower_case("\xC3\x84RGER"), "\xC3\x84rger");
    EXPECT_EQ(lower_case(""), "");
}

TEST(Text, QuotesAShortWordAsItIsAndCutsALongOneWithItsLength)
{
    const std::string forty(40, '9');
    struct Row {
        std::string word;
        std::string_view mark;
        std::string shown;
    };
    const Row rows[] = {
        {"1e999", "'", "'1e999'"},
        {"", "'", "''"},
        {"[Window00]", "", "[Window00]"},
        {"C:\\Aircraft\\panel", "`", "`C:\\Aircraft\\panel`"}, // a backslash is no escape
        {"\xC3\x84rger \xE2\x82\xAC", "'", "'\xC3\x84rger \xE2\x82\xAC'"},
        {forty, "'", "'" + forty + "'"},
        {forty + "9", "'", "'" + forty + "...' (41 bytes)"},
        {std::string(50 << 20, '9'), "`", "`" + forty + "...` (52428800 bytes)"},
        {std::string(50 << 20, '9'), "", forty + "... (52428800 bytes)"},
        // A euro sign across the cut is left out whole.
        {std::string(39, 'a') + "\xE2\x82\xAC" + "zz", "'", "'" + std::string(39, 'a') + "...' (44 bytes)"},
        // Control characters and bytes that are not UTF-8 are escaped, and
        // the escapes count in the 40 bytes.
        {"a\tb\nc\rd", "'", "'a\\tb\\nc\\rd'"},
        {"\x1B[31mred\x7F", "'", "'\\x1B[31mred\\x7F'"},
        {"\xC2\x9B"
         "2J \xC2\xA0",
         "'", "'\\u009B2J \xC2\xA0'"}, // a C1 control character; a no-break space is text
        {"\xFF\xC3(\xED\xA0\x80", "'", "'\\xFF\\xC3(\\xED\\xA0\\x80'"},
        {std::string(21, '\n'), "'", "'" + repeated("\\n", 20) + "...' (21 bytes)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(quoted_word(row.word, row.mark), row.shown) << row.word.substr(0, 60);
    }
}

} // namespace
