// The simulator read and commanded over its property server: the
// simulator started with
//
//   --props=socket,bi,100,,5401,tcp
//
// (the one option the source needs, besides those that make it fly; 5401 is
// the port `--live flightgear` names when it names none; 100 is how many
// times a second the server takes requests, at most once a frame: the
// short form --props=5401 takes them only 5 times a second, 200 ms apart)
// answers lines of text on TCP: `data` (plain values), `get PATH` (one line
// a request: the value, or an empty line when it has no such property) and
// `set PATH VALUE` (no answer). Requests written at once are answered
// together, so the source writes every `get` it needs at once, takes the
// answers as the newest values, and writes them again: each value is about
// one of the simulator's frames old. (Its httpd answers one request in two
// frames; its `subscribe` refuses the flight model's tied properties.)
//
// The built-in mapping (the c172p of the simulator's 2020.3 release; a
// `--map` file is laid over it as over a log's, its columns property paths):
//
//   airspeed           /instrumentation/airspeed-indicator/indicated-speed-kt  kt
//   altitude           /instrumentation/altimeter/indicated-altitude-ft        ft
//   altimeter_setting  /instrumentation/altimeter/setting-inhg                 inHg
//   bank               /orientation/roll-deg            deg, right wing down positive
//   heading            /orientation/heading-magnetic-deg                       deg
//   engine_rpm         /engines/engine/rpm                                     rpm
//   manifold_pressure  /engines/engine/mp-inhg                                 inHg
//   oil_temperature    /engines/engine/oil-temperature-degf                    degF
//   oil_pressure       /engines/engine/oil-pressure-psi                        psi
//   cylinder_head_temperature  /engines/engine/cht-degf                        degF
//   left_tank, right_tank  /consumables/fuel/tank[0], tank[1] /level-gal_us, a share
//                      of the tank's own capacity-gal_us, read on connecting
//   battery            /controls/switches/master-bat
//   alternator         /controls/switches/master-alt
//   strobe_lights      /controls/lighting/strobe
//   nav_lights         /controls/lighting/nav-lights
//   panel_lights       /controls/lighting/instruments-norm   on above 0 (a dimmer)
//   pitot_heat         /controls/anti-ice/pitot-heat
// The c172p has no fuel pressure (its fuel flows by gravity): no data, as
// for the clock second and the center tank.
//
// Two controls differ from ours and are mapped both ways by a table, not a
// mapping file (flaps_from_sim and the rest below):
//   flaps: the simulator's lever /controls/flight/flaps steps 0, 1/3, 2/3, 1
//     (0, 10, 20, 30 degrees); ours is up, half, down. 0 reads up, 2/3
//     half, 1 down; 10 degrees, a notch ours lacks, shows no data. Our up,
//     half and down command 0, 2/3 and 1.
//   fuel_selector: the simulator's selector is which of
//     /consumables/fuel/tank[0] and tank[1] are `selected`: off, left,
//     right or both. Left and right read and command ours; off and both,
//     positions ours lacks, show no data; our center (a center tank the
//     c172p lacks) is refused.
//
// Commands (commandable()): battery, alternator, the lights, pitot heat,
// flaps, the fuel selector and the altimeter setting, each written to its
// fixed property above with `set`; nothing else is ever written.
//
// Signal: `live` while answers arrive, `paused` while /sim/freeze/master is
// true, `lost` when no answer came for SIGNAL_TIMEOUT_SECONDS (the source
// then reconnects by itself, about twice a second), `waiting` until the
// first answer.
#pragma once

#include <optional>
#include <string_view>

namespace velko::feed::flightgear {

// The port the property server listens on when the command line names none.
constexpr int DEFAULT_PORT = 5401;

// The property the simulator's flap lever is, and its notches (0 .. 1).
constexpr std::string_view FLAPS_PROPERTY = "/controls/flight/flaps";
// How far from a notch the lever may read and still be that notch.
constexpr double FLAP_NOTCH_TOLERANCE = 0.02;

// Our lever's host value for the simulator's, or none for a position ours lacks.
std::optional<double> flaps_from_sim(double lever);
// The simulator's lever for our lever's host value (up, half, down), or
// none for a value that is no position of ours.
std::optional<double> flaps_to_sim(double host);

// Our selector's host value for the simulator's tanks selected, or none
// (off and both, which ours lacks).
std::optional<double> selector_from_sim(bool left_selected, bool right_selected);
// Which of the simulator's left and right tanks our selector's host value
// selects, or none (center, and values that are no position of ours).
struct Tanks {
    bool left;
    bool right;
};
std::optional<Tanks> selector_to_sim(double host);

} // namespace velko::feed::flightgear
