// The switches and breakers panel, and the module's gauge table: its
// records, each icon following its own token, the click areas with their
// gaps and borders, tooltips and cursors as the host finds them, and the
// generic routines.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "switches_support.h"

namespace switches_test {
namespace {

using velko::Button;

// Checks the switch panel twice over: the static element and mouse records as the module declares
// them, then what a host makes of them. The record tests read the gauge headers directly, while
// the host tests set tokens and update, or click, hover and call routines, and compare what comes
// back. One table ties each toggle's element position to its token and serves both sides, so a
// toggle wired to the wrong token fails in its record and again in its picture. Mouse expectations
// are written out separately, in gauge coordinates for the host and as nested rows for the
// records.
struct SwitchCase {
    const char* name;
    size_t position;
    UINT32 token;
};
const SwitchCase SWITCHES[] = {
    {"MAIN", 1, 11}, {"PANEL", 2, 10}, {"NAV", 3, 619}, {"PITOT", 4, 13}, {"FUEL", 5, 367}, {"ALT", 6, 363}, {"BATT", 7, 364},
};

class SwitchesPanel : public SwitchesTest {
protected:
    // Picture index that the last update chose for the element at this position in the chain; a
    // token set since then does not show here until the host updates again.
    UINT32 picture(size_t position) const { return switches.elements[position].picture; }
};

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

TEST(SwitchesModule, GaugeTableInOrder)
{
    EXPECT_EQ(Linkage.module_id, UINT32(MODULE_ID_GAUGES));
    // Both entries are asserted, not just expected, because the name checks below dereference
    // them. The null third entry ends the table, so a gauge added to the module has to be added
    // here too.
    ASSERT_NE(Linkage.gauge_table[0], nullptr);
    ASSERT_NE(Linkage.gauge_table[1], nullptr);
    EXPECT_STREQ(Linkage.gauge_table[0]->gauge_name, "Velkoswitches");
    EXPECT_STREQ(Linkage.gauge_table[1]->gauge_name, "Velkolowfuel");
    EXPECT_EQ(Linkage.gauge_table[2], nullptr);
}

TEST(Switches, Records)
{
    expect_common_header(switches_gauge, "Velkoswitches", 300);
    EXPECT_EQ(switches_gauge.gauge_callback, nullptr);
    // The seven toggles share bitmap 0x1100 and differ only in where they stand; the flap lever at
    // position 8 has its own, 0x1200. Positions count from the static image at 0, which is why the
    // switch table starts at 1.
    expect_chain(switches_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x1000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_ICON, 0x1100, 269, 185, 0x3, {}},
        {ELEMENT_TYPE_ICON, 0x1100, 429, 185, 0x3, {}},
        {ELEMENT_TYPE_ICON, 0x1100, 315, 185, 0x3, {}},
        {ELEMENT_TYPE_ICON, 0x1100, 323, 33, 0x3, {}},
        {ELEMENT_TYPE_ICON, 0x1100, 218, 33, 0x3, {}},
        {ELEMENT_TYPE_ICON, 0x1100, 113, 185, 0x3, {}},
        {ELEMENT_TYPE_ICON, 0x1100, 65, 185, 0x3, {}},
        {ELEMENT_TYPE_ICON, 0x1200, 12, 33, 0x3, {}},
    });
    for (const SwitchCase& s : SWITCHES) {
        SCOPED_TRACE(s.name);
        const ELEMENT_ICON& toggle = element_as<ELEMENT_ICON>(switches_gauge, UINT32(s.position));
        EXPECT_EQ(toggle.source_var.id, s.token);
        EXPECT_EQ(toggle.update_cb, nullptr);
        EXPECT_EQ(toggle.switch_type, ICON_SWITCH_TYPE_SET_CUR_ICON);
        EXPECT_EQ(toggle.switch_count, 2u);
    }
    // The lever divides a range of 16384 among three pictures, unlike the toggles, which take the
    // token's value directly as the picture number.
    const ELEMENT_ICON& flaps = element_as<ELEMENT_ICON>(switches_gauge, 8);
    EXPECT_EQ(flaps.source_var.id, 328u);
    EXPECT_EQ(flaps.update_cb, nullptr);
    EXPECT_EQ(flaps.switch_type, ICON_SWITCH_TYPE_SCALED);
    EXPECT_EQ(flaps.switch_count, 3u);
    EXPECT_EQ(flaps.scale, 16384.0);

    // The switches in the reverse of the element order; each parent shows its
    // switch's tooltip, its children send the events.
    auto toggle_rows = [](SINT32 x, SINT32 y, UINT32 help, UINT32 event) {
        return std::vector<MouseRow>{
            {MOUSE_RECT_PARENT, x, y, 39, 60, CURSOR_NONE, help, 0, 0},
            {MOUSE_RECT_CHILD_EVENT, 0, 0, 39, 60, CURSOR_HAND, 0, MOUSE_LEFTSINGLE, event},
            {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        };
    };
    // Nesting is flat: a parent row opens a group and an end row closes it, so the order of rows
    // carries the structure. Child coordinates are relative to their parent: the lower flap half
    // at y 31 under a parent at 33 starts at gauge row 64 and, 29 high, ends at 92. The upper half
    // covers 33 to 62, which leaves row 63 to the parent alone.
    std::vector<MouseRow> rows = {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 12, 33, 39, 60, CURSOR_NONE, 0xAB25, 0, 0},
        {MOUSE_RECT_CHILD_EVENT, 0, 0, 39, 30, CURSOR_HAND, 0, MOUSE_LEFTSINGLE, 0x100DE},
        {MOUSE_RECT_CHILD_EVENT, 0, 31, 39, 29, CURSOR_HAND, 0, MOUSE_LEFTSINGLE, 0x100DF},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    };
    // By their x and y these are the toggles at positions 6, 7, 5, 4, 3, 2 and 1. The two at y 32
    // start one row above their icons, which stand at 33.
    for (const std::vector<MouseRow>& toggle : {toggle_rows(113, 185, 0xAB04, 0x102C2), toggle_rows(65, 185, 0xAB13, 0x102C1),
                                                toggle_rows(218, 32, 0xAB14, 0x102BD), toggle_rows(323, 32, 0xAB57, 0x10142),
                                                toggle_rows(315, 185, 0xAB3F, 0x1034B), toggle_rows(429, 185, 0xAB40, 0x100D6),
                                                toggle_rows(269, 185, 0xAB42, 0x10018)}) {
        rows.insert(rows.end(), toggle.begin(), toggle.end());
    }
    // Closes the outer parent opened by the first row, after the flap group and all seven toggle
    // groups.
    rows.push_back({MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0});
    expect_mouse_rects(switches_gauge, rows);
}

// ---------------------------------------------------------------------------
// The panel in the host
// ---------------------------------------------------------------------------

TEST_F(SwitchesPanel, EachIconFollowsItsOwnToken)
{
    for (const SwitchCase& s : SWITCHES) {
        host.set(s.token, 1.0);
        host.update();
        for (const SwitchCase& other : SWITCHES) {
            EXPECT_EQ(picture(other.position), other.position == s.position ? 1u : 0u) << s.name << " on, " << other.name;
        }
        // Switched off again so that the next turn has a single token on; the following update
        // brings the picture back to 0.
        host.set(s.token, 0.0);
    }
    // The expected pictures agree with value * 3 / 16384 rounded down: 8192 gives 1.5, so picture
    // 1, and 16383 gives just under 3, so picture 2.
    const std::pair<double, UINT32> flaps[] = {{0, 0}, {8192, 1}, {16383, 2}};
    for (const auto& [value, expected] : flaps) {
        host.set(328, value);
        host.update();
        EXPECT_EQ(picture(8), expected) << value;
    }
}

TEST_F(SwitchesPanel, ClickAreasWithTheirGapsAndBorders)
{
    struct Case {
        SINT32 x, y;
        UINT32 event; // 0: nothing
    };
    // Points sit on the first and last pixel of an area and just past it. A 39 wide area at x 12
    // runs to 50, so 11 and 51 must miss.
    const Case cases[] = {
        // FLAPS: upper half rows 33..62, row 63 between the halves, lower half 64..92.
        {12, 33, 0x100DE}, {50, 62, 0x100DE}, {30, 63, 0}, {30, 64, 0x100DF}, {50, 92, 0x100DF}, {30, 93, 0},
        {11, 40, 0}, {51, 40, 0},
        // FUEL and PITOT: rows 32..91, one above their pictures; the pictures' last rows are not clickable.
        {218, 32, 0x102BD}, {256, 91, 0x102BD}, {230, 31, 0}, {230, 92, 0}, {230, 93, 0}, {257, 50, 0},
        {323, 32, 0x10142}, {361, 91, 0x10142}, {340, 92, 0}, {322, 50, 0},
        // The lower switches: rows 185..244; the picture's 61st row (245) is not clickable.
        {65, 185, 0x102C1}, {103, 244, 0x102C1}, {80, 245, 0}, {104, 200, 0}, {112, 200, 0},
        {113, 185, 0x102C2}, {151, 244, 0x102C2}, {152, 200, 0},
        {269, 185, 0x10018}, {307, 244, 0x10018}, {315, 185, 0x1034B}, {353, 244, 0x1034B}, {310, 200, 0},
        {429, 185, 0x100D6}, {467, 244, 0x100D6}, {468, 200, 0},
        // Breakers, labels, plates, outside the gauge.
        {0, 0, 0}, {150, 60, 0}, {540, 60, 0}, {582, 266, 0}, {600, 100, 0},
    };
    for (const Case& c : cases) {
        const std::vector<velko::EventRecord> raised = host.host.click(switches, c.x, c.y, Button::left);
        if (c.event == 0) {
            EXPECT_TRUE(raised.empty()) << c.x << "," << c.y;
        } else {
            // Exactly one event is required, so overlapping areas that both fired would fail; the
            // assert also guards the reads of raised[0].
            ASSERT_EQ(raised.size(), 1u) << c.x << "," << c.y;
            EXPECT_EQ(raised[0].id, c.event) << c.x << "," << c.y;
            EXPECT_EQ(raised[0].source, velko::EventSource::mouse);
        }
    }
}

TEST_F(SwitchesPanel, HelpIdsAndCursors)
{
    struct Case {
        SINT32 x, y;
        UINT32 help;
        std::optional<SINT32> cursor;
    };
    // At row 63 the flap parent still gives its tooltip, but neither child covers the row, so
    // there is no cursor. At row 245 the pointer is below the whole group, and both are gone.
    const Case cases[] = {
        {30, 40, 0xAB25, CURSOR_HAND}, {30, 63, 0xAB25, std::nullopt}, {130, 200, 0xAB04, CURSOR_HAND},
        {80, 200, 0xAB13, CURSOR_HAND}, {230, 50, 0xAB14, CURSOR_HAND}, {340, 50, 0xAB57, CURSOR_HAND},
        {330, 200, 0xAB3F, CURSOR_HAND}, {440, 200, 0xAB40, CURSOR_HAND}, {280, 200, 0xAB42, CURSOR_HAND},
        {150, 60, 0, std::nullopt},    {80, 245, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const velko::HoverResult result = host.host.hover(switches, c.x, c.y);
        EXPECT_EQ(result.help_id, c.help) << c.x << "," << c.y;
        EXPECT_EQ(result.cursor, c.cursor) << c.x << "," << c.y;
    }
}

// Whichever of the two headers the host calls through, the generic routines
// reach the switch panel's root, with the host's answer.
TEST_F(SwitchesPanel, GenericRoutinesReachTheFirstGaugesRoot)
{
    struct Case {
        velko::Routine routine;
        const char* op;
        bool has_arg;
    };
    const Case cases[] = {
        {velko::Routine::query, "element_list_query", false},     {velko::Routine::install, "element_list_install", true},
        {velko::Routine::initialize, "element_list_initialize", false}, {velko::Routine::update, "element_list_update", false},
        {velko::Routine::generate, "element_list_generate", true}, {velko::Routine::draw, "element_list_plot", false},
        {velko::Routine::kill, "element_list_kill", false},
    };
    for (velko::GaugeState* through : {&switches, &lowfuel}) {
        for (const Case& c : cases) {
            UINT32 result = 0;
            // The argument is all ones so that a value cut short on its way would show. Only
            // install and generate are expected to pass it on; for the other routines just the
            // absence of an argument is checked.
            const auto calls = host.host.call(*through, c.routine, 0xFFFFFFFFu, &result);
            ASSERT_EQ(calls.size(), 1u) << c.op;
            EXPECT_EQ(calls[0].op, c.op);
            // The root expected is the switch panel's even when the call goes through the low fuel
            // gauge.
            EXPECT_EQ(calls[0].root, switches.header->elements_list[0]) << through->name << " " << c.op;
            EXPECT_EQ(calls[0].has_arg, c.has_arg);
            if (c.has_arg) {
                EXPECT_EQ(calls[0].arg, 0xFFFFFFFFu);
            }
            EXPECT_EQ(result, 1u);
        }
    }
}

} // namespace
} // namespace switches_test
