// The shared text helpers: what a panel file's and a flight log's readers
// take as padding, whole numbers and names in any case.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace {

using velko::lower_case;
using velko::trimmed;
using velko::whole_number;
using velko::WHITE_SPACE;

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

} // namespace
