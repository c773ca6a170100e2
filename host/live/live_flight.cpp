/*
 * Copies a source's signal and values into a host, and keeps both so that signal() and values()
 * tell what the last apply() worked from.
 */
#include "live/live_flight.h"

#include <algorithm>

namespace velko {

LiveFlight::LiveFlight(std::unique_ptr<feed::LiveSource> source) : source_(std::move(source))
{
    driven_ = source_->driven();
    commandable_ = source_->commandable();
}

bool LiveFlight::commands(const replay::Variable& variable) const
{
    // Compares addresses: `variable` must be the very object the source lists, not a copy.
    return std::find(commandable_.begin(), commandable_.end(), &variable) != commandable_.end();
}

void LiveFlight::start(Host& host)
{
    for (const replay::Variable& variable : replay::variables()) {
        const bool reading =
            variable.kind == replay::VariableKind::reading || variable.kind == replay::VariableKind::angle;
        // Marked once only, as apply() touches just what the source lists or drives.
        if (reading && std::find(driven_.begin(), driven_.end(), &variable) == driven_.end()) {
            host.mark_no_data(variable.token);
        }
    }
    apply(host);
}

void LiveFlight::apply(Host& host)
{
    signal_ = source_->signal();
    source_->latest(values_);
    const bool signal = signal_ == feed::Signal::live || signal_ == feed::Signal::paused;
    for (replay::HostValue& value : values_) {
        // Changes the kept entry too, so values() also shows no data without a signal.
        value.data = value.data && signal;
        if (value.data) {
            host.set_variable(value.token, value.value);
        } else {
            host.mark_no_data(value.token);
        }
    }
    // Reaches driven variables that are missing from values_, which the loop above cannot mark.
    if (!signal) {
        for (const replay::Variable* variable : driven_) {
            host.mark_no_data(variable->token);
        }
    }
}

} // namespace velko
