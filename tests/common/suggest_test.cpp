// The names suggested for a wrong one: slips of a letter or two, swapped
// letters, another case, a part of the name; not names merely as short.
#include <gtest/gtest.h>

#include "common/suggest.h"

namespace {

// Checks the matching behind "did you mean" hints, from the distance between two words up to the
// finished text appended to a message. The first test pins the distance itself, the second which
// names of a list are near enough to offer, and the third how that hint is joined with a list of
// the known names. The expected strings are compared whole, so punctuation, quoting and the order
// of names are part of what is held fixed.
TEST(Suggest, EditDistanceCountsEachSlipOnce)
{
    struct Case {
        const char* a;
        const char* b;
        size_t distance;
    };
    // Two swaps turn "rednre" into "render" (dn to nd, re to er), hence 2; a swap costs one slip,
    // not two, and case costs nothing.
    const Case cases[] = {
        {"render", "render", 0}, {"rendr", "render", 1},   {"rednre", "render", 2}, {"RENDER", "render", 0},
        {"", "run", 3},          {"sheet", "", 5},         {"--scal", "--scale", 1}, {"srcipt", "script", 1},
        {"abc", "xyz", 3},       {"oilpressure", "oil_pressure", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velko::edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(velko::edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(Suggest, OnlyNamesNearEnoughAreSuggested)
{
    const std::vector<std::string> commands = {"run", "render", "sheet", "animate", "bench", "serve", "replay", "help"};
    const std::vector<std::string> gauges = {"Velkoairspeed", "Velkoaltimeter", "Velkofuel", "Velkocht"};
    struct Case {
        std::string word;
        // A reference, so the lists must be declared before the cases and outlive them.
        const std::vector<std::string>& known;
        std::string says;
    };
    // "Velkoalt" is two letters from "Velkocht" and six short of "Velkoaltimeter", yet the name it
    // begins is expected alone. "Velko" begins all four gauges: three are offered, fewest missing
    // letters first (3, 4, 8), and "Velkoaltimeter", 9 short, is dropped.
    const Case cases[] = {
        {"rendr", commands, "; did you mean 'render'?"},
        {"srve", commands, "; did you mean 'serve'?"},
        {"sheat", commands, "; did you mean 'sheet'?"},
        {"replya", commands, "; did you mean 'replay'?"},
        {"fly", commands, ""},
        {"nonsense", commands, ""},
        {"airspeed", gauges, "; did you mean 'Velkoairspeed'?"},
        {"velkoairspeeed", gauges, "; did you mean 'Velkoairspeed'?"},
        {"Velkoalt", gauges, "; did you mean 'Velkoaltimeter'?"},
        {"Velkocth", gauges, "; did you mean 'Velkocht'?"},
        {"Velko", gauges, "; did you mean 'Velkocht', 'Velkofuel' or 'Velkoairspeed'?"},
        {"Velkoairspeed", gauges, ""}, // the name itself is no suggestion
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velko::did_you_mean(c.word, c.known), c.says) << c.word;
    }
}

TEST(Suggest, AFewNamesAreAllListedManyTheNearest)
{
    const std::vector<std::string> few = {"rpm", "oil", "fuel"};
    EXPECT_EQ(velko::did_you_mean_among("fual", few, "columns"), "; did you mean 'fuel'? (columns: rpm, oil, fuel)");
    EXPECT_EQ(velko::did_you_mean_among("x", {}, "columns"), "");
    // A word far longer than any name suggests none, and the names keep their order.
    EXPECT_EQ(velko::did_you_mean_among(std::string(1000000, 'f'), few, "columns"), " (columns: rpm, oil, fuel)");
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back("name" + std::to_string(i));
    }
    // Added last, yet expected first in the list: the nearest name leads, and of 21 names five are
    // shown, leaving 16.
    many.push_back("oil_pressure");
    EXPECT_EQ(velko::did_you_mean_among("oil_presure", many, "variables"),
              "; did you mean 'oil_pressure'? (variables: oil_pressure, name0, name1, name2, name3 and 16 more)");
}

} // namespace
