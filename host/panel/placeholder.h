// The placeholder's picture: what a window shows where a gauge's module is
// missing.
#pragma once

#include <string>

#include "draw/render.h"

namespace velko {

// A placeholder's picture: hatched, framed, its name written in it.
Image placeholder_picture(const std::string& name, int width, int height);

} // namespace velko
