// The update cycle, failures, needle speed, host variables, the event
// model, the mouse rules and the load checks, on a small gauge built here.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/host.h"
#include "host_fixture.h"
#include "core/module.h"

namespace {

using host_fixture::Rgb;
using velko::Host;

// The callbacks are plain function pointers without a user argument, so what they record and what
// they return goes through globals. They outlive a single test, which is why the fixture resets
// them.
std::vector<std::string> trace; // what the callbacks saw, in call order
double needle_result = 0.0;

// Records the source value that the host stored in the element before the call, then returns
// needle_result whatever that value was. A test can so tell the input of a callback from its
// result.
FLOAT64 needle_cb(PELEMENT_NEEDLE needle)
{
    trace.push_back("needle source " + std::to_string(needle->source_var.var_value.n));
    return needle_result;
}
double icon_result = 1.0;
// The comma operator records the call first and then yields the result.
FLOAT64 icon_cb(PELEMENT_ICON) { return trace.push_back("icon"), icon_result; }
FLOAT64 moving_y_cb(PELEMENT_MOVING_IMAGE) { return trace.push_back("moving y"), 0.5; }
// Returns its source value unchanged, so a test steers the sprite by setting variable 80.
FLOAT64 sprite_rotation_cb(PELEMENT_SPRITE sprite)
{
    trace.push_back("sprite rotation");
    return sprite->rotation.source_var.var_value.n;
}
void gauge_cb(PGAUGEHDR, SINT32 service, UINT32) { trace.push_back("gauge " + std::to_string(service)); }

PIXPOINT click_point{-1, -1};
FLAGS32 click_flags = 0;
// Copies the point, because the pointer belongs to the caller and the test looks at it only after
// the click has returned.
SINT32 mouse_fn(PPIXPOINT point, FLAGS32 flags)
{
    click_point = *point;
    click_flags = flags;
    trace.push_back("mouse function");
    return 1;
}

// Ignores its operation and returns a value that the test of host.call can recognise.
UINT32 routine_install(UINT32) { return 7; }

// The two ids must differ from each other and from FAIL_NONE, which ends a failure list.
constexpr UINT32 FAIL_TEST_ZERO = 20;
constexpr UINT32 FAIL_TEST_FREEZE = 6;
constexpr UINT32 HELP_GAUGE = 0xAB61, HELP_KNOB = 0xAB3A;

// A gauge of 100 x 80: background, needle (pivot 50,50; 0 up, 100 right;
// 6 degrees a second; hidden), icon of 3 pictures, moving image, sprite.
struct TestModule {
    // Each point pairs a place on the background with a value. Seen from the pivot at (50, 50),
    // value 0 at (50, 0) points up, -90 degrees, and value 100 at (100, 50) points right, 0
    // degrees.
    const NONLINEARITY table[2] = {{{50, 0}, 0.0, 0.0}, {{100, 50}, 100.0, 0.0}};
    // The order matters: when both failures are active, the first listed record decides. The
    // needle and the icon share this list.
    const FAILURE_RECORD failures[3] = {{FAIL_TEST_ZERO, FAIL_ACTION_ZERO}, {FAIL_TEST_FREEZE, FAIL_ACTION_FREEZE}, {FAIL_NONE, 0}};
    // From here on the records point at one another inside this object. A copy would still point
    // into the original, so a TestModule has to stay where it was built.
    GAUGEHDR gauge{};
    ELEMENT_STATIC_IMAGE background{};
    ELEMENT_NEEDLE needle{};
    ELEMENT_ICON icon{};
    ELEMENT_MOVING_IMAGE moving{};
    ELEMENT_SPRITE sprite{};
    PELEMENT_HEADER root_list[2]{};
    // next[i] is the list that follows element i: one pointer and a null that ends it. Five
    // elements need four such lists; the sprite's own next_element stays null and ends the chain.
    PELEMENT_HEADER next[4][2]{};
    MOUSERECT mouse[8]{};
    // The PANELS pointer starts null and is filled in when a host loads the module, so calls
    // through it have to wait until then.
    IMPORT_TABLE import_table{{PANELS_ENTRY_FSAPI, nullptr}, {0, nullptr}};
    GAUGESLINKAGE linkage{};
    // An element names only its first bitmap and the others follow by number: the icon takes
    // 0x1002 to 0x1004, while the strip and the texture each find their window at the next id. The
    // strip is 10 x 30 behind a window of 10 x 10, which leaves a travel of 20 down and none
    // across.
    std::map<uint32_t, std::vector<uint8_t>> dibs = {
        {0x1000, host_fixture::solid(100, 80, {10, 10, 10})},
        {0x1001, host_fixture::solid(40, 4, {200, 200, 200})},
        {0x1002, host_fixture::solid(4, 4, {1, 0, 0})},
        {0x1003, host_fixture::solid(4, 4, {2, 0, 0})},
        {0x1004, host_fixture::solid(4, 4, {3, 0, 0})},
        {0x1005, host_fixture::solid(10, 30, {9, 9, 9})}, // strip
        {0x1006, host_fixture::solid(10, 10, {1, 1, 1})}, // its window
        {0x1007, host_fixture::solid(20, 20, {7, 7, 7})}, // texture
        {0x1008, host_fixture::solid(8, 8, {1, 1, 1})}, // its window
    };

    TestModule()
    {
        // Fills the fields common to all kinds. The pointer back to the gauge is required: a load
        // refuses an element whose owner is missing.
        auto header = [this](ELEMENT_HEADER& h, UINT32 type, UINT32 id, SINT32 x, SINT32 y) {
            h.element_type = type;
            h.resource_id = id;
            h.position = {x, y};
            h.gauge_header = &gauge;
        };
        header(background.header, ELEMENT_TYPE_STATIC_IMAGE, 0x1000, 0, 0);
        header(needle.header, ELEMENT_TYPE_NEEDLE, 0x1001, 50, 50);
        needle.header.failure_systems = failures;
        // Hidden on purpose, to show that a hidden element is still updated.
        needle.header.image_flags = IMAGE_HIDDEN;
        needle.source_var.id = 61;
        needle.update_cb = needle_cb;
        needle.needle_pivot = {5, 2};
        needle.nonlinearity = table;
        needle.nonlinearity_count = 2;
        // At 18 updates a second this allows a third of a degree per update.
        needle.max_degrees_per_second = 6.0;
        header(icon.header, ELEMENT_TYPE_ICON, 0x1002, 0, 0);
        icon.header.failure_systems = failures;
        icon.update_cb = icon_cb;
        icon.switch_count = 3;
        header(moving.header, ELEMENT_TYPE_MOVING_IMAGE, 0x1005, 10, 10);
        moving.x.source_var.id = 83; // no callback: the source value
        moving.x.max = 1.0;
        moving.y.max = 1.0;
        moving.y.update_cb = moving_y_cb;
        header(sprite.header, ELEMENT_TYPE_SPRITE, 0x1007, 60, 10);
        sprite.texture_scale_x = sprite.texture_scale_y = 1.0f;
        sprite.rotation.source_var.id = 80;
        sprite.rotation.update_cb = sprite_rotation_cb;
        sprite.rotation.scale = 2.0;
        // The order of this chain is the order of the updates, and also the index that the tests
        // pass to element().
        PELEMENT_HEADER chain[] = {&background.header, &needle.header, &icon.header, &moving.header, &sprite.header};
        for (int i = 0; i < 4; ++i) {
            next[i][0] = chain[i + 1];
            chain[i]->next_element = next[i];
        }
        root_list[0] = &background.header;

        // Whole gauge (help), a knob parent (help, no cursor) holding a
        // function child (cursor 5) and an event child (cursor 1, no left flag).
        mouse[0] = {MOUSE_RECT_PARENT, {0, 0, 0, 0}, CURSOR_NONE, HELP_GAUGE, 0, 0, nullptr};
        // Child rectangles count from their parent's corner. The function child thus covers x 20
        // to 39 and the event child x 40 to 59, both at y 40 to 59.
        mouse[1] = {MOUSE_RECT_PARENT, {20, 40, 40, 20}, CURSOR_NONE, HELP_KNOB, 0, 0, nullptr};
        mouse[2] = {MOUSE_RECT_CHILD_FUNC, {0, 0, 20, 20}, CURSOR_HAND, 0, MOUSE_LEFTSINGLE, 0, mouse_fn};
        mouse[3] = {MOUSE_RECT_CHILD_EVENT, {20, 0, 20, 20}, CURSOR_UPARROW, 0, MOUSE_DOWN_REPEAT, 0x1015B, nullptr};
        // Closes the knob, so the next entry is again a child of the whole gauge. Each parent
        // needs its own end before the list's end.
        mouse[4] = {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr};
        mouse[5] = {MOUSE_RECT_CHILD_EVENT, {0, 0, 10, 10}, CURSOR_DOWNARROW, 0, MOUSE_LEFTSINGLE, 0x102C1, nullptr};
        mouse[6] = {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr};
        mouse[7] = {MOUSE_RECT_EOL, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr};

        gauge.gauge_header_version = GAUGEHDR_VERSION_700;
        gauge.gauge_name = "Velkotest";
        gauge.elements_list = root_list;
        gauge.install_routine = routine_install;
        gauge.mouse_rect = mouse;
        gauge.gauge_callback = gauge_cb;
        linkage.module_id = MODULE_ID_GAUGES;
        // The other slots stay null, which ends the table after one gauge.
        linkage.gauge_table[0] = &gauge;
    }

    // Builds the module from the records in memory, without a file. The lambda stands in for the
    // resources and answers nullopt for an id not in dibs, which is how a test makes a bitmap
    // missing. The records must outlive the result, since the import table and the elements are
    // used in place.
    std::unique_ptr<velko::LoadedModule> load()
    {
        return velko::module_from_records("test.gau", &import_table, &linkage,
                                          [this](UINT32 id) -> std::optional<std::vector<uint8_t>> {
                                              auto found = dibs.find(id);
                                              if (found == dibs.end()) {
                                                  return std::nullopt;
                                              }
                                              return found->second;
                                          });
    }
};

class HostUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the load and not after it, because the load itself calls the gauge
        // callback and one test checks that record.
        trace.clear();
        needle_result = 0.0;
        icon_result = 1.0;
        loaded = records.load();
        host.load(*loaded);
        // The name is stored as Velkotest, so this also shows that the lookup ignores case.
        gauge = host.find_gauge("VELKOTEST");
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
        // gauge.
        ASSERT_NE(gauge, nullptr);
    }
    const velko::ElementState& element(size_t position) const { return gauge->elements[position]; }

    // Members are destroyed in reverse order: the host goes first, then the loaded module, then
    // the records they use. Moving records below the others would leave them pointing at a
    // destroyed object.
    TestModule records;
    std::unique_ptr<velko::LoadedModule> loaded;
    Host host;
    velko::GaugeState* gauge = nullptr;
};

TEST_F(HostUpdate, LoadWritesPanelsAndRunsTheInstallServices)
{
    EXPECT_EQ(records.import_table.panels.fnptr, &Host::panels());
    // Four service calls at load, in this order, before any update has run.
    EXPECT_EQ(trace, (std::vector<std::string>{"gauge 2", "gauge 3", "gauge 4", "gauge 5"}));
}

TEST_F(HostUpdate, CallsTheGaugeThenEveryElementInOrderHiddenOrNot)
{
    // Drops the service calls of the load, so the comparison below holds one update only.
    trace.clear();
    host.set_variable(61, 42.0);
    host.update();
    EXPECT_EQ(trace, (std::vector<std::string>{"gauge 6", "needle source 42.000000", "icon", "moving y", "sprite rotation"}));
    EXPECT_TRUE(element(1).updated); // hidden, still updated
}

TEST_F(HostUpdate, MapsValuesOntoEveryKind)
{
    needle_result = 50.0;
    host.set_variable(83, 0.25);
    host.set_variable(80, 4.0);
    host.update();
    // Half way from value 0 at -90 degrees to value 100 at 0 degrees.
    EXPECT_NEAR(element(1).target, -45.0, 1e-9);
    EXPECT_NEAR(element(1).angle, -45.0, 1e-9); // placed at its target on its first update
    EXPECT_EQ(element(2).picture, 1u);
    EXPECT_DOUBLE_EQ(element(3).value[0], 0.25); // the x axis takes its source value
    EXPECT_DOUBLE_EQ(element(3).dy, 10.0); // y 0.5 of a travel of 20
    EXPECT_DOUBLE_EQ(element(3).dx, 0.0); // strip no wider than its window
    EXPECT_DOUBLE_EQ(element(4).degrees, 8.0);
}

// An icon's picture and a strip's offsets are mapped again only when their
// input changes bit for bit, and that input holds everything the mapping
// reads from the record: after each change (of the value or of the record
// itself) the result is the mapping function's for the input now.
TEST_F(HostUpdate, TheMappingFollowsEveryChangeOfItsInput)
{
    struct Step {
        const char* change;
        void (*apply)(TestModule&);
    };
    // The steps add up, as records and icon_result are not reset between them: a scale has its
    // effect only after the step that selects the scaled type. Moving or removing a step changes
    // what the later ones test. The step from 0 to -0 changes nothing but the sign bit.
    const Step steps[] = {
        {"nothing", [](TestModule&) {}},
        {"value 2", [](TestModule&) { icon_result = 2.0; }},
        {"two pictures", [](TestModule& m) { m.icon.switch_count = 2; }},
        {"nine pictures", [](TestModule& m) { m.icon.switch_count = 9; }},
        {"scaled", [](TestModule& m) { m.icon.switch_type = ICON_SWITCH_TYPE_SCALED; }},
        {"scale 4", [](TestModule& m) { m.icon.scale = 4.0; }},
        {"scale 16", [](TestModule& m) { m.icon.scale = 16.0; }},
        {"value 0", [](TestModule&) { icon_result = 0.0; }},
        {"value -0", [](TestModule&) { icon_result = -0.0; }},
        {"value NaN", [](TestModule&) { icon_result = std::nan(""); }},
        {"value 7.5, type 0", [](TestModule& m) { icon_result = 7.5, m.icon.switch_type = 0; }},
        {"y range 0 to 2", [](TestModule& m) { m.moving.y.max = 2.0; }},
        {"y range -1 to 2", [](TestModule& m) { m.moving.y.min = -1.0; }},
        {"y range reversed", [](TestModule& m) { m.moving.y.min = 2.0, m.moving.y.max = -1.0; }},
        {"y range -0 to 0", [](TestModule& m) { m.moving.y.min = -0.0, m.moving.y.max = 0.0; }},
        {"y range 0 to 1", [](TestModule& m) { m.moving.y.min = 0.0, m.moving.y.max = 1.0; }},
    };
    // Compares bits, because == takes 0 and -0 for equal and never finds a NaN equal to itself.
    auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    for (const Step& step : steps) {
        step.apply(records);
        // The first update meets the changed input, the second the same input again, so both a
        // fresh mapping and a kept result are checked.
        for (int update = 0; update < 2; ++update) {
            host.update();
            const ELEMENT_ICON& icon = records.icon;
            EXPECT_EQ(element(2).picture, velko::icon_picture(icon.switch_type, icon.switch_count, icon.scale, icon_result))
                << step.change;
            const ELEMENT_MOVING_IMAGE& moving = records.moving;
            // 0.5 is what moving_y_cb returns; 30 and 10 are the heights of the strip and of its
            // window.
            EXPECT_TRUE(same(element(3).dy, velko::moving_offset(0.5, moving.y.min, moving.y.max, 30, 10)))
                << step.change << ": " << element(3).dy;
        }
    }
}

TEST_F(HostUpdate, NeedleMovesAtItsSpeed)
{
    host.update(); // placed at 0: -90
    needle_result = 100.0; // target 0
    host.update();
    // One update is 1/18 second, so at 6 degrees a second the needle moves 6/18 of a degree,
    // although its target is 90 degrees away.
    EXPECT_NEAR(element(1).angle, -90.0 + 6.0 / 18.0, 1e-9);
    // With the update before, these make 18, a full second and 6 degrees in all.
    host.update(17);
    EXPECT_NEAR(element(1).angle, -84.0, 1e-9);
    // The remaining 84 degrees at 6 a second take 14 seconds.
    host.update(18 * 14);
    EXPECT_NEAR(element(1).angle, 0.0, 1e-9); // arrived, and holds
}

// The drawn angle after every update is the step's from the angle before,
// bit for bit (the first update places the needle), whether the needle
// moves, arrives, stands at its target or is sent to a target that is not
// a number or not finite; at each speed.
TEST_F(HostUpdate, TheDrawnAngleIsTheStepsAtEveryUpdate)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Most values come more than once in a row, so the needle is also updated while its target
    // stays the same. The change from 0 to -0.0 and the non-finite values test inputs that
    // ordinary comparisons treat specially.
    const double values[] = {10, 10, 10, 50, 50, 50, 49.9, 49.9, 100, 100, std::nan(""), std::nan(""), 30, 30,
                             inf, inf, -inf, 0, 0, -0.0, -0.0, 0, 75, 75, 75};
    auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    // 6 leaves the needle on its way for many updates, 0 means no limit, 400 allows about 22.2
    // degrees an update, and 1e6 reaches a target at once.
    for (double speed : {6.0, 0.0, 400.0, 1e6}) {
        records.needle.max_degrees_per_second = speed;
        // A new host for each speed has a needle not yet placed, so its first update again sets
        // the angle without a step.
        Host fresh;
        fresh.load(*loaded);
        const velko::ElementState& needle = fresh.find_gauge("Velkotest")->elements[1];
        bool first = true;
        for (int round = 0; round < 3; ++round) {
            for (double value : values) {
                // Taken before the update, which overwrites the angle that the expected step
                // starts from.
                const double before = needle.angle;
                needle_result = value;
                fresh.update();
                const double target = needle.target;
                const double want = first ? target : velko::needle_step(before, target, speed, velko::UPDATE_SECONDS);
                EXPECT_TRUE(same(needle.angle, want)) << "speed " << speed << ", value " << value << ": " << needle.angle
                                                      << " from " << before << ", not " << want;
                first = false;
            }
        }
    }
}

TEST_F(HostUpdate, NeedleOfSpeedZeroJumps)
{
    // The speed is changed after the load and still takes effect, as the host reads it from the
    // record.
    records.needle.max_degrees_per_second = 0.0;
    host.update();
    needle_result = 100.0;
    host.update();
    // The whole 90 degrees in one update: speed 0 lifts the limit and does not stop the needle.
    EXPECT_NEAR(element(1).angle, 0.0, 1e-9);
}

TEST_F(HostUpdate, FreezeKeepsTheValueButStillCallsTheCallback)
{
    needle_result = 20.0;
    host.update();
    const double before = element(1).target;
    host.set_failure(FAIL_TEST_FREEZE, true);
    needle_result = 80.0;
    trace.clear();
    host.update(5);
    // Variable 61 was never set, so the source reads 0. Five entries for five updates show that a
    // frozen element still has its callback called.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "needle source 0.000000"), 5);
    EXPECT_EQ(element(1).target, before);
    EXPECT_EQ(element(1).failed, UINT32(FAIL_ACTION_FREEZE));
    EXPECT_DOUBLE_EQ(element(1).value[0], 80.0); // the callback's result is still seen
    host.set_failure(FAIL_TEST_FREEZE, false);
    host.update();
    // The target is compared and not the angle, which still has to travel there at the needle's
    // speed.
    EXPECT_NEAR(element(1).target, velko::needle_angle(element(1).scale, 80.0), 1e-12);
    EXPECT_EQ(element(1).failed, UINT32(FAIL_ACTION_NONE));
}

TEST_F(HostUpdate, ZeroMakesTheValueZeroAndTheFirstActiveRecordDecides)
{
    needle_result = 100.0;
    // Set first, yet it loses: the place in the failure list counts, not the order of activation.
    host.set_failure(FAIL_TEST_FREEZE, true);
    host.set_failure(FAIL_TEST_ZERO, true); // listed first: it decides
    host.update();
    // The callback returned 100, which would give 0 degrees; the failure turns the value into 0
    // and so the target into -90.
    EXPECT_NEAR(element(1).target, -90.0, 1e-9);
    EXPECT_EQ(element(2).picture, 0u);
    EXPECT_EQ(element(2).failed, UINT32(FAIL_ACTION_ZERO));
    EXPECT_EQ(element(3).failed, UINT32(FAIL_ACTION_NONE)); // no failure list
}

TEST_F(HostUpdate, NonFiniteCallbackValuesStayDefined)
{
    for (double value : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        needle_result = value;
        // The sprite returns this variable as its rotation, so it goes through the same update
        // with the bad value.
        host.set_variable(80, value);
        host.update();
        EXPECT_TRUE(std::isfinite(element(1).target)) << value;
        EXPECT_TRUE(std::isfinite(element(1).angle)) << value;
    }
}

TEST(HostVariables, TheTankSelectorIsAWholeNumberInAZeroedUnion)
{
    Host host;
    struct Case {
        double stored;
        SINT32 read;
    };
    // The fraction is dropped toward zero, so -3.5 reads -3. Values past either end of the 32-bit
    // range stop at that end, and NaN reads 0.
    const Case cases[] = {{2.0, 2}, {2.9, 2}, {-3.5, -3}, {std::nan(""), 0}, {1e20, INT32_MAX}, {-1e20, INT32_MIN}};
    for (const Case& c : cases) {
        host.set_variable(TOKEN_FUEL_TANK_SELECTOR, c.stored);
        MODULE_VAR var{TOKEN_FUEL_TANK_SELECTOR, {}};
        var.var_value.n = -1.0; // all bits set in the upper half
        host.lookup(&var);
        VAR_VALUE expected{};
        // Only the integer half is written over the zeroed union, so comparing all its bytes also
        // catches a lookup that leaves old bits in the other half.
        expected.d = c.read;
        EXPECT_EQ(std::memcmp(&var.var_value, &expected, sizeof expected), 0) << c.stored;
    }
    // Other tokens, in the flat array or beyond it: the float fills the
    // union; a token never set reads 0.
    for (UINT32 token : {61u, 1023u, 1024u, 70000u}) {
        MODULE_VAR other{token, {}};
        // Starts from something other than 0, so that a lookup which writes nothing is noticed.
        other.var_value.d = -1;
        host.lookup(&other);
        // Compared as bits, which accepts 0 but not -0.
        EXPECT_EQ(std::bit_cast<uint64_t>(other.var_value.n), 0u) << token;
        host.set_variable(token, -1.25);
        host.lookup(&other);
        EXPECT_EQ(other.var_value.n, -1.25) << token;
    }
}

TEST(HostVariables, ClockSecondFollowsHostTimeUntilSet)
{
    Host host;
    // The host's own reading and a module's lookup agree.
    auto second = [&] {
        MODULE_VAR var{TOKEN_CLOCK_SECOND, {}};
        host.lookup(&var);
        EXPECT_EQ(var.var_value.n, host.variable(TOKEN_CLOCK_SECOND));
        return host.variable(TOKEN_CLOCK_SECOND);
    };
    EXPECT_EQ(second(), 0.0);
    host.update(17);
    // 17 updates make 17/18 of a second, and the clock counts whole seconds only.
    EXPECT_EQ(second(), 0.0);
    host.update(1);
    EXPECT_EQ(second(), 1.0);
    // Together with the 18 before, 18 * 60 updates have run.
    host.update(18 * 59);
    EXPECT_EQ(second(), 0.0); // 60 seconds: wrapped
    host.set_variable(TOKEN_CLOCK_SECOND, 30.0);
    host.update(18 * 5);
    // A value set by hand stays, even though five more seconds of host time have passed.
    EXPECT_EQ(second(), 30.0);
}

TEST(HostEvents, EventModel)
{
    struct Case {
        UINT32 token;
        double before;
        UINT32 event;
        double after;
    };
    // A switch turns any value but 0 into 0, so 0.5 becomes 0. Variable 328 moves to the next of
    // 0, 8192 and 16383, so 4000 goes up to 8192 and 9000 down to it. Variable 76 is first brought
    // into 28.10 to 31.50 and then stepped by 0.01: from 0, up gives 28.11, and from 40, down
    // gives 31.49. The last event matches no rule and changes nothing.
    const Case cases[] = {
        {364, 0, 0x102C1, 1},       {364, 1, 0x102C1, 0},       {364, 0.5, 0x102C1, 0},     {363, 0, 0x102C2, 1},
        {367, 0, 0x102BD, 1},       {13, 0, 0x10142, 1},        {11, 0, 0x10018, 1},        {619, 0, 0x1034B, 1},
        {10, 1, 0x100D6, 0},        {328, 0, 0x100DE, 8192},    {328, 8192, 0x100DE, 16383}, {328, 16383, 0x100DE, 16383},
        {328, 4000, 0x100DE, 8192}, {328, 16383, 0x100DF, 8192}, {328, 8192, 0x100DF, 0},    {328, 0, 0x100DF, 0},
        {328, 9000, 0x100DF, 8192}, {76, 29.92, 0x1015B, 29.93}, {76, 29.92, 0x1015C, 29.91}, {76, 31.50, 0x1015B, 31.50},
        {76, 28.10, 0x1015C, 28.10}, {76, 0, 0x1015B, 28.11},    {76, 0, 0x1015C, 28.10},    {76, 40, 0x1015C, 31.49},
        {307, 2, 0x101A9, 3},       {307, 3, 0x101A5, 6},       {307, 6, 0x101A6, 2},       {364, 0, 0x12345, 0},
    };
    for (const Case& c : cases) {
        // A new host for each case, so that the log holds this one event and no variable carries
        // over.
        Host host;
        host.set_variable(c.token, c.before);
        host.key_event(c.event, 0, velko::EventSource::code);
        EXPECT_DOUBLE_EQ(host.variable(c.token), c.after) << std::hex << c.event << " from " << c.before;
        const auto logged = host.take_events();
        // Holds for the event without effect too: it is logged although it changed nothing.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].id, c.event);
        EXPECT_TRUE(host.take_events().empty()); // taking clears the log
    }
}

TEST_F(HostUpdate, HoverFindsTheInnermostAreaAndTheNearestHelp)
{
    struct Case {
        SINT32 x, y;
        UINT32 help;
        std::optional<SINT32> cursor;
    };
    // The points sit on both sides of the edges: an area includes its left and top edge but not
    // its right and bottom one, so x 39 is in the first child, 40 in the second and 60 in none.
    // The children have help id 0, so the help comes from the nearest parent that has one, while a
    // cursor is not inherited.
    const Case cases[] = {
        {5, 5, HELP_GAUGE, CURSOR_DOWNARROW}, {15, 5, HELP_GAUGE, std::nullopt},    {99, 79, HELP_GAUGE, std::nullopt}, {100, 5, 0, std::nullopt},
        {20, 40, HELP_KNOB, CURSOR_HAND},    {39, 59, HELP_KNOB, CURSOR_HAND},   {40, 40, HELP_KNOB, CURSOR_UPARROW},
        {59, 59, HELP_KNOB, CURSOR_UPARROW}, {60, 59, HELP_GAUGE, std::nullopt}, {20, 60, HELP_GAUGE, std::nullopt},
        {-1, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const velko::HoverResult result = host.hover(*gauge, c.x, c.y);
        EXPECT_EQ(result.help_id, c.help) << c.x << "," << c.y;
        EXPECT_EQ(result.cursor, c.cursor) << c.x << "," << c.y;
    }
}

TEST_F(HostUpdate, ClickCallsTheFunctionWithThePointInTheChild)
{
    trace.clear();
    EXPECT_TRUE(host.click(*gauge, 27, 45, velko::Button::left).empty());
    EXPECT_EQ(trace, std::vector<std::string>{"mouse function"});
    // 27 less the knob's left edge at 20 gives 7, and 45 less its top at 40 gives 5; the child
    // starts at the knob's corner.
    EXPECT_EQ(click_point.x, 7);
    EXPECT_EQ(click_point.y, 5);
    EXPECT_EQ(click_flags, MOUSE_LEFTSINGLE);
}

TEST_F(HostUpdate, ClickActsOnlyOnLeftSingleAreas)
{
    // The up-arrow child lacks MOUSE_LEFTSINGLE: nothing.
    EXPECT_TRUE(host.click(*gauge, 45, 45, velko::Button::left).empty());
    trace.clear();
    // Both areas ask for a left single click only, so neither the function nor the event may
    // answer to another button.
    for (velko::Button button : {velko::Button::right, velko::Button::double_left}) {
        EXPECT_TRUE(host.click(*gauge, 27, 45, button).empty());
        EXPECT_TRUE(host.click(*gauge, 5, 5, button).empty());
    }
    EXPECT_TRUE(trace.empty());
    const auto raised = host.click(*gauge, 5, 5, velko::Button::left);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].id, 0x102C1u);
    EXPECT_EQ(raised[0].source, velko::EventSource::mouse);
    // The click does more than report the event: it also carries it out, turning variable 364 from
    // 0 to 1.
    EXPECT_EQ(host.variable(364), 1.0);
}

TEST_F(HostUpdate, CallReachesTheRoutineAndRecordsItsOperation)
{
    UINT32 result = 0;
    EXPECT_TRUE(host.call(*gauge, velko::Routine::install, 5, &result).empty()); // the test routine calls nothing
    EXPECT_EQ(result, 7u);
    // The test gauge leaves its query routine null, which must give an error and not a call
    // through a null pointer.
    EXPECT_THROW(host.call(*gauge, velko::Routine::query, 0), velko::Error); // no query routine
}

// The PANELS context: the calls a module makes through its import table
// reach the newest host alive, or the host running the module's code.
double looked_up(const TestModule& module, UINT32 token)
{
    MODULE_VAR var{token, {}};
    // Filled in beforehand, so a lookup that writes nothing gives -1 and cannot pass for a
    // variable that reads 0.
    var.var_value.n = -1.0;
    module.import_table.panels.fnptr->lookup_var(&var);
    return var.var_value.n;
}

// A callback gets only its element, so the module it should call through is passed here. It must
// be set before a host updates that module and must not be used after the module has gone.
const TestModule* panels_module = nullptr;
FLOAT64 needle_looks_up_token_61(PELEMENT_NEEDLE) { return looked_up(*panels_module, 61); }

TEST(HostPanels, TwoHostsOneAfterTheOther)
{
    TestModule module;
    const std::unique_ptr<velko::LoadedModule> loaded = module.load();
    {
        Host first;
        first.load(*loaded);
        first.set_variable(61, 1.0);
        EXPECT_EQ(looked_up(module, 61), 1.0);
    }
    Host second;
    second.set_variable(61, 2.0);
    // The import table was filled by the first host and stays usable after it, because it points
    // at a table shared by all hosts and not into one of them.
    EXPECT_EQ(module.import_table.panels.fnptr, &Host::panels()); // still the one table
    EXPECT_EQ(looked_up(module, 61), 2.0);
    second.load(*loaded);
    EXPECT_EQ(looked_up(module, 61), 2.0);
}

TEST(HostPanels, NestedHostsHandTheCallsBack)
{
    TestModule module;
    // Replaced before the load, so the needle's value shows which host answered while the module's
    // code was running.
    module.needle.update_cb = needle_looks_up_token_61;
    panels_module = &module;
    const std::unique_ptr<velko::LoadedModule> loaded = module.load();
    Host outer;
    outer.set_variable(61, 1.0);
    outer.load(*loaded);
    {
        Host inner;
        inner.set_variable(61, 2.0);
        // Only the outer host loaded the module, yet the inner one answers, being the newest
        // alive.
        EXPECT_EQ(looked_up(module, 61), 2.0);
        outer.update(); // the module's code, run by the outer host, reaches it
        EXPECT_EQ(outer.find_gauge("Velkotest")->elements[1].value[0], 1.0);
        // After its update the outer host has handed the calls back to the inner one.
        EXPECT_EQ(looked_up(module, 61), 2.0);
    }
    EXPECT_EQ(looked_up(module, 61), 1.0);

    // Two hosts that go in the order they came: the newer stays in effect.
    auto older = std::make_unique<Host>();
    auto newer = std::make_unique<Host>();
    older->set_variable(61, 3.0);
    newer->set_variable(61, 4.0);
    // The host that goes is not the one in effect, so nothing may change for the newer one.
    older.reset();
    EXPECT_EQ(looked_up(module, 61), 4.0);
    newer.reset();
    // The calls fall back to the outer host, passing over the older one, which has already gone.
    EXPECT_EQ(looked_up(module, 61), 1.0);
    panels_module = nullptr;
}

// After the last host has gone a module's call would read a stale record
// or lose its event: the program stops and names the call.
TEST(HostPanelsDeathTest, ACallWithNoHostAliveStopsTheProgram)
{
    TestModule module;
    const std::unique_ptr<velko::LoadedModule> loaded = module.load();
    {
        // The host has to load the module once to fill in its PANELS pointer, and then goes at the
        // end of this block.
        Host host;
        host.load(*loaded);
    }
    const PANELS& panels = *module.import_table.panels.fnptr;
    // EXPECT_DEATH runs its statement in a child process, so the test itself goes on and can try
    // three calls in turn. The text is matched against what the child wrote to stderr.
    EXPECT_DEATH(looked_up(module, 61), "PANELS lookup_var of token 61 with no Host alive");
    EXPECT_DEATH(panels.trigger_key_event(0x102C1, 0), "PANELS trigger_key_event of event 0x102C1 with no Host alive");
    EXPECT_DEATH(panels.element_list_update(&module.background.header), "PANELS element_list_update with no Host alive");
}

// Load checks: each case breaks one thing of an otherwise good module.
TEST(HostLoad, RefusesBrokenGaugeTables)
{
    struct Case {
        const char* what;
        void (*breaks)(TestModule&);
    };
    // A chain that loops leads from the moving image back to the background, so it never reaches a
    // null. In the case of the extra end, entry 4 closes the knob and entry 5 the gauge, which
    // leaves entry 6 with nothing to close. A bitmap of 30 bytes is shorter than its 40-byte
    // header.
    const Case cases[] = {
        {"version", [](TestModule& m) { m.gauge.gauge_header_version = 699; }},
        {"no name", [](TestModule& m) { m.gauge.gauge_name = ""; }},
        {"null name", [](TestModule& m) { m.gauge.gauge_name = nullptr; }},
        {"no elements", [](TestModule& m) { m.gauge.elements_list = nullptr; }},
        {"no root", [](TestModule& m) { m.root_list[0] = nullptr; }},
        {"chain loops", [](TestModule& m) { m.next[3][0] = &m.background.header; }},
        {"element type", [](TestModule& m) { m.icon.header.element_type = 9; }},
        {"owner", [](TestModule& m) { m.icon.header.gauge_header = nullptr; }},
        {"needle table", [](TestModule& m) { m.needle.nonlinearity = nullptr; }},
        {"needle points", [](TestModule& m) { m.needle.nonlinearity_count = 0; }},
        {"needle speed", [](TestModule& m) { m.needle.max_degrees_per_second = -1.0; }},
        {"icon pictures", [](TestModule& m) { m.icon.switch_count = 0; }},
        {"missing picture", [](TestModule& m) { m.icon.header.resource_id = 0x1007; }}, // 0x1009 is missing
        {"missing window", [](TestModule& m) { m.dibs.erase(0x1006); }},
        {"broken bitmap", [](TestModule& m) { m.dibs[0x1000].resize(30); }},
        {"open parent", [](TestModule& m) { m.mouse[6].rect_type = MOUSE_RECT_EOL; }},
        {"extra end", [](TestModule& m) { m.mouse[5].rect_type = MOUSE_RECT_END_PARENT; m.mouse[7].rect_type = MOUSE_RECT_END_PARENT; }},
        {"mouse kind", [](TestModule& m) { m.mouse[5].rect_type = 17; }},
        {"function", [](TestModule& m) { m.mouse[2].mouse_function = nullptr; }},
        {"linkage id", [](TestModule& m) { m.linkage.module_id = 0x12; }},
        {"empty table", [](TestModule& m) { m.linkage.gauge_table[0] = nullptr; }},
        {"import entry", [](TestModule& m) { m.import_table.panels.id = 0x0E; }},
        {"same name twice", [](TestModule& m) { m.linkage.gauge_table[1] = &m.gauge; }},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one fault cannot hide behind the fault of the case
        // before.
        TestModule module;
        c.breaks(module);
        EXPECT_THROW(module.load(), velko::Error) << c.what;
    }
    // The control: the unchanged module loads, so the refusals above come from the one thing each
    // case broke.
    TestModule good;
    EXPECT_NO_THROW(good.load());
}

} // namespace
