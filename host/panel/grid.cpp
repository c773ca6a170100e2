// The grid of gauges without a panel file.
#include "panel/grid.h"

#include <algorithm>

namespace velko {

WindowLayout grid_panel(const std::vector<std::unique_ptr<GaugeState>>& gauges)
{
    WindowLayout panel;
    int x = GRID_MARGIN, y = GRID_MARGIN, row_height = 0;
    for (const auto& gauge : gauges) {
        // The first test keeps a gauge wider than GRID_ROW_WIDTH on the row it starts, instead of
        // wrapping from an empty row.
        if (x > GRID_MARGIN && x + gauge->width > GRID_MARGIN + GRID_ROW_WIDTH) {
            x = GRID_MARGIN;
            y += row_height + GRID_GAP;
            row_height = 0;
        }
        PlacedGauge placed;
        // Borrowed: the gauges must outlive the layout.
        placed.gauge = gauge.get();
        placed.x = x;
        placed.y = y;
        placed.width = gauge->width;
        placed.height = gauge->height;
        panel.gauges.push_back(placed);
        panel.width = std::max(panel.width, x + gauge->width + GRID_MARGIN);
        x += gauge->width + GRID_GAP;
        row_height = std::max(row_height, gauge->height);
    }
    // y is still the top of the last row; with no gauges the height comes to two margins.
    panel.height = y + row_height + GRID_MARGIN;
    return panel;
}

} // namespace velko
