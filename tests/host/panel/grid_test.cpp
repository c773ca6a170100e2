// The grid of gauges without a panel file: rows as wide as the first
// module's four round gauges, each gauge at its own size.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "panel/grid.h"

namespace {

using namespace velko;

struct Size {
    int width, height;
};
struct Place {
    int x, y;
};

// Each case gives the gauges' sizes and the places and window size expected of them. The numbers
// follow from a margin of 16 pixels around and between the gauges: in the first case 16 + 349 + 16
// = 381 is the second gauge's x, the fourth ends at 1111 + 349 = 1460, and one more margin makes
// the window 1476 wide.
struct GridCase {
    const char* name;
    std::vector<Size> gauges;
    std::vector<Place> places; // of each gauge, in order
    int width, height; // of the window
};

const GridCase GRID_CASES[] = {
    {"four_round_gauges_fill_a_row_the_fifth_starts_the_next",
     {{349, 349}, {349, 349}, {349, 349}, {349, 349}, {349, 349}},
     {{16, 16}, {381, 16}, {746, 16}, {1111, 16}, {16, 381}},
     1476,
     746},
    {"a_row_is_as_tall_as_its_tallest_gauge",
     {{349, 349}, {349, 459}, {118, 124}, {349, 349}, {583, 267}, {100, 100}},
     {{16, 16}, {381, 16}, {746, 16}, {880, 16}, {16, 491}, {615, 491}},
     1245,
     774},
    {"a_gauge_wider_than_a_row_has_one_of_its_own",
     {{100, 50}, {1500, 80}, {100, 60}},
     {{16, 16}, {16, 82}, {16, 178}},
     1532,
     254},
    {"one_gauge", {{118, 153}}, {{16, 16}}, 150, 185},
};

class Grid : public ::testing::TestWithParam<GridCase> {};

TEST_P(Grid, LaysTheGaugesOutInRowsAtTheirOwnSizes)
{
    const GridCase& c = GetParam();
    // The gauges are held by pointer, so their addresses stay put while the vector grows; the test
    // compares those addresses with the ones in the layout.
    std::vector<std::unique_ptr<GaugeState>> gauges;
    for (const Size& size : c.gauges) {
        gauges.push_back(std::make_unique<GaugeState>());
        gauges.back()->width = size.width;
        gauges.back()->height = size.height;
    }
    const WindowLayout panel = grid_panel(gauges);
    // A wrong count ends the test here, before the loop indexes panel.gauges by the gauges' own
    // count.
    ASSERT_EQ(panel.gauges.size(), gauges.size());
    for (size_t i = 0; i < gauges.size(); ++i) {
        const PlacedGauge& placed = panel.gauges[i];
        EXPECT_EQ(placed.gauge, gauges[i].get()) << "gauge " << i;
        EXPECT_EQ(placed.x, c.places[i].x) << "gauge " << i;
        EXPECT_EQ(placed.y, c.places[i].y) << "gauge " << i;
        EXPECT_EQ(placed.width, c.gauges[i].width) << "gauge " << i; // one gauge pixel a panel pixel
        EXPECT_EQ(placed.height, c.gauges[i].height) << "gauge " << i;
    }
    EXPECT_EQ(panel.width, c.width);
    EXPECT_EQ(panel.height, c.height);
    EXPECT_FALSE(panel.background.has_value());
    EXPECT_FALSE(panel.background_color.has_value());
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, Grid, ::testing::ValuesIn(GRID_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
