#include "draw/trig.h"

#include <cmath>

namespace velko {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double ANGLE_GRID = 1048576.0; // angles are rounded to 1/2^20 degree before sin and cos
constexpr double TRIG_GRID = 1073741824.0; // sin and cos are rounded to 1/2^30

} // namespace

void portable_sin_cos(double degrees, double& sine, double& cosine)
{
    if (!std::isfinite(degrees)) {
        degrees = 0.0; // drawn unturned
    }
    degrees = std::fmod(degrees, 360.0); // exact
    degrees = std::nearbyint(degrees * ANGLE_GRID) / ANGLE_GRID;
    const double radians = degrees * (PI / 180.0);
    sine = std::nearbyint(std::sin(radians) * TRIG_GRID) / TRIG_GRID;
    cosine = std::nearbyint(std::cos(radians) * TRIG_GRID) / TRIG_GRID;
}

} // namespace velko
