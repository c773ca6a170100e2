// The turn of needles and sprites: sin and cos that give the same doubles on
// every target. The element drawing turns through it, render_gauge through
// the element drawing.
#pragma once

namespace velko {

// sin and cos of an angle in degrees, rounded so that every target gets the
// same doubles (libm may differ in the last bit).
void portable_sin_cos(double degrees, double& sine, double& cosine);

} // namespace velko
