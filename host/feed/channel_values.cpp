// A live source's channels bound to variables, and their newest values
// converted to host values.
#include "feed/channel_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velko::feed {

namespace {

// Turns a list of raw channel readings into host values. The constructor gives each distinct
// channel name a place in channels_ and keeps, for each bound variable, the places it reads and a
// conversion rule for each place. convert() then walks these bindings by place, without searching
// for names, and appends the fixed starting values. driven() and convert() both go through bound_
// and then initial_, and must stay in step so that their results line up. Nothing is rebound after
// construction: another mapping needs another object.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

replay::LogMapping mapping_over(const replay::LogMapping& builtin, const std::string& mapping_path)
{
    if (mapping_path.empty()) {
        return builtin;
    }
    return replay::LogMapping::read(mapping_path).over(builtin);
}

ChannelValues::ChannelValues(const replay::LogMapping& mapping, const UnitOf& unit_of)
{
    for (const replay::MappingEntry& entry : mapping.entries()) {
        if (entry.source == replay::Source::none || entry.source == replay::Source::clock || entry.columns.empty()) {
            continue;
        }
        Bound bound{entry, {}, {}};
        for (const std::string& name : entry.columns) {
            // A channel that two variables follow gets one place: if the first reads a and the
            // second reads a and b, channels_ is {a, b} and the second's places are 0 and 1.
            int place = index(name);
            if (place < 0) {
                place = static_cast<int>(channels_.size());
                channels_.push_back(name);
            }
            std::string warning;
            bound.rules.emplace_back(entry, name, unit_of ? unit_of(name) : std::string(), mapping.file(), warning);
            if (!warning.empty()) {
                warnings_.push_back("warning: " + warning);
            }
            bound.channels.push_back(place);
        }
        bound_.push_back(std::move(bound));
    }
    for (const replay::InitialSetting& setting : mapping.initial()) {
        const auto drives = [&](const Bound& b) { return b.entry.variable == setting.variable; };
        // A variable that a channel drives takes no starting value here, or convert() would give
        // two host values for it.
        if (std::none_of(bound_.begin(), bound_.end(), drives)) {
            initial_.push_back({setting.variable, setting.variable->token, setting.host, true});
        }
    }
}

int ChannelValues::index(std::string_view channel) const
{
    const auto at = std::find(channels_.begin(), channels_.end(), channel);
    return at == channels_.end() ? -1 : static_cast<int>(at - channels_.begin());
}

std::vector<const replay::Variable*> ChannelValues::driven() const
{
    std::vector<const replay::Variable*> out;
    for (const Bound& bound : bound_) {
        out.push_back(bound.entry.variable);
    }
    for (const replay::HostValue& value : initial_) {
        out.push_back(value.variable);
    }
    return out;
}

void ChannelValues::convert(std::span<const double> newest, std::vector<replay::HostValue>& out) const
{
    out.clear();
    std::vector<double> cells;
    for (const Bound& bound : bound_) {
        const replay::MappingEntry& entry = bound.entry;
        const replay::Variable& variable = *entry.variable;
        cells.clear();
        for (std::size_t k = 0; k < bound.channels.size(); ++k) {
            const std::size_t place = static_cast<std::size_t>(bound.channels[k]);
            // A list shorter than channels_ counts as having no value for the places beyond its
            // end.
            const double cell = place < newest.size() ? newest[place] : NaN;
            cells.push_back(std::isnan(cell) ? NaN : bound.rules[k].dial_value(cell));
        }
        double dial = replay::combine_cells(entry.source, cells);
        const bool data = !std::isnan(dial);
        // Stays 0.0 without data, so a reader must go by the data flag and not by the number.
        double host = 0.0;
        if (data) {
            if (replay::is_switch(variable)) {
                host = replay::switch_on(entry, dial) ? 1.0 : 0.0;
            } else {
                if (variable.kind == replay::VariableKind::angle) {
                    dial = replay::on_circle(dial, variable.min);
                }
                host = replay::to_host(variable, dial);
            }
        }
        out.push_back({&variable, variable.token, host, data});
    }
    out.insert(out.end(), initial_.begin(), initial_.end());
}

} // namespace velko::feed
