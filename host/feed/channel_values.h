// A live source's named channels bound to variables by the replay's
// mappings: a replay::LogMapping whose columns are the source's channel
// names (the simulator's property paths, the columns of UDP lines), a
// `--map` file laid over the source's built-in mapping exactly as replay
// lays it over a log's, and one set of the newest channel values converted
// to host values by the replay's own rule (replay/cell_rule.h: the unit,
// the sum or largest of several channels, a tank's capacity, a switch's
// level).
//
//   ChannelValues values(mapping_over(builtin, map_path), unit_of);
//   std::vector<double> newest(values.channels().size(), NaN);
//   newest[values.index("IAS")] = 112.0;      // as the source reads them
//   values.convert(newest, out);              // out: host values, one a
//   variable
//
// The flap lever and the tank selector follow no channel in a mapping (as
// in a replay they are set, not logged); a source that knows them gives
// them itself.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "replay/cell_rule.h"
#include "replay/log_mapping.h"
#include "replay/replay.h"
#include "replay/variables.h"

namespace velko::feed {

// The source's built-in mapping with the mapping file at `mapping_path`
// laid over it (LogMapping::read, then over); "": the built-in one. A file
// that does not read throws velko::Error "FILE:LINE: ...", status 2.
replay::LogMapping mapping_over(const replay::LogMapping& builtin, const std::string& mapping_path);

class ChannelValues {
public:
    // The unit a source gives a channel in ("": it names none; then the
    // entry's unit, else its usual one, else the dial's).
    using UnitOf = std::function<std::string(std::string_view channel)>;

    // Binds the mapping's entries (those that follow channels; the log's
    // clock has none live) to their channels. A tank in a volume without
    // its capacity throws velko::Error, status 2.
    explicit ChannelValues(const replay::LogMapping& mapping, const UnitOf& unit_of = {});

    // Every channel the mapping reads, each once, in the order of first use:
    // what the source must read, and the order convert() takes values in.
    const std::vector<std::string>& channels() const { return channels_; }
    // The channel's place in channels() (names as the mapping writes them), or
    // -1.
    int index(std::string_view channel) const;

    // The variables the channels drive, in the mapping's order, then those
    // the mapping file sets once in [initial] and no channel drives.
    std::vector<const replay::Variable*> driven() const;

    // `newest[i]`: the newest value of channels()[i], NaN while there is
    // none. `out` gets one host value for each of driven(), `data` false
    // where its channels give none (a sum: while any gives none; the
    // largest: while all give none); an [initial] value always has data.
    void convert(std::span<const double> newest, std::vector<replay::HostValue>& out) const;

    // "warning: column `C` is in `U`, ...; taken as kt": the units that did
    // not fit, found when binding (the source puts its name in front).
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    struct Bound {
        replay::MappingEntry entry;
        std::vector<int> channels; // places in channels_
        std::vector<replay::CellRule> rules; // one a channel
    };

    std::vector<std::string> channels_;
    std::vector<Bound> bound_;
    std::vector<replay::HostValue> initial_;
    std::vector<std::string> warnings_;
};

} // namespace velko::feed
