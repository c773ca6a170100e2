// The magnetic compass.
#include <gtest/gtest.h>

#include "gauges2_support.h"

namespace gauges2_test {
namespace {


// Checks the magnetic compass: its records, the step from heading to card travel, and the
// switching between its two cards. The cards are moving images at positions 1 and 2 that share
// their callbacks and failure list, but each holds its own heading variable. A test must therefore
// fill or write the record of the card it is about to call, since setting the host value alone
// does not reach it.
ELEMENT_MOVING_IMAGE& card(UINT32 position) { return element_as<ELEMENT_MOVING_IMAGE>(wiskey_gauge, position); }

TEST(WiskeyRecords, Header)
{
    expect_common_header(wiskey_gauge, "Velkowiskey", 100);
    EXPECT_NE(wiskey_gauge.gauge_callback, nullptr);
}

TEST(WiskeyRecords, ElementChain)
{
    const std::vector<Failure> failures = {{12, FAIL_ACTION_FREEZE}};
    expect_chain(wiskey_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x4000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_MOVING_IMAGE, 0x4007, 22, 41, 0x7, failures},
        {ELEMENT_TYPE_MOVING_IMAGE, 0x4003, 22, 41, 0x3, failures},
    });
    EXPECT_EQ(card(1).header.failure_systems, card(2).header.failure_systems);
}

TEST(WiskeyRecords, CardAxes)
{
    // The x travel of 0 to 360 is also the range the x callback keeps to. The y axis has no
    // variable and no travel, yet it still has a callback, which returns a constant 1.
    for (UINT32 position : {1u, 2u}) {
        SCOPED_TRACE("position " + std::to_string(position));
        const ELEMENT_MOVING_IMAGE& c = card(position);
        EXPECT_EQ(c.x.source_var.id, TOKEN_COMPASS_HEADING);
        EXPECT_EQ(c.x.min, 0.0);
        EXPECT_EQ(c.x.max, 360.0);
        EXPECT_NE(c.x.update_cb, nullptr);
        EXPECT_EQ(c.y.source_var.id, 0u);
        EXPECT_EQ(c.y.min, 0.0);
        EXPECT_EQ(c.y.max, 0.0);
        EXPECT_NE(c.y.update_cb, nullptr);
    }
    EXPECT_EQ(card(1).x.update_cb, card(2).x.update_cb);
    EXPECT_EQ(card(1).y.update_cb, card(2).y.update_cb);
    // Each card holds its own heading record.
    EXPECT_NE(&card(1).x.source_var, &card(2).x.source_var);
}

TEST(WiskeyRecords, MouseRectangles)
{
    // Here the outer rectangle carries the help id itself and encloses no inner one.
    expect_mouse_rects(wiskey_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0xAB77, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

TEST(WiskeyCard, XValueFromTheHeading)
{
    struct Case {
        double heading, x;
    };
    // The x value is 360 less the heading, so 90 gives 270. A result outside 0 to 360 becomes 0
    // and is not wrapped: -720 gives 1080 and so 0. The row for 359.9 spells out the subtraction
    // because the comparison is exact and the rounded difference need not equal 0.1.
    const std::vector<Case> cases = {
        {0.0, 360.0}, // north at the strip's right end
        {360.0, 0.0}, // and at its left end
        {90.0, 270.0},
        {180.0, 180.0},
        {270.0, 90.0},
        {359.9, 360.0 - 359.9},
        {0.1, 359.9},
        {-0.1, 0.0}, // 360.1: beyond the travel, north
        {360.5, 0.0}, // -0.5: north
        {-720.0, 0.0},
        {1e9, 0.0},
        {NaN, 0.0},
        {INF, 0.0},
        {-INF, 0.0},
    };
    ModuleHost host(gauges2_module());
    for (const Case& c : cases) {
        for (UINT32 position : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(c.heading) + " at position " + std::to_string(position));
            ELEMENT_MOVING_IMAGE& element = card(position);
            host.set(TOKEN_COMPASS_HEADING, c.heading);
            host.fill(element.x.source_var); // the host fetches the x source variable
            host.clear_logs();
            EXPECT_EQ(element.x.update_cb(&element), c.x);
            EXPECT_EQ(element.y.update_cb(&element), 1.0);
            EXPECT_TRUE(host.lookups.empty()) << "the cards read their own records";
        }
    }
}

// The headings are written straight into the records, without a host. Each card gets a different
// one, so a callback that read a fixed card instead of the element passed to it would fail one of
// the two checks.
TEST(WiskeyCard, EachCardReadsItsOwnRecord)
{
    card(1).x.source_var.var_value.n = 90.0;
    card(2).x.source_var.var_value.n = 270.0;
    EXPECT_EQ(card(1).x.update_cb(&card(1)), 270.0);
    EXPECT_EQ(card(2).x.update_cb(&card(2)), 90.0);
}

// Night is the card at 1 and day the card at 2, so no position lies beyond the layers.
TEST(WiskeyBacklighting, LayersOfOne) { expect_backlighting(wiskey_gauge, 1); }

} // namespace
} // namespace gauges2_test
