// The fuel quantity gauge with its tank selector.
#include <gtest/gtest.h>

#include <cstdint>

#include "gauges2_support.h"

namespace gauges2_test {
namespace {

// The names tell which tank the knob is leaving: it sends the first at selector 2, the second at 3
// and the third at 6. The placard callback also sends the first by itself when the selector is at
// 1.
constexpr UINT32 EVENT_FROM_LEFT_MAIN = 0x101A9;
constexpr UINT32 EVENT_FROM_RIGHT_MAIN = 0x101A5;
constexpr UINT32 EVENT_FROM_CENTER = 0x101A6;

// Positions in the element chain, counted from 0. Both needles come before the placard, and that
// order causes the one-update delay tested in NeedlesShowTheQuantityOneUpdateLate.
constexpr UINT32 NIGHT_NEEDLE = 2;
constexpr UINT32 DAY_NEEDLE = 4;
constexpr UINT32 PLACARD = 5;

ELEMENT_ICON& placard() { return element_as<ELEMENT_ICON>(fuel_gauge, PLACARD); }
ELEMENT_NEEDLE& needle(UINT32 position) { return element_as<ELEMENT_NEEDLE>(fuel_gauge, position); }

// The selector callback as the host calls it: the placard's own source
// variable is fetched first.
double call_selector(ModuleHost& host)
{
    // Filling the record leaves no entry in host.lookups: SelectorTable expects just the tank
    // there, or nothing when no tank is selected.
    host.fill(placard().source_var);
    return placard().update_cb(&placard());
}

MOUSE_FUNCTION knob_function()
{
    // The list has no count, so the walk relies on its closing MOUSE_RECT_EOL entry. The first
    // rectangle with a function wins; without one the result is null, which a caller must test
    // before calling it.
    for (const MOUSERECT* rect = fuel_gauge.mouse_rect; rect->rect_type != MOUSE_RECT_EOL; ++rect) {
        if (rect->rect_type == MOUSE_RECT_CHILD_FUNC) {
            return rect->mouse_function;
        }
    }
    return nullptr;
}

// Tests on this fixture share the global fuel_percent, which the placard callback writes and the
// needle callback reads or clears. Some count on it being 0 at the start, such as
// KnobSendsTheSelectorOn and the first update in NeedlesShowTheQuantityOneUpdateLate.
class FuelTest : public Gauges2Test {};

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

TEST(FuelRecords, Header)
{
    expect_common_header(fuel_gauge, "Velkofuel", 100);
    EXPECT_NE(fuel_gauge.gauge_callback, nullptr);
}

TEST(FuelRecords, ElementChain)
{
    // The order of the entries is part of the expectation: 20 first, then 10. The list is expected
    // on the needles and not on the icons.
    const std::vector<Failure> fuel_failures = {{20, FAIL_ACTION_ZERO}, {10, FAIL_ACTION_ZERO}};
    expect_chain(fuel_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x1000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_ICON, 0x1009, 26, 26, 0x7, {}},
        {ELEMENT_TYPE_NEEDLE, 0x100C, 170, 265, 0x40000087, fuel_failures, 40, 2, 6.0},
        {ELEMENT_TYPE_ICON, 0x1003, 26, 26, 0x3, {}},
        {ELEMENT_TYPE_NEEDLE, 0x1006, 170, 265, 0x83, fuel_failures, 40, 2, 6.0},
        {ELEMENT_TYPE_ICON, 0x100D, 28, 351, 0x3, {}},
    });
    // Both needles share one failure list.
    EXPECT_EQ(needle(NIGHT_NEEDLE).header.failure_systems, needle(DAY_NEEDLE).header.failure_systems);
}

TEST(FuelRecords, Needles)
{
    // The last number of each point is a percentage of the selected tank's capacity, the unit of
    // fuel_percent, and not a quantity of fuel.
    const std::vector<TablePoint> table = {{49, 165, 0}, {113, 113, 25}, {187, 99, 50}, {243, 116, 75}, {294, 163, 100}};
    for (UINT32 position : {NIGHT_NEEDLE, DAY_NEEDLE}) {
        SCOPED_TRACE("position " + std::to_string(position));
        const ELEMENT_NEEDLE& n = needle(position);
        EXPECT_EQ(n.source_var.id, 0u);
        EXPECT_NE(n.update_cb, nullptr);
        EXPECT_EQ(n.needle_pivot.x, 40);
        EXPECT_EQ(n.needle_pivot.y, 2);
        EXPECT_EQ(n.max_degrees_per_second, 6.0);
        EXPECT_EQ(table_of(n), table);
    }
    EXPECT_EQ(needle(NIGHT_NEEDLE).update_cb, needle(DAY_NEEDLE).update_cb);
}

TEST(FuelRecords, FacesAndPlacard)
{
    // The faces are fixed pictures: with no source variable and no callback, nothing in their
    // records changes with the fuel or the selector.
    for (UINT32 position : {1u, 3u}) {
        SCOPED_TRACE("face at " + std::to_string(position));
        const ELEMENT_ICON& face = element_as<ELEMENT_ICON>(fuel_gauge, position);
        EXPECT_EQ(face.source_var.id, 0u);
        EXPECT_EQ(face.update_cb, nullptr);
        EXPECT_EQ(face.switch_type, 0);
        EXPECT_EQ(face.switch_count, 1u);
        EXPECT_EQ(face.scale, 0.0);
        EXPECT_EQ(face.offset, 0.0);
    }
    const ELEMENT_ICON& p = placard();
    EXPECT_EQ(p.source_var.id, TOKEN_FUEL_TANK_SELECTOR);
    EXPECT_NE(p.update_cb, nullptr);
    EXPECT_EQ(p.switch_type, 3);
    // Three pictures match the three results of the placard callback in SelectorTable: 0, 1 and 2.
    EXPECT_EQ(p.switch_count, 3u);
    EXPECT_EQ(p.scale, 0.0);
    EXPECT_EQ(p.offset, 0.0);
}

TEST(FuelRecords, MouseRectangles)
{
    // The second inner parent starts at 28, 351, the same place as the placard in ElementChain. It
    // holds the one rectangle with a function, so the knob is the only thing to click, with a
    // single left click.
    expect_mouse_rects(fuel_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 0, 0, 350, 350, CURSOR_NONE, 0xAB26, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 28, 351, 293, 110, CURSOR_NONE, 0xAB2D, 0, 0},
        {MOUSE_RECT_CHILD_FUNC, 116, 20, 75, 75, CURSOR_HAND, 0, MOUSE_LEFTSINGLE, 0, true},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

// ---------------------------------------------------------------------------
// The selector callback
// ---------------------------------------------------------------------------

struct SelectorCase {
    SINT32 selector;
    double picture;
    std::vector<UINT32> lookups; // the tank looked up, if any
    std::vector<UINT32> events;
    double percent; // fuel_percent afterwards; it starts at 33.0
};

TEST_F(FuelTest, SelectorTable)
{
    // Tank quantities chosen so that each tank gives a different percentage.
    host.set(TOKEN_FUEL_LEFT_MAIN, 40.0); // 50 percent of 80
    host.set(TOKEN_FUEL_RIGHT_MAIN, 20.0); // 25 percent of 80
    host.set(TOKEN_FUEL_CENTER, 15.0); // 75 percent of 20
    // Selectors 1 and 2 both read the left main tank and show picture 0, but only 1 sends an
    // event. Selector 3 reads the right main and shows 2; 6 reads the center and shows 1. Any
    // other value in the table also shows 1, without a lookup, an event or a change to
    // fuel_percent, so picture 1 alone does not prove that the center tank is in use.
    const std::vector<SelectorCase> cases = {
        {1, 0.0, {TOKEN_FUEL_LEFT_MAIN}, {EVENT_FROM_LEFT_MAIN}, 50.0},
        {2, 0.0, {TOKEN_FUEL_LEFT_MAIN}, {}, 50.0},
        {3, 2.0, {TOKEN_FUEL_RIGHT_MAIN}, {}, 25.0},
        {6, 1.0, {TOKEN_FUEL_CENTER}, {}, 75.0},
        {0, 1.0, {}, {}, 33.0},
        {4, 1.0, {}, {}, 33.0},
        {5, 1.0, {}, {}, 33.0},
        {7, 1.0, {}, {}, 33.0},
        {-1, 1.0, {}, {}, 33.0},
        {-2, 1.0, {}, {}, 33.0},
        {-6, 1.0, {}, {}, 33.0},
        {INT32_MIN, 1.0, {}, {}, 33.0},
        {INT32_MAX, 1.0, {}, {}, 33.0},
        {0x10002, 1.0, {}, {}, 33.0}, // 2 in the low half-word is not 2
    };
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE("selector " + std::to_string(c.selector));
        host.set(TOKEN_FUEL_TANK_SELECTOR, c.selector);
        host.clear_logs();
        // 33 is a percentage that none of the three tanks gives, so finding it afterwards proves
        // that the callback wrote nothing. It must be set again for each row, because a row with a
        // tank overwrites it.
        fuel_percent = 33.0;
        EXPECT_EQ(call_selector(host), c.picture);
        EXPECT_EQ(host.lookups, c.lookups);
        std::vector<ModuleHost::KeyEvent> events;
        for (UINT32 id : c.events) {
            // Each event is expected with a parameter of 0.
            events.push_back({id, 0});
        }
        EXPECT_EQ(host.key_events, events);
        EXPECT_EQ(fuel_percent, c.percent);
    }
}

TEST_F(FuelTest, SelectorReadsTheWholeNumberNotTheFloat)
{
    // The host writes the selector as a 32-bit whole number: a record whose
    // 64-bit view is garbage still reads 3 through its whole-number view.
    host.set(TOKEN_FUEL_RIGHT_MAIN, 80.0);
    // Both members are views of the same storage, so the order matters: writing 3 last replaces
    // only half of 1e300. The other way round, 1e300 would wipe out the 3.
    placard().source_var.var_value.n = 1e300;
    placard().source_var.var_value.d = 3;
    // The callback is called directly because call_selector would fill the record again and lose
    // the prepared value. The right main at 80 of 80 then gives 100 percent.
    EXPECT_EQ(placard().update_cb(&placard()), 2.0);
    EXPECT_EQ(fuel_percent, 100.0);
}

TEST_F(FuelTest, TanksScaleOnTheirOwnCapacityWithoutLimit)
{
    struct Case {
        SINT32 selector;
        UINT32 token;
        double quantity, percent;
    };
    // The main tanks divide by 80 and the center tank by 20, so 20 is a quarter of a main tank but
    // a full center tank. Nothing is cut off at either end: 100 of 80 gives 125, and -2 of 20
    // gives -10.
    for (const Case& c : std::vector<Case>{
             {2, TOKEN_FUEL_LEFT_MAIN, 40.0, 50.0},
             {2, TOKEN_FUEL_LEFT_MAIN, 0.0, 0.0},
             {3, TOKEN_FUEL_RIGHT_MAIN, 80.0, 100.0},
             {3, TOKEN_FUEL_RIGHT_MAIN, 100.0, 125.0}, // above capacity: above 100
             {6, TOKEN_FUEL_CENTER, 20.0, 100.0},
             {6, TOKEN_FUEL_CENTER, 10.0, 50.0},
             {6, TOKEN_FUEL_CENTER, 30.0, 150.0},
             {6, TOKEN_FUEL_CENTER, -2.0, -10.0}, // negative: below 0
         }) {
        SCOPED_TRACE(std::to_string(c.selector) + " with " + std::to_string(c.quantity));
        host.set(TOKEN_FUEL_TANK_SELECTOR, c.selector);
        host.set(c.token, c.quantity);
        call_selector(host);
        // The percentage is a computed quotient, so this comparison allows for a tiny rounding
        // difference, unlike the exact EXPECT_EQ used elsewhere.
        EXPECT_DOUBLE_EQ(fuel_percent, c.percent);
    }
}

TEST_F(FuelTest, SelectorAtOneSendsItsEventAtEveryCall)
{
    host.set(TOKEN_FUEL_TANK_SELECTOR, 1);
    host.set(TOKEN_FUEL_LEFT_MAIN, 20.0);
    // The callback keeps no memory of an event already sent: three calls with the selector still
    // at 1 must give three events, while the percentage stays at 20 of 80, or 25.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(call_selector(host), 0.0);
    }
    EXPECT_EQ(host.key_events, (std::vector<ModuleHost::KeyEvent>(3, {EVENT_FROM_LEFT_MAIN, 0})));
    EXPECT_EQ(fuel_percent, 25.0);
}

// ---------------------------------------------------------------------------
// The quantity needles
// ---------------------------------------------------------------------------

struct PowerCase {
    const char* name;
    double battery, alternator, engine_rpm;
    bool powered;
};

TEST_F(FuelTest, NeedlePowerRule)
{
    // The battery alone is enough with any value other than zero or NaN, even a negative one.
    // Failing that, the alternator must pass the same test and the engine must turn at 300 rpm or
    // more. A battery that is not a number therefore does not rule out power from the alternator.
    // Negative zero equals zero and counts as off.
    const std::vector<PowerCase> cases = {
        {"battery on", 1.0, 0.0, 0.0, true},
        {"battery 0.5", 0.5, 0.0, 0.0, true},
        {"battery negative", -1.0, 0.0, 0.0, true},
        {"battery not a number", NaN, 0.0, 0.0, false},
        {"battery not a number, alternator at 300", NaN, 1.0, 300.0, true},
        {"alternator at 300 rpm", 0.0, 1.0, 300.0, true},
        {"alternator 0.5 at 300 rpm", 0.0, 0.5, 300.0, true},
        {"alternator at 299.9 rpm", 0.0, 1.0, 299.9, false},
        {"alternator, engine not a number", 0.0, 1.0, NaN, false},
        {"alternator not a number", 0.0, NaN, 3000.0, false},
        {"both off", 0.0, 0.0, 3000.0, false},
        {"negative zero switches", -0.0, -0.0, 3000.0, false},
    };
    for (const PowerCase& c : cases) {
        for (UINT32 position : {NIGHT_NEEDLE, DAY_NEEDLE}) {
            SCOPED_TRACE(std::string(c.name) + ", position " + std::to_string(position));
            host.set(364, c.battery);
            host.set(363, c.alternator);
            host.set(390, c.engine_rpm);
            host.clear_logs();
            // An unpowered call clears fuel_percent, so it is set again before each call.
            // Otherwise the next powered case would read 0, and the second needle of an unpowered
            // case would find the value cleared already.
            fuel_percent = 62.5;
            const double shown = needle(position).update_cb(&needle(position));
            // This needle fetches the engine speed itself, unlike the cylinder head temperature
            // needle, so no gauge callback has to run first. All three lookups happen even when
            // the battery already settles the answer.
            EXPECT_EQ(host.lookups, (std::vector<UINT32>{364, 363, 390})) << "every lookup, before any test";
            EXPECT_EQ(shown, c.powered ? 62.5 : 0.0);
            // The callback does more than return 0 without power: it also clears the shared
            // quantity, which affects the other needle and later calls.
            EXPECT_EQ(fuel_percent, c.powered ? 62.5 : 0.0);
        }
    }
}

TEST_F(FuelTest, NeedleKeepsTheLastQuantityUntilThePowerGoes)
{
    host.set(364, 1.0);
    host.set(TOKEN_FUEL_TANK_SELECTOR, 2);
    host.set(TOKEN_FUEL_LEFT_MAIN, 40.0);
    // The left main at 40 of 80 puts 50 into fuel_percent, which the needle then returns as it
    // stands.
    call_selector(host);
    EXPECT_EQ(needle(DAY_NEEDLE).update_cb(&needle(DAY_NEEDLE)), 50.0);

    // A selector value without a tank: the needle keeps 50 whatever the tanks hold.
    host.set(TOKEN_FUEL_TANK_SELECTOR, 4);
    host.set(TOKEN_FUEL_LEFT_MAIN, 10.0);
    EXPECT_EQ(call_selector(host), 1.0);
    EXPECT_EQ(needle(DAY_NEEDLE).update_cb(&needle(DAY_NEEDLE)), 50.0);

    // The power goes: the quantity is forgotten and stays forgotten when the
    // power comes back, until a tank is selected again.
    host.set(364, 0.0);
    EXPECT_EQ(needle(DAY_NEEDLE).update_cb(&needle(DAY_NEEDLE)), 0.0);
    host.set(364, 1.0);
    // The selector is still at 4, so this call finds no tank and cannot restore the quantity;
    // power alone does not bring it back.
    call_selector(host);
    EXPECT_EQ(needle(DAY_NEEDLE).update_cb(&needle(DAY_NEEDLE)), 0.0);
    host.set(TOKEN_FUEL_TANK_SELECTOR, 2);
    call_selector(host);
    // The left main was lowered to 10 above, so selecting it again gives 10 of 80, or 12.5, and
    // not the earlier 50.
    EXPECT_EQ(needle(DAY_NEEDLE).update_cb(&needle(DAY_NEEDLE)), 12.5);
}

TEST_F(FuelTest, NeedlesShowTheQuantityOneUpdateLate)
{
    // The needles (positions 2 and 4) are updated before the placard (5),
    // which computes the quantity: a new tank shows on the next update.
    host.set(364, 1.0);
    host.set(TOKEN_FUEL_TANK_SELECTOR, 2);
    host.set(TOKEN_FUEL_LEFT_MAIN, 40.0);
    host.set(TOKEN_FUEL_CENTER, 20.0);

    const velko::GaugeState& fuel = host.gauge(fuel_gauge);
    // On the first update the needles return the starting 0, and only then does the placard
    // compute 50. Its own 0.0 here is a picture number, not a quantity.
    host.update();
    std::map<UINT32, double> values = module_test::callback_values(fuel);
    EXPECT_EQ(values, (std::map<UINT32, double>{{NIGHT_NEEDLE, 0.0}, {DAY_NEEDLE, 0.0}, {PLACARD, 0.0}}));
    host.update();
    values = module_test::callback_values(fuel);
    EXPECT_EQ(values, (std::map<UINT32, double>{{NIGHT_NEEDLE, 50.0}, {DAY_NEEDLE, 50.0}, {PLACARD, 0.0}}));

    host.set(TOKEN_FUEL_TANK_SELECTOR, 6);
    // The placard shows picture 1 for the center tank at once, while the needles still return the
    // 50 left by the previous update. The 20 of 20 now computed reaches them as 100 on the next
    // one.
    host.update();
    values = module_test::callback_values(fuel);
    EXPECT_EQ(values, (std::map<UINT32, double>{{NIGHT_NEEDLE, 50.0}, {DAY_NEEDLE, 50.0}, {PLACARD, 1.0}}));
    host.update();
    values = module_test::callback_values(fuel);
    EXPECT_EQ(values, (std::map<UINT32, double>{{NIGHT_NEEDLE, 100.0}, {DAY_NEEDLE, 100.0}, {PLACARD, 1.0}}));
}

TEST_F(FuelTest, NeedleFollowsAtThreeHundredRpmWhileTheDayLayerStays)
{
    // ALT on at exactly 300 rpm: enough for the needle, not for the lights.
    host.set(10, 1.0);
    host.set(364, 0.0);
    host.set(363, 1.0);
    host.set(390, 300.0);
    host.set(TOKEN_FUEL_TANK_SELECTOR, 3);
    host.set(TOKEN_FUEL_RIGHT_MAIN, 60.0);
    // Two updates are needed: the placard computes 60 of 80 in the first, and the needle can
    // return 75 only in the second.
    host.update(2);
    const std::map<UINT32, double> values = module_test::callback_values(host.gauge(fuel_gauge));
    EXPECT_EQ(values.at(DAY_NEEDLE), 75.0);
    // Positions 3 and 4 are the day face and needle, 1 and 2 the night pair. Although 10 is
    // switched on, the night pair must stay hidden at this engine speed.
    EXPECT_FALSE(hidden(fuel_gauge, 3));
    EXPECT_FALSE(hidden(fuel_gauge, 4));
    EXPECT_TRUE(hidden(fuel_gauge, 1));
    EXPECT_TRUE(hidden(fuel_gauge, 2));
}

// ---------------------------------------------------------------------------
// The knob
// ---------------------------------------------------------------------------

TEST_F(FuelTest, KnobSendsTheSelectorOn)
{
    const MOUSE_FUNCTION knob = knob_function();
    ASSERT_NE(knob, nullptr);
    struct Case {
        SINT32 selector;
        std::vector<ModuleHost::KeyEvent> events;
    };
    // Only 2, 3 and 6 make the knob send an event, one for each click. Other values are ignored,
    // including the extremes of the 32-bit range.
    for (const Case& c : std::vector<Case>{
             {2, {{EVENT_FROM_LEFT_MAIN, 0}}},
             {3, {{EVENT_FROM_RIGHT_MAIN, 0}}},
             {6, {{EVENT_FROM_CENTER, 0}}},
             {1, {}}, // the selector callback is sending the event already
             {0, {}},
             {4, {}},
             {5, {}},
             {7, {}},
             {-3, {}},
             {INT32_MIN, {}},
             {INT32_MAX, {}},
         }) {
        SCOPED_TRACE("selector " + std::to_string(c.selector));
        host.set(TOKEN_FUEL_TANK_SELECTOR, c.selector);
        host.clear_logs();
        PIXPOINT point = {3, 4};
        // The function returns 1 whether or not it sends an event, so the result does not tell a
        // caller if the selector was moved on.
        EXPECT_EQ(knob(&point, MOUSE_LEFTSINGLE), 1);
        // The knob makes a single lookup, of the selector, and reads no tank or power variable. It
        // works the same with the power off.
        EXPECT_EQ(host.lookups, (std::vector<UINT32>{TOKEN_FUEL_TANK_SELECTOR}));
        EXPECT_EQ(host.key_events, c.events);
        EXPECT_EQ(fuel_percent, 0.0) << "the knob computes no quantity";
    }
}

TEST_F(FuelTest, KnobUsesItsOwnRecordNotThePlacards)
{
    // The placard's record still says 2; the knob looks up its own and finds 6.
    placard().source_var.var_value.d = 2;
    host.set(TOKEN_FUEL_TANK_SELECTOR, 6);
    PIXPOINT point = {0, 0};
    // The flags are 0 here instead of MOUSE_LEFTSINGLE and the event is still expected, so the
    // function must not depend on the click type it is given.
    knob_function()(&point, 0);
    EXPECT_EQ(host.key_events, (std::vector<ModuleHost::KeyEvent>{{EVENT_FROM_CENTER, 0}}));
    // The placard's record must still hold 2: the lookup made for the knob may not write into it.
    EXPECT_EQ(placard().source_var.var_value.d, 2);
}

// ---------------------------------------------------------------------------
// Backlighting: the placard stays shown by day and by night
// ---------------------------------------------------------------------------

TEST(FuelBacklighting, LayersOfTwoAndThePlacardUntouched) { expect_backlighting(fuel_gauge, 2); }

TEST_F(FuelTest, PlacardShownByDayAndByNight)
{
    host.set(364, 1.0);
    // The panel lights are tried on and then off with the battery on, and the gauge callback is
    // run by hand after each change, since it is what hides or shows elements. The placard belongs
    // to neither layer and must stay visible both times.
    for (double lights : {1.0, 0.0}) {
        host.set(10, lights);
        fuel_gauge.gauge_callback(&fuel_gauge, PANEL_SERVICE_PRE_UPDATE, 0);
        EXPECT_FALSE(hidden(fuel_gauge, PLACARD)) << "panel lights " << lights;
    }
}

// ---------------------------------------------------------------------------
// Hostile values
// ---------------------------------------------------------------------------

// The knob's mouse function reads the selector as a whole number: at any
// value it returns 1 and sends at most the one event of a lettered position.
TEST_F(Gauges2Property, SelectorKnobAtEveryWholeNumber)
{
    MOUSE_FUNCTION knob = nullptr;
    for (const MOUSERECT* rect = fuel_gauge.mouse_rect; rect->rect_type != MOUSE_RECT_EOL; ++rect) {
        if (rect->rect_type == MOUSE_RECT_CHILD_FUNC) {
            knob = rect->mouse_function;
        }
    }
    ASSERT_NE(knob, nullptr);
    ModuleHost host(gauges2_module());
    property::HostileValues values(21);
    for (int i = 0; i < 20000; ++i) {
        const SINT32 selector = values.next_selector();
        // 307 is the selector variable that the knob looks up. A double holds every 32-bit whole
        // number exactly, so the conversion loses nothing, even at the extremes.
        host.set(307, double(selector));
        host.clear_logs();
        // The click position and the flags are arbitrary bits, because neither may change the
        // return value or the event.
        PIXPOINT point = {SINT32(values.bits()), SINT32(values.bits())};
        ASSERT_EQ(knob(&point, FLAGS32(values.bits())), 1) << "selector " << selector;
        // 0 stands for no event. Selector 1 belongs to that group too, since the placard callback
        // already sends the event there.
        const UINT32 expected = selector == 2 ? 0x101A9 : selector == 3 ? 0x101A5 : selector == 6 ? 0x101A6 : 0;
        if (expected == 0) {
            // The assertions stop the test at the first bad value, which the message names,
            // instead of reporting up to 20000 failures.
            ASSERT_TRUE(host.key_events.empty()) << "selector " << selector;
        } else {
            ASSERT_EQ(host.key_events, (std::vector<ModuleHost::KeyEvent>{{expected, 0}})) << "selector " << selector;
        }
    }
}

} // namespace
} // namespace gauges2_test
