// panelhost replay LOG.csv [--map MAP.toml] --check: what a replay of the
// log reads and what it does not, as one JSON object on stdout, no frames;
// and the same as a few plain lines heading a replay's stderr. Native
// builds only.
#pragma once

#include <string>
#include <vector>

#include "cli/replay_command.h"

namespace velko {

namespace replay {
struct LogSummary;
}

// The summary as one JSON object (one line).
std::string replay_check_json(const replay::LogSummary& summary);

// The summary as "LOG: ..." lines: the kind of log, its rows and time; the
// variables read, from which columns in which units; those without data;
// the assumptions; what was passed over.
std::vector<std::string> replay_summary_lines(const replay::LogSummary& summary);

// The warnings the summary lines do not already say: all of them but the
// readings without data and the assumptions, which the summary names.
std::vector<std::string> warnings_beyond_summary(const replay::LogSummary& summary,
                                                 const std::vector<std::string>& warnings);

// Prints the JSON object; 0. A file that is not a flight log, a mapping
// that cannot be read or names what the log lacks throw Error (status 2).
int replay_check(const ReplayOptions& options);

} // namespace velko
