// The page's texts for the ids the gauges' records carry, against the built
// modules: every help id of a mouse area has a tooltip text and every text a
// mouse area that carries its id; likewise every failure key of an element's
// failure list has a name, and every event a mouse area raises (its own, or
// its function's when clicked) a name in frame/key_events.h.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "built_modules.h"
#include "core/host.h"
#include "key_events.h"
#include "live/failure_names.h"
#include "live/tooltips.h"
#include "panel/sheet.h"

namespace {

using namespace velko;

constexpr int FUNCTION_CLICKS = 4;

// The ids the records carry, each with the first gauge that carries it.
struct RecordIds {
    std::map<UINT32, std::string> help_ids, failure_keys, events;
};

RecordIds record_ids()
{
    static Host host;
    static const RecordIds ids = [] {
        for (const auto& module : host_fixture::built_modules()) {
            host.load(*module);
        }
        // The tank selector on a lettered position (L.H MAIN), from which its
        // knob moves it on through the others.
        host.set_variable(TOKEN_FUEL_TANK_SELECTOR, 2);
        host.update(1);
        RecordIds found;
        for (const auto& gauge : host.gauges()) {
            for (const MouseArea& area : gauge->areas) {
                if (area.rect->help_id != 0) {
                    found.help_ids.emplace(area.rect->help_id, gauge->name);
                }
                if (area.rect->rect_type == MOUSE_RECT_CHILD_EVENT) {
                    found.events.emplace(area.rect->event_id, gauge->name);
                }
                // A mouse function raises what it raises when clicked: each
                // a few times, so that a selector moves on through every
                // position it has.
                if (area.rect->rect_type == MOUSE_RECT_CHILD_FUNC) {
                    for (int click = 0; click < FUNCTION_CLICKS; ++click) {
                        const SINT32 x = area.x + area.width / 2, y = area.y + area.height / 2;
                        for (const EventRecord& raised : host.click(*gauge, x, y, Button::left)) {
                            found.events.emplace(raised.id, gauge->name);
                        }
                        host.update(1);
                    }
                }
            }
            for (UINT32 key : velko::failure_keys(*gauge)) {
                found.failure_keys.emplace(key, gauge->name);
            }
        }
        return found;
    }();
    return ids;
}

// The ids of a table, checked against those of the records both ways.
// `keys`: failure keys, printed in decimal; else ids, in hex.
void expect_same_ids(const std::map<UINT32, std::string>& in_records, const std::set<UINT32>& in_table,
                     const char* table, bool keys = false)
{
    const auto id_text = [keys](UINT32 id) {
        std::ostringstream out;
        out << (keys ? "key " : "0x") << (keys ? std::dec : std::hex) << id;
        return out.str();
    };
    for (const auto& [id, gauge] : in_records) {
        EXPECT_EQ(in_table.count(id), 1u) << gauge << " carries " << id_text(id) << ", which " << table << " lacks";
    }
    for (UINT32 id : in_table) {
        EXPECT_EQ(in_records.count(id), 1u) << table << " has " << id_text(id) << ", which no record carries";
    }
    EXPECT_FALSE(in_records.empty()) << "no record carries any id for " << table;
}

TEST(RecordTexts, EveryHelpIdOfAMouseAreaHasATooltipAndEveryTooltipAnArea)
{
    std::set<UINT32> table;
    for (const Tooltip& tooltip : tooltips()) {
        EXPECT_TRUE(table.insert(tooltip.help_id).second) << "0x" << std::hex << tooltip.help_id << " twice";
        EXPECT_STRNE(tooltip.text, "") << "0x" << std::hex << tooltip.help_id;
    }
    expect_same_ids(record_ids().help_ids, table, "the tooltip table (host/live/tooltips.cpp)");
}

TEST(RecordTexts, EveryFailureKeyOfAnElementHasANameAndEveryNameAnElement)
{
    std::set<UINT32> table;
    for (const FailureName& failure : failure_names()) {
        EXPECT_TRUE(table.insert(failure.key).second) << "key " << failure.key << " twice";
    }
    expect_same_ids(record_ids().failure_keys, table, "the failure names (host/live/failure_names.cpp)", true);
}

TEST(RecordTexts, EveryEventAMouseAreaRaisesHasANameAndEveryNameAnArea)
{
    std::set<UINT32> table;
    for (const KeyEventName& event : KEY_EVENT_NAMES) {
        EXPECT_TRUE(table.insert(event.id).second) << "0x" << std::hex << event.id << " twice";
        EXPECT_STRNE(event.name, "") << "0x" << std::hex << event.id;
    }
    expect_same_ids(record_ids().events, table, "the key events' names (frame/key_events.h)");
}

} // namespace
