// The low fuel light against hostile host values: the lamp is dark or lit
// and nothing else, and the power rule touches only the lamp's hidden bit.
#include "property_support.h"
#include "switches_module.h"

namespace {

using property::one_of;

TEST(SwitchesProperty, LowFuelLampIsDarkOrLitUnderHostileValues)
{
    for (uint64_t seed : {31u, 32u, 33u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        property::run_hostile(seed, property::property_updates(50000), {363, 364, 390, 425},
                              {
                                  {&switches_gauge, {}},
                                  {&lowfuel_gauge, {{{1}, 1, "lamp", one_of({0.0, 1.0})}}},
                              });
    }
}

} // namespace
