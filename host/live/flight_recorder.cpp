// The live session as a plain flight log.
#include "live/flight_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velko {

namespace {

// Rows are written at whichever limit comes first, size or time; the time is that of the session's
// `t`, not a clock read here.
constexpr size_t FLUSH_BYTES = 64 * 1024;
constexpr double FLUSH_SECONDS = 1.0;
constexpr double MILLISECONDS = 1000.0;

// A reading to 9 significant digits (a part in a billion, finer than any
// instrument reads), written with no more digits than it needs.
std::string nine_digits(double value)
{
    char text[32];
    // Rounding goes through text and back: 97.4999999999 prints as 97.5, which format_number then
    // gets as a number.
    std::snprintf(text, sizeof text, "%.9g", value);
    return replay::format_number(std::strtod(text, nullptr));
}

} // namespace

bool FlightRecorder::recordable(const replay::Variable& variable)
{
    return variable.kind != replay::VariableKind::choice || replay::is_switch(variable);
}

FlightRecorder::FlightRecorder(const std::string& path, const std::vector<const replay::Variable*>& variables)
    : file_(path)
{
    // In the table's order, each once, whatever order the source gives them in.
    for (const replay::Variable& variable : replay::variables()) {
        // Matched by address, so the pointers given must be those of the replay::variables()
        // table.
        if (recordable(variable) && std::find(variables.begin(), variables.end(), &variable) != variables.end()) {
            columns_.push_back(&variable);
        }
    }
    cells_.resize(columns_.size());
    held_ = "time";
    for (const replay::Variable* variable : columns_) {
        held_ += ',';
        held_ += variable->name;
        if (variable->kind != replay::VariableKind::choice) {
            held_ += '[';
            held_ += variable->unit;
            held_ += ']';
        }
    }
    held_ += '\n';
    // Writing the header at once makes a write failure show at construction, before any row is
    // added.
    flush();
}

void FlightRecorder::add(double t, const std::vector<replay::HostValue>& values)
{
    // Compared in whole milliseconds: after a row at 0, one at 0.0004 also rounds to 0 and is
    // passed over. The starting -1 lets a row at 0 in, and the negated test turns away a NaN time
    // too.
    const double ms = std::round(t * MILLISECONDS);
    if (!(ms > last_time_)) {
        return;
    }
    last_time_ = ms;
    // Cleared first, so a variable without data leaves an empty cell and not the last row's value.
    for (std::string& cell : cells_) {
        cell.clear();
    }
    for (const replay::HostValue& value : values) {
        if (!value.data || value.variable == nullptr) {
            continue;
        }
        const auto at = std::find(columns_.begin(), columns_.end(), value.variable);
        if (at == columns_.end()) {
            continue;
        }
        const replay::Variable& variable = *value.variable;
        std::string& cell = cells_[size_t(at - columns_.begin())];
        if (variable.kind == replay::VariableKind::choice) {
            // A NaN switch is written as off, while a reading that is not finite leaves its cell
            // empty.
            cell = !std::isnan(value.value) && value.value != 0.0 ? "on" : "off";
        } else if (std::isfinite(value.value)) {
            cell = nine_digits(replay::from_host(variable, value.value));
        }
    }
    held_ += replay::format_number(ms / MILLISECONDS);
    for (const std::string& cell : cells_) {
        held_ += ',';
        held_ += cell;
    }
    held_ += '\n';
    ++rows_;
    if (held_.size() >= FLUSH_BYTES || t - flushed_at_ >= FLUSH_SECONDS) {
        flushed_at_ = t;
        flush();
    }
}

void FlightRecorder::flush()
{
    file_.write(held_.data(), held_.size());
    held_.clear();
}

void FlightRecorder::finish()
{
    // Rows held since the last flush must reach the temporary before commit() puts it in place.
    flush();
    file_.commit();
}

} // namespace velko
