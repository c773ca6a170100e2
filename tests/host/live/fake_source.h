// A live source the tests set by hand: the values it gives, its signal and
// the commands it was asked for.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "feed/live_source.h"

namespace velko::testing {

// Stands in for a live feed: a test fills the public fields, the overrides hand them out
// unchanged, and accepted commands collect in `commands` in order of arrival. Variables are held
// by pointer and must outlive the source.
class FakeSource : public feed::LiveSource {
public:
    struct Command {
        const replay::Variable* variable;
        double host;
    };

    std::string where() const override { return "the test's source"; }
    void latest(std::vector<replay::HostValue>& out) override { out = values; }
    std::vector<const replay::Variable*> driven() const override { return drives; }
    feed::Signal signal() const override { return state; }
    std::vector<const replay::Variable*> commandable() const override { return takes; }
    std::string command(const replay::Variable& variable, double host) override
    {
        // An empty answer means accepted. A refused command is not recorded, and `takes` is not
        // consulted here.
        if (state != feed::Signal::live && state != feed::Signal::paused) {
            return "no signal: " + where() + " sends nothing";
        }
        commands.push_back({&variable, host});
        return "";
    }

    std::vector<replay::HostValue> values;
    std::vector<const replay::Variable*> drives;
    std::vector<const replay::Variable*> takes;
    feed::Signal state = feed::Signal::live;
    std::vector<Command> commands;
};

} // namespace velko::testing
