// The host's own tiny font, for the words on contact sheets and
// placeholders: 5 x 7 pixel capitals, figures, every printable ASCII sign
// and the letters of western European code pages, so every target draws the
// same text without a font library.
#pragma once

#include <cstdint>
#include <string>

#include "draw/render.h"

namespace velko {

constexpr int GLYPH_WIDTH = 5; // pixels, before scaling
constexpr int GLYPH_HEIGHT = 7;
constexpr int GLYPH_ADVANCE = 6; // one blank column between letters

// What marks a word cut short to fit (an ellipsis, U+2026).
constexpr char32_t CUT_MARK = U'\u2026';

// Text is UTF-8: a byte that does not begin or continue a character is a
// character of its own (drawn as the stand-in). Lower-case letters are drawn
// as capitals, except an 'x' after a '0' ("0x" ids); accented letters of Latin-1 and of
// the western Windows code page (é, Ü, ø, Å, ß, Š, Œ, ...) have glyphs of
// their own; a character the font lacks is drawn as a hollow box.
bool font_has(char32_t c);
std::u32string font_text(const std::string& utf8);

// The width of the text in pixels at `scale` (output pixels per font pixel).
int text_width(const std::string& text, int scale = 1);
int text_width(const std::u32string& text, int scale = 1);

// Draws the text opaque with its top left at (x, y); pixels outside the
// image are left out.
void draw_text(Image& image, int x, int y, const std::string& text, int scale, uint8_t r, uint8_t g, uint8_t b);
void draw_text(Image& image, int x, int y, const std::u32string& text, int scale, uint8_t r, uint8_t g, uint8_t b);

} // namespace velko
