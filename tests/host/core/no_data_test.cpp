// Which element shows which variable, held against the built modules: a
// variable marked without data reaches the elements that show it and no
// other, through their sources, their callbacks' lookups or the gauge's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "built_modules.h"
#include "core/host.h"
#include "tokens.h"

namespace {

using velko::Host;

// Every gauge loaded, the battery on and the selector on a main tank, every
// reading with a value, after one update.
std::unique_ptr<Host> powered_panel(double selector = 2)
{
    auto host = std::make_unique<Host>();
    for (const auto& module : host_fixture::built_modules()) {
        host->load(*module);
    }
    host->set_variable(TOKEN_BATTERY, 1);
    host->set_variable(TOKEN_FUEL_TANK_SELECTOR, selector);
    host->set_variable(TOKEN_ENGINE_RPM, 2300);
    host->update(1);
    return host;
}

// "Gauge:position" of every element the host draws without data.
std::vector<std::string> without_data(const Host& host)
{
    std::vector<std::string> found;
    for (const auto& gauge : host.gauges()) {
        for (const velko::ElementState& element : gauge->elements) {
            EXPECT_EQ(element.no_data, host.shows_no_data(*gauge, element)) << gauge->name;
            if (element.no_data) {
                found.push_back(gauge->name + ":" + std::to_string(element.position));
            }
        }
    }
    return found;
}

TEST(NoData, AMarkedVariableReachesTheElementsThatShowItAndNoOther)
{
    struct Case {
        UINT32 token;
        double selector;
        std::vector<std::string> elements; // both layers' needles, night first
    };
    const Case cases[] = {
        // Three needles on one gauge, each from its own callback: only one.
        {TOKEN_OIL_PRESSURE, 2, {"Velkopressures:3", "Velkopressures:7"}},
        {TOKEN_OIL_TEMPERATURE, 2, {"Velkopressures:4", "Velkopressures:8"}},
        // The dial's needle and the warning lamp that reads the same.
        {TOKEN_FUEL_PRESSURE, 2, {"Velkopressures:2", "Velkopressures:6", "Velkolowfuel:1"}},
        // Three pointers and the low-altitude disc of one variable.
        {TOKEN_ALTITUDE, 2, {"Velkoaltimeter:3", "Velkoaltimeter:4", "Velkoaltimeter:5", "Velkoaltimeter:6",
                             "Velkoaltimeter:9", "Velkoaltimeter:10", "Velkoaltimeter:11", "Velkoaltimeter:12"}},
        // Source variables: the compass card, the ball.
        {TOKEN_COMPASS_HEADING, 2, {"Velkowiskey:1", "Velkowiskey:2"}},
        {TOKEN_BANK_ANGLE, 2, {"Velkoinclinometer:1"}},
        // The fuel needles show the tank the placard's callback looked up:
        // the centre tank only while it is selected; the placard shows the
        // selector, not the tank.
        {TOKEN_FUEL_CENTER, 2, {}},
        {TOKEN_FUEL_CENTER, 6, {"Velkofuel:2", "Velkofuel:4"}},
        {TOKEN_FUEL_LEFT_MAIN, 2, {"Velkofuel:2", "Velkofuel:4"}},
        // The engine speed: the tachometer's needles and its run indicator,
        // not the needles it powers on the other gauges with the battery on.
        {TOKEN_ENGINE_RPM, 2, {"Velkotachometer:6", "Velkotachometer:8", "Velkotachometer:14", "Velkotachometer:16"}},
    };
    for (const Case& c : cases) {
        auto host = powered_panel(c.selector);
        host->mark_no_data(c.token);
        host->update(1);
        EXPECT_EQ(without_data(*host), c.elements) << "token " << c.token << ", selector " << c.selector;
    }
}

TEST(NoData, TheMarkReachesTheElementsAtOnceAndAValueSetLiftsIt)
{
    auto host = powered_panel();
    host->mark_no_data(TOKEN_MANIFOLD_PRESSURE);
    const std::vector<std::string> marked = without_data(*host);
    ASSERT_FALSE(marked.empty()) << "no update needed between the mark and the drawing";
    host->update(3);
    EXPECT_EQ(without_data(*host), marked);
    host->set_variable(TOKEN_MANIFOLD_PRESSURE, 75 * 20.0);
    EXPECT_TRUE(without_data(*host).empty()) << "a value set is data, before any update";
    host->mark_no_data(TOKEN_MANIFOLD_PRESSURE);
    EXPECT_EQ(without_data(*host), marked) << "marked again";
}

} // namespace
