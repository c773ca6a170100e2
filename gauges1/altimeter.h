// The altimeter pointers' wrap: what is left of a value once every whole
// turn has been taken off by repeated subtraction.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The result of
//
//     while (v >= turn) v -= turn;
//
// for every v for which that loop ends, bit for bit, but in a few steps
// instead of v / turn of them. Where the loop would never end (+infinity, and
// finite values so large that taking off one turn no longer changes them) the
// result is the exact remainder std::fmod(v, turn), and 0 for +infinity.
// NaN and values below one turn come back unchanged. `turn` is positive.
//
// Each subtraction is rounded to the binade of its operand. Within one binade
// [base, 2 base) every subtraction after the first takes off the same rounded
// step (the first may differ by one unit after a tie), so the steps that stay
// in the binade are taken off at once; the subtraction that crosses into the
// next binade down is done as the loop does it. The float instantiation lets
// the tests compare this with the loop itself over the whole range in which
// rounding changes the step.
//
// A whole-number turn below 2^(digits - 1) that goes into v, itself below
// 2^(digits - 1), is a multiple of every unit v and its remainders have, so
// each of the loop's subtractions is exact and its result the exact
// remainder: a quotient, one product and one subtraction give it (all exact
// here), put right by one turn where the rounded quotient was one off.
template <typename Real>
Real remove_whole_turns(Real v, Real turn)
{
    constexpr Real EXACT_BELOW = Real(uint64_t(1) << (std::numeric_limits<Real>::digits - 1));
    if (v >= turn && v < EXACT_BELOW && turn >= Real(1) && Real(uint64_t(turn)) == turn) {
        const Real whole_turns = Real(uint64_t(v / turn));
        Real rest = v - whole_turns * turn;
        if (rest < Real(0)) {
            rest += turn;
        } else if (rest >= turn) {
            rest -= turn;
        }
        return rest;
    }
    while (v >= turn) {
        if (std::isinf(v)) {
            return Real(0);
        }
        const Real after_one = v - turn;
        if (after_one == v) {
            return std::fmod(v, turn); // the loop would run for ever
        }
        const int exponent = std::ilogb(v);
        const Real base = std::ldexp(Real(1), exponent);
        const Real after_two = after_one - turn;
        if (after_two < base) {
            v = after_one; // the next step leaves the binade
            continue;
        }
        // One unit in the last place of the binade; every value here is a
        // whole number of units below 2^digits, so the counts are exact.
        const Real unit = std::ldexp(Real(1), exponent - (std::numeric_limits<Real>::digits - 1));
        const Real step = after_one - after_two;
        const uint64_t units_above_base = uint64_t((after_one - base) / unit);
        const uint64_t units_per_step = uint64_t(step / unit);
        const uint64_t steps = units_above_base / units_per_step;
        v = after_one - Real(steps * units_per_step) * unit;
    }
    return v;
}
