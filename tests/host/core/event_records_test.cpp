// The host's event lists held against the gauges' records in the built
// modules: every event a mouse area raises is one the host acts on, each
// switch event toggles the variable its gauge's switch shows, and every
// toggle and selector event the host knows is raised by a gauge.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "built_modules.h"
#include "core/host.h"

namespace {

using velko::Host;

std::unique_ptr<Host> host_with_every_gauge()
{
    auto host = std::make_unique<Host>();
    for (const auto& module : host_fixture::built_modules()) {
        host->load(*module);
    }
    return host;
}

// A left click in the middle of the area: the events it raised.
std::vector<UINT32> click_middle(Host& host, velko::GaugeState& gauge, const velko::MouseArea& area)
{
    std::vector<UINT32> raised;
    for (const velko::EventRecord& record :
         host.click(gauge, area.x + area.width / 2, area.y + area.height / 2, velko::Button::left)) {
        raised.push_back(record.id);
    }
    return raised;
}

// The icon whose picture holds the middle of the area; nullptr for none.
const velko::ElementState* switch_under(const velko::GaugeState& gauge, const velko::MouseArea& area)
{
    const SINT32 x = area.x + area.width / 2, y = area.y + area.height / 2;
    for (const velko::ElementState& element : gauge.elements) {
        const PIXPOINT at = element.header->position;
        if (element.kind == velko::ElementKind::icon && x >= at.x && y >= at.y &&
            x < at.x + SINT32(element.bitmaps[0]->width) && y < at.y + SINT32(element.bitmaps[0]->height)) {
            return &element;
        }
    }
    return nullptr;
}

TEST(EventRecords, EveryEventAnAreaRaisesIsOneTheHostActsOn)
{
    const auto host = host_with_every_gauge();
    int event_areas = 0;
    for (const auto& gauge : host->gauges()) {
        for (const velko::MouseArea& area : gauge->areas) {
            if (area.rect->rect_type == MOUSE_RECT_CHILD_EVENT) {
                ++event_areas;
                EXPECT_TRUE(velko::acts_on_event(area.rect->event_id))
                    << gauge->name << " raises 0x" << std::hex << area.rect->event_id << ", which the host only logs";
            }
        }
    }
    EXPECT_GT(event_areas, 0); // the switches, the flap lever, the altimeter's knob
}

TEST(EventRecords, EachSwitchEventTogglesTheVariableItsSwitchShows)
{
    for (const velko::ToggleEvent& toggle : velko::toggle_events()) {
        const auto host = host_with_every_gauge();
        int raised_by = 0;
        for (const auto& gauge : host->gauges()) {
            for (const velko::MouseArea& area : gauge->areas) {
                if (area.rect->rect_type != MOUSE_RECT_CHILD_EVENT || area.rect->event_id != toggle.event) {
                    continue;
                }
                ++raised_by;
                // The switch under the area shows the variable the event toggles.
                const velko::ElementState* under = switch_under(*gauge, area);
                ASSERT_NE(under, nullptr) << gauge->name << ": no switch under the area raising 0x" << std::hex
                                          << toggle.event;
                EXPECT_EQ(reinterpret_cast<const ELEMENT_ICON*>(under->header)->source_var.id, toggle.token)
                    << gauge->name << ": the switch under the area raising 0x" << std::hex << toggle.event;
                const double before = host->variable(toggle.token);
                EXPECT_EQ(click_middle(*host, *gauge, area), std::vector<UINT32>{toggle.event});
                EXPECT_NE(host->variable(toggle.token), before) << "token " << toggle.token;
            }
        }
        EXPECT_EQ(raised_by, 1) << "areas raising 0x" << std::hex << toggle.event;
    }
}

TEST(EventRecords, TheFuelKnobRaisesEverySelectorEvent)
{
    const auto host = host_with_every_gauge();
    host->set_variable(TOKEN_FUEL_TANK_SELECTOR, velko::selector_events()[0].tank);
    std::set<UINT32> raised;
    const size_t positions = velko::selector_events().size();
    for (const auto& gauge : host->gauges()) {
        for (const velko::MouseArea& area : gauge->areas) {
            if (area.rect->rect_type != MOUSE_RECT_CHILD_FUNC) {
                continue;
            }
            // Round the positions once: a click moves the selector on from each.
            for (size_t click = 0; click < positions; ++click) {
                for (UINT32 event : click_middle(*host, *gauge, area)) {
                    EXPECT_TRUE(velko::acts_on_event(event)) << gauge->name << " raises 0x" << std::hex << event;
                    raised.insert(event);
                }
            }
        }
    }
    for (const velko::SelectorEvent& selector : velko::selector_events()) {
        EXPECT_EQ(raised.count(selector.event), 1u) << "no gauge raises 0x" << std::hex << selector.event;
    }
    EXPECT_EQ(host->variable(TOKEN_FUEL_TANK_SELECTOR), velko::selector_events()[0].tank); // back where it began
}

} // namespace
