// The host's own tiny font, for the words on contact sheets: 5 x 7 pixel
// capitals, figures and a few signs, so every target draws the same text
// without a font library.
#pragma once

#include <cstdint>
#include <string>

#include "draw/render.h"

namespace velko {

constexpr int GLYPH_WIDTH = 5; // pixels, before scaling
constexpr int GLYPH_HEIGHT = 7;
constexpr int GLYPH_ADVANCE = 6; // one blank column between letters

// Lower-case letters are drawn as capitals, except 'x' (for "0x" ids); a
// character the font lacks is drawn as '?'.
bool font_has(char c);

// The width of the text in pixels at `scale` (output pixels per font pixel).
int text_width(const std::string& text, int scale = 1);

// Draws the text opaque with its top left at (x, y); pixels outside the
// image are left out.
void draw_text(Image& image, int x, int y, const std::string& text, int scale, uint8_t r, uint8_t g, uint8_t b);

} // namespace velko
