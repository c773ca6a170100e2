// Contact sheets: every gauge of a panel's windows in a grid of states (day, night,
// unpowered, each of its failure keys active) beside a picture of its mouse
// areas (boxes, help ids, the events each click sends), so that a designer
// sees every state and every hot spot at a glance.
#pragma once

#include <set>

#include "core/host.h"
#include "panel/layout.h"
#include "draw/render.h"

namespace velko {

// The panel's modules must be loaded into the host and the panel laid out on
// it. Runs updates and clicks on the host (its state afterwards is of no
// use). `scale`: output pixels per gauge pixel of the state pictures; the
// mouse pictures are drawn at twice that, at least 1.
// The placeholders are listed below the rows with why they are ones.
Image contact_sheet(Host& host, const PanelLayout& panels, double scale);

// The keys of the failure lists of the gauge's elements, in key order: the
// FAIL pictures of its row, and the failures the live preview offers.
std::set<UINT32> failure_keys(const GaugeState& gauge);

} // namespace velko
