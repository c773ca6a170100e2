// The grid a panel is laid out in when no panel file places its gauges
// (panelhost serve --module): one window without a background.
#pragma once

#include <memory>
#include <vector>

#include "core/host.h"
#include "panel/layout.h"

namespace velko {

// Around the grid and between its gauges, in panel pixels.
constexpr int GRID_MARGIN = 16;
constexpr int GRID_GAP = 16;
// A row holds gauges up to this width (the four round gauges of the first
// module, 349 pixels each); a wider gauge has a row of its own.
constexpr int GRID_ROW_WIDTH = 4 * 349 + 3 * GRID_GAP;

// The gauges in their order, left to right, a new row when the next would
// pass the row width; each at its own size (one gauge pixel a panel pixel),
// at the top of its row. The window is as large as the gauges and the margin
// around them.
WindowLayout grid_panel(const std::vector<std::unique_ptr<GaugeState>>& gauges);

} // namespace velko
