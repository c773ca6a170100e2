// The placeholder's picture: what a window shows where a gauge's module is
// missing.
#pragma once

#include <string>
#include <vector>

#include "core/bitmap.h"
#include "draw/render.h"

namespace velko {

// A placeholder's picture: hatched, framed, its name written in it.
Image placeholder_picture(const std::string& name, int width, int height);

// The background of a window whose bitmap `file` is missing or cannot be
// read: hatched in grey-blue, framed, "NO BITMAP" and the file's name in its
// top left corner; no pixel pure black (that would be see-through).
Bitmap missing_background_picture(const std::string& file, int width, int height);

// How the name is written on a placeholder of width x height pixels: at
// the largest scale (4 down to 1) at which it fits on one line, or else
// wrapped with no part cut: after each '\' and at spaces, the '!' and the
// gauge's name beginning a line. At scale 1 a part wider than a line is
// broken with CUT_MARK at each line's end, and lines beyond the box's height
// are left out from the top (the gauge's name is last), the first line shown
// beginning with CUT_MARK.
struct Label {
    std::vector<std::u32string> lines;
    int scale = 1;
};
Label placeholder_label(const std::string& name, int width, int height);

} // namespace velko
