// The switch panel module's artwork: the switch panel and the low fuel light.
#include "velkoswitches.h"

namespace art {

void draw_velkoswitches(ModuleArt& art)
{
    draw_switches(art);
    draw_lowfuel(art);
}

} // namespace art
