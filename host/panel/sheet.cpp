// The contact sheet.
//
// Rows are the gauges of every window, window by window in draw order (each
// once); below them a line for each placeholder. Every row: a title
// line, then the state pictures left to right, each with its caption below:
// DAY (powered, engine running), NIGHT (the same with the panel lights on),
// UNPOWERED (battery, alternator and engine off), FAIL k for each failure key
// of the gauge's elements, and last MOUSE: the day picture with every mouse
// area outlined and labelled.
#include "panel/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "common/json.h"
#include "draw/font.h"
#include "draw/surface.h"
#include "panel/placeholder.h"

namespace velko {

namespace {

// The powered state every picture but UNPOWERED shows: a cruise with the
// engine at 2300 rpm.
struct Setting {
    UINT32 token;
    double value;
};
const Setting POWERED[] = {
    {TOKEN_BATTERY, 1},
    {TOKEN_ALTERNATOR, 1},
    {TOKEN_ENGINE_RPM, 2300},
    {TOKEN_AIRSPEED, 110},
    {TOKEN_ALTITUDE, 3500},
    {TOKEN_ALTIMETER_SETTING, 29.92},
    {TOKEN_BANK_ANGLE, 4},
    {TOKEN_COMPASS_HEADING, 135},
    {TOKEN_CYLINDER_HEAD_TEMPERATURE, 380},
    {TOKEN_OIL_TEMPERATURE, 9900},
    {TOKEN_OIL_PRESSURE, 8400},
    {TOKEN_FUEL_PRESSURE, 3360},
    {TOKEN_FUEL_RIGHT_MAIN, 60},
    {TOKEN_FUEL_LEFT_MAIN, 45},
    {TOKEN_FUEL_CENTER, 12},
    {TOKEN_FUEL_TANK_SELECTOR, 2},
    {TOKEN_MANIFOLD_PRESSURE, 1800},
    {TOKEN_FUEL_PUMP, 1},
    {TOKEN_NAV_LIGHTS, 1},
    {TOKEN_FLAPS_HANDLE, 8192},
};
const UINT32 POWER_TOKENS[] = {TOKEN_BATTERY, TOKEN_ALTERNATOR, TOKEN_ENGINE_RPM}; // off in UNPOWERED
constexpr uint64_t SETTLE_UPDATES = 1100; // a needle turns 6 degrees a second: 300 degrees take 50 s

constexpr int MARGIN = 16; // pixels around the sheet and between cells
constexpr int TEXT_SCALE = 2;
constexpr int LINE = GLYPH_HEIGHT * TEXT_SCALE + 8; // a line of text with its spacing
constexpr int LABEL_SCALE = 1; // the mouse areas' labels
constexpr uint8_t SHEET_GREY = 38, CELL_GREY = 72, TEXT_GREY = 230;
const char* const LEGEND = "BOXES: RED E = CLICK EVENT, BLUE F = FUNCTION (EVENTS IT RAISED), GREEN = TOOLTIP AREA, H = HELP ID";

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour EVENT_COLOUR{255, 90, 60}; // a click raises the area's event
constexpr Colour FUNCTION_COLOUR{80, 170, 255}; // a click calls the area's function
constexpr Colour TOOLTIP_COLOUR{120, 230, 120}; // parents: tooltip and cursor only

struct Cell {
    std::string caption;
    Image picture;
    double scale;
};

void set_powered(Host& host)
{
    for (const Setting& s : POWERED) {
        host.set_variable(s.token, s.value);
    }
    host.set_variable(TOKEN_PANEL_LIGHTS, 0);
}

void outline(Image& image, int x, int y, int w, int h, Colour c)
{
    auto put = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) {
            return;
        }
        uint8_t* o = &image.rgba[(size_t(py) * size_t(image.width) + size_t(px)) * 4];
        o[0] = c.r;
        o[1] = c.g;
        o[2] = c.b;
        o[3] = 255;
    };
    for (int i = 0; i < w; ++i) {
        put(x + i, y);
        put(x + i, y + h - 1);
    }
    for (int i = 0; i < h; ++i) {
        put(x, y + i);
        put(x + w - 1, y + i);
    }
}

std::string short_id(UINT32 id)
{
    const std::string hex = json::hex_id(id); // "\"0x102C1\""
    return hex.substr(3, hex.size() - 4);
}

// The day picture at `scale` with every mouse area outlined and labelled:
// "H id" the tooltip, "E id" the event a click raises, "F id..." what the
// area's function raised when clicked in its middle.
Image mouse_picture(Host& host, GaugeState& gauge, const Image& day, double scale)
{
    Surface surface(int(std::ceil(gauge.width * scale)), int(std::ceil(gauge.height * scale)));
    surface.draw(day, 0, 0, gauge.width * scale, gauge.height * scale, 0.6);
    Image image = surface.image();
    int label_row = 0;
    for (const MouseArea& area : gauge.areas) {
        const MOUSERECT& rect = *area.rect;
        Colour colour = TOOLTIP_COLOUR;
        // Built with append alone: the mingw compiler's -Wrestrict misreads
        // chains of string concatenation at -O3.
        std::string label;
        const auto add_word = [&label](const char* tag, const std::string& text) {
            if (!label.empty()) {
                label.append(" ");
            }
            label.append(tag).append(text);
        };
        if (rect.help_id != 0) {
            add_word("H", short_id(rect.help_id));
        }
        if (rect.rect_type == MOUSE_RECT_CHILD_EVENT) {
            colour = EVENT_COLOUR;
            add_word("E", short_id(rect.event_id));
        } else if (rect.rect_type == MOUSE_RECT_CHILD_FUNC) {
            colour = FUNCTION_COLOUR;
            std::string raised;
            for (const EventRecord& e : host.click(gauge, area.x + area.width / 2, area.y + area.height / 2, Button::left)) {
                raised.append(" ").append(short_id(e.id));
            }
            add_word("F", raised.empty() ? std::string(" -") : raised);
        }
        const int x = int(std::floor(area.x * scale)), y = int(std::floor(area.y * scale));
        const int w = std::max(1, int(std::lround(area.width * scale))), h = std::max(1, int(std::lround(area.height * scale)));
        outline(image, x, y, w, h, colour);
        if (label.empty()) {
            continue;
        }
        // Whole-gauge parents stack their labels down the left edge.
        const bool whole = area.depth == 0;
        const int lx = x + 2, ly = whole ? 2 + label_row++ * (GLYPH_HEIGHT + 2) : y + 2;
        for (int py = ly - 1; py < ly + GLYPH_HEIGHT + 1; ++py) {
            for (int px = lx - 1; px < lx + text_width(label, LABEL_SCALE) + 1; ++px) {
                if (px >= 0 && py >= 0 && px < image.width && py < image.height) {
                    uint8_t* o = &image.rgba[(size_t(py) * size_t(image.width) + size_t(px)) * 4];
                    o[0] = o[1] = o[2] = 0;
                    o[3] = 255;
                }
            }
        }
        draw_text(image, lx, ly, label, LABEL_SCALE, colour.r, colour.g, colour.b);
    }
    return image;
}

// Where the cells go. Every row: DAY, NIGHT, UNPOWERED, a FAIL k for each
// of the gauge's failure keys, and MOUSE in the last column, whatever the
// row's count; the state columns are as wide as the widest state picture,
// the MOUSE column as the widest mouse picture. Worked out from the gauges'
// sizes alone, in 64 bits, so that a sheet too large is refused before
// anything is drawn.
struct SheetLayout {
    int64_t columns = 0;
    int64_t column_width = 0, mouse_width = 0;
    std::vector<int64_t> row_heights; // the pictures' part of each gauge's row
    int64_t width = 0, height = 0;
};

double mouse_scale_of(double scale) { return std::max(1.0, scale * 2.0); }

// A placeholder's entry below the rows: its line of text and its picture
// at its box's size (at most PLACEHOLDER_PICTURE_MOST a side).
struct PlaceholderEntry {
    std::string line;
    std::string name;
    int width = 0, height = 0;
};
constexpr int PLACEHOLDER_PICTURE_MOST = 480;

PlaceholderEntry placeholder_entry(const WindowLayout& panel, const PlacedGauge& placed)
{
    PlaceholderEntry entry;
    const double most = std::max(placed.width, placed.height);
    const double shrink = most > PLACEHOLDER_PICTURE_MOST ? PLACEHOLDER_PICTURE_MOST / most : 1.0;
    entry.width = std::max(1, int(std::lround(placed.width * shrink)));
    entry.height = std::max(1, int(std::lround(placed.height * shrink)));
    entry.name = placed.placeholder;
    entry.line = placed.placeholder + "  (" + panel.name() + ", LINE " + std::to_string(placed.line) + ", " +
                 json::rounded(placed.x) + "," + json::rounded(placed.y) + " " + json::rounded(placed.width) + " X " +
                 json::rounded(placed.height) + "): " + placed.reason;
    return entry;
}

SheetLayout sheet_layout(const std::vector<GaugeState*>& gauges, const std::map<GaugeState*, std::set<UINT32>>& keys,
                         const std::vector<PlaceholderEntry>& placeholders, double scale)
{
    const double mouse_scale = mouse_scale_of(scale);
    const auto cells = [](double length, double s) { return int64_t(std::ceil(std::min(length * s, 1e12))); };
    SheetLayout layout;
    layout.column_width = text_width("UNPOWERED", TEXT_SCALE);
    layout.height = MARGIN + LINE * 2;
    for (GaugeState* g : gauges) {
        layout.columns = std::max<int64_t>(layout.columns, 4 + int64_t(keys.at(g).size()));
        layout.column_width = std::max(layout.column_width, cells(g->width, scale));
        layout.mouse_width = std::max(layout.mouse_width, cells(g->width, mouse_scale));
        layout.row_heights.push_back(std::max(cells(g->height, scale), cells(g->height, mouse_scale)));
        layout.height += LINE + layout.row_heights.back() + LINE + MARGIN;
    }
    layout.width = gauges.empty()
                       ? 2 * MARGIN + text_width(LEGEND, TEXT_SCALE)
                       : MARGIN + (layout.columns - 1) * (layout.column_width + MARGIN) + layout.mouse_width + MARGIN;
    if (!placeholders.empty()) {
        // Below the rows: each placeholder, why it is one, and its picture.
        layout.height += LINE + MARGIN;
        for (const PlaceholderEntry& entry : placeholders) {
            layout.width = std::max<int64_t>(layout.width, MARGIN + text_width(entry.line, TEXT_SCALE) + MARGIN);
            layout.width = std::max<int64_t>(layout.width, MARGIN + entry.width + MARGIN);
            layout.height += LINE + entry.height + MARGIN;
        }
    }
    return layout;
}

// The sheet drawn: the title, the rows, the placeholders.
Image finish_sheet(const PanelLayout& panels, const std::vector<GaugeState*>& gauges,
                   std::map<GaugeState*, std::vector<Cell>>& rows, const std::vector<PlaceholderEntry>& placeholders,
                   const SheetLayout& layout);

} // namespace

std::set<UINT32> failure_keys(const GaugeState& gauge)
{
    std::set<UINT32> keys;
    for (const ElementState& e : gauge.elements) {
        for (const FAILURE_RECORD* f = e.header->failure_systems; f != nullptr && f->key != FAIL_NONE; ++f) {
            keys.insert(f->key);
        }
    }
    return keys;
}

Image contact_sheet(Host& host, const PanelLayout& panels, double scale)
{
    std::vector<GaugeState*> gauges;
    std::vector<PlaceholderEntry> placeholders;
    for (const WindowLayout& panel : panels.windows) {
        for (const PlacedGauge& placed : panel.gauges) {
            if (placed.gauge == nullptr) {
                placeholders.push_back(placeholder_entry(panel, placed));
            } else if (std::find(gauges.begin(), gauges.end(), placed.gauge) == gauges.end()) {
                gauges.push_back(placed.gauge);
            }
        }
    }
    if (gauges.empty() && placeholders.empty()) {
        throw Error(panels.path + ": the panel has no gauges for a contact sheet");
    }
    std::map<GaugeState*, std::set<UINT32>> own_keys;
    std::set<UINT32> keys;
    for (GaugeState* g : gauges) {
        own_keys[g] = failure_keys(*g);
        keys.insert(own_keys[g].begin(), own_keys[g].end());
    }
    // Refused before anything is drawn when it would be too large, with the
    // largest scale (in hundredths) that fits.
    const auto fits = [&](double s) {
        const SheetLayout layout = sheet_layout(gauges, own_keys, placeholders, s);
        return picture_size_allowed(layout.width, layout.height);
    };
    const SheetLayout layout = sheet_layout(gauges, own_keys, placeholders, scale);
    if (!picture_size_allowed(layout.width, layout.height)) {
        double most = std::floor(scale * 100.0) / 100.0;
        while (most > 0.01 && !fits(most)) {
            most -= 0.01;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", most);
        throw Error("the contact sheet at scale " + json::number(scale) + " would be " + std::to_string(layout.width) +
                        " x " + std::to_string(layout.height) + " pixels, beyond the " +
                        std::to_string(MAX_PICTURE_PIXELS) + " pixels (" + std::to_string(MAX_PICTURE_SIDE) +
                        " a side) a picture may have" +
                        (fits(most) ? std::string("; the largest scale that fits is ") + text : std::string()));
    }
    std::map<GaugeState*, std::vector<Cell>> rows;
    if (gauges.empty()) {
        // Placeholders alone: nothing to power or settle.
        return finish_sheet(panels, gauges, rows, placeholders, layout);
    }

    set_powered(host);
    host.update(SETTLE_UPDATES);
    std::map<GaugeState*, Image> day;
    for (GaugeState* g : gauges) {
        day[g] = render_gauge(*g, Light::day);
        rows[g].push_back({"DAY", day[g], scale});
    }
    host.set_variable(TOKEN_PANEL_LIGHTS, 1);
    host.update(SETTLE_UPDATES);
    for (GaugeState* g : gauges) {
        rows[g].push_back({"NIGHT", render_gauge(*g, Light::night), scale});
    }
    host.set_variable(TOKEN_PANEL_LIGHTS, 0);
    for (UINT32 token : POWER_TOKENS) {
        host.set_variable(token, 0);
    }
    host.update(SETTLE_UPDATES);
    for (GaugeState* g : gauges) {
        rows[g].push_back({"UNPOWERED", render_gauge(*g, Light::day), scale});
    }
    for (UINT32 key : keys) {
        set_powered(host);
        host.set_failure(key, true);
        host.update(SETTLE_UPDATES);
        for (GaugeState* g : gauges) {
            if (own_keys[g].count(key) != 0) {
                rows[g].push_back({"FAIL " + std::to_string(key), render_gauge(*g, Light::day), scale});
            }
        }
        host.set_failure(key, false);
    }
    set_powered(host);
    for (GaugeState* g : gauges) {
        rows[g].push_back({"MOUSE", mouse_picture(host, *g, day[g], mouse_scale_of(scale)), 1.0});
    }

    return finish_sheet(panels, gauges, rows, placeholders, layout);
}

namespace {

Image finish_sheet(const PanelLayout& panels, const std::vector<GaugeState*>& gauges,
                   std::map<GaugeState*, std::vector<Cell>>& rows, const std::vector<PlaceholderEntry>& placeholders,
                   const SheetLayout& layout)
{
    // Within the limits: the layout's numbers fit an int.
    const int width = int(layout.width), height = int(layout.height);
    const int columns = int(layout.columns), column_width = int(layout.column_width);
    const int mouse_width = int(layout.mouse_width);
    const auto cell_height = [](const Cell& c) { return int(std::ceil(c.picture.height * c.scale)); };

    Surface surface(width, height);
    surface.fill(0, 0, width, height, SHEET_GREY, SHEET_GREY, SHEET_GREY);
    struct Text {
        int x, y;
        std::string text;
    };
    std::vector<Text> texts{{MARGIN, MARGIN, "CONTACT SHEET  " + panels.path}};
    texts.push_back({MARGIN, MARGIN + LINE, LEGEND});
    int y = MARGIN + LINE * 2;
    for (size_t r = 0; r < gauges.size(); ++r) {
        GaugeState* g = gauges[r];
        texts.push_back({MARGIN, y, g->name + "  (" + std::to_string(g->width) + " X " + std::to_string(g->height) + ")"});
        y += LINE;
        const std::vector<Cell>& row = rows[g];
        for (size_t i = 0; i < row.size(); ++i) {
            const Cell& c = row[i];
            const bool mouse = i + 1 == row.size();
            const int x = MARGIN + int(mouse ? columns - 1 : i) * (column_width + MARGIN);
            const int h = cell_height(c);
            surface.fill(x, y, mouse ? mouse_width : column_width, h, CELL_GREY, CELL_GREY, CELL_GREY);
            surface.draw(c.picture, x, y, c.picture.width * c.scale, c.picture.height * c.scale);
            texts.push_back({x, y + h + 4, c.caption});
        }
        y += int(layout.row_heights[r]) + LINE + MARGIN;
    }
    if (!placeholders.empty()) {
        texts.push_back({MARGIN, y, "PLACEHOLDERS (GAUGES WHOSE MODULE IS NOT THERE OR LACKS THEM)"});
        y += LINE + MARGIN;
        for (const PlaceholderEntry& entry : placeholders) {
            texts.push_back({MARGIN, y, entry.line});
            y += LINE;
            surface.draw(placeholder_picture(entry.name, entry.width, entry.height), MARGIN, y, entry.width,
                         entry.height);
            y += entry.height + MARGIN;
        }
    }
    Image image = surface.image();
    for (const Text& t : texts) {
        draw_text(image, t.x, t.y, t.text, TEXT_SCALE, TEXT_GREY, TEXT_GREY, TEXT_GREY);
    }
    return image;
}

} // namespace

} // namespace velko
