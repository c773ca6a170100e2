// Warnings grouped by kind, and the summary of a panel drawn.
#include <gtest/gtest.h>

#include "common/warnings.h"

namespace {

using namespace velko;

// Holds fixed the wording of warnings and summaries built from plain values, with no panel file
// read. The helper here makes a warning from a line, a message and a file name without giving a
// kind, so the kind has to be worked out from the message. That kind then decides which warnings
// of one file fold into a single line, and the remaining tests cover the one-line summaries of
// gauges drawn and of readings without data.
PanelWarning at(int line, const std::string& message, const std::string& file = "p.cfg")
{
    return PanelWarning{file, line, message};
}

TEST(Warnings, AreOfOneKindByTheirWordsLessQuotedWordsAndRemarks)
{
    struct Row {
        std::string a, b;
        bool same;
    } rows[] = {
        {"unknown key 'nomenu' (a, b): passed over", "unknown key 'zoom' (c (d)): passed over", true},
        {"'type' (the kind of window) changes nothing drawn here: passed over",
         "'nomenu' (whether it is in the menu) changes nothing drawn here: passed over", true},
        {"bad zorder 'x' (a whole number): passed over", "bad visible 'x' (1 or 0): passed over", false},
        // An apostrophe inside a word is no quote.
        {"[Views] is the host's views: the section is passed over",
         "[Color] is the host's panel lighting colours: the section is passed over", false},
        {"a title for Window9, which has no section: passed over", "a title for Window8, which has no section: passed over",
         false},
        {"unknown key \"a\": passed over", "unknown key \"b\": passed over", true},
    };
    // The two warnings get different line numbers on purpose: where a warning stands must not
    // affect its kind.
    for (const Row& row : rows) {
        EXPECT_EQ(warning_kind(at(1, row.a)) == warning_kind(at(2, row.b)), row.same) << row.a << " / " << row.b;
    }
    // The quoted word shrinks to '...' and the bracketed remark goes together with the space
    // before it, so no gap is left ahead of the colon.
    EXPECT_EQ(warning_kind(at(1, "unknown key 'nomenu' (a, b): passed over")), "unknown key '...': passed over");
    // A kind given is the kind.
    PanelWarning given = at(3, "no module 'A': A!G is drawn as a placeholder");
    // Worked out from the message, the kind would lose the module's name; setting it keeps
    // warnings about different modules apart.
    given.kind = "placeholder: no module 'A'";
    EXPECT_EQ(warning_kind(given), "placeholder: no module 'A'");
}

TEST(Warnings, OfOneKindInAFilePrintAsOneLineWithTheirCountAndFirstLines)
{
    std::vector<PanelWarning> warnings = {at(2, "unknown key 'a' (k): passed over"),
                                          at(3, "bad zorder 'x' (a whole number): passed over")};
    for (int line = 4; line <= 10; ++line) {
        warnings.push_back(at(line, "unknown key 'k" + std::to_string(line) + "' (k): passed over"));
    }
    warnings.push_back(at(11, "bad zorder 'y' (a whole number): passed over"));
    // Same line and message as the first warning but another file, so it must stay a group of its
    // own, printed without a count.
    warnings.push_back(at(2, "unknown key 'a' (k): passed over", "other.cfg"));
    EXPECT_EQ(grouped_warnings(warnings, false),
              (std::vector<std::string>{
                  "p.cfg:2: warning: unknown key 'a' (k): passed over (and 7 more like it: lines 4, 5, 6, 7, 8, ...; "
                  "--verbose lists each)",
                  "p.cfg:3: warning: bad zorder 'x' (a whole number): passed over (and 1 more like it: line 11; "
                  "--verbose lists each)",
                  "other.cfg:2: warning: unknown key 'a' (k): passed over",
              }));
    // Verbose: every warning on its own line, in order.
    const std::vector<std::string> each = grouped_warnings(warnings, true);
    // Stops the test on a size mismatch, since the loop below indexes both vectors by the same i.
    ASSERT_EQ(each.size(), warnings.size());
    for (size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_EQ(each[i], warnings[i].text());
    }
    EXPECT_TRUE(grouped_warnings({}, false).empty());
}

TEST(Warnings, TheSummaryCountsTheGaugesDrawnAndNamesThePlaceholders)
{
    // The first number is the gauges less the placeholders: 14 with 3 placeholders gives 11 drawn.
    // Past five names the rest are only counted, so seven placeholders end in "and 2 more".
    struct Row {
        size_t gauges;
        std::vector<std::string> placeholders;
        std::string says;
    } rows[] = {
        {14, {"A!a", "A!b", "B!c"}, "p.cfg: 11 of 14 gauges drawn, 3 placeholders: A!a, A!b, B!c"},
        {11, {}, "p.cfg: all 11 gauges drawn"},
        {1, {}, "p.cfg: the one gauge drawn"},
        {1, {"A!a"}, "p.cfg: 0 of 1 gauge drawn, 1 placeholder: A!a"},
        {0, {}, "p.cfg: no gauges"},
        {9, {"1", "2", "3", "4", "5", "6", "7"}, "p.cfg: 2 of 9 gauges drawn, 7 placeholders: 1, 2, 3, 4, 5 and 2 more"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(gauges_summary("p.cfg", row.gauges, row.placeholders), row.says);
    }
}

// Every reading named, however many: a pilot reads what will not move.
TEST(Warnings, TheNoDataSummaryNamesEveryReadingInOneLine)
{
    EXPECT_EQ(no_data_summary("f.csv", {"center tank"}), "f.csv: no data for center tank");
    EXPECT_EQ(no_data_summary("f.csv", {"airspeed", "altitude", "bank", "heading", "fuel pressure", "center tank"}),
              "f.csv: no data for airspeed, altitude, bank, heading, fuel pressure, center tank");
    // With no reading to name the result is empty, without even the file name.
    EXPECT_EQ(no_data_summary("f.csv", {}), "");
}

} // namespace
