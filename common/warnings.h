// Warnings about the lines of a file, printed grouped: a file's warnings of
// one kind as one line, with their count and first lines (every warning on
// a line of its own when verbose), and the summary a run ends with. A kind
// is what the warnings share: the reader's warnings are of a kind by their
// words (the message with its quoted words and its remarks in parentheses
// left out: "unknown key 'x' (...): passed over" and "unknown key 'y' (...):
// passed over" are one kind), a warning may name its kind itself (the
// placeholders of one missing module).
#pragma once

#include <string>
#include <vector>

#include "common/panel_config.h"

namespace velko {

// The kind a warning is grouped by: its own `kind`, else its message with
// every quoted word ('...', "...", `...`) written as '...' and every remark in
// parentheses left out.
std::string warning_kind(const PanelWarning& warning);

// The most lines a grouped line names before "...".
constexpr size_t GROUPED_LINES_SHOWN = 5;

// The lines that print the warnings, in the order of each group's first
// warning. A file's kind met once is its own line ("FILE:LINE: warning:
// message"); met more often, one line: the first warning and how many more
// there are, with their lines ("FILE:LINE: warning: message (and 36 more
// like it: lines 9, 12, 15, 20, 31, ...; --verbose lists each)"). Verbose:
// every warning's own line.
std::vector<std::string> grouped_warnings(const std::vector<PanelWarning>& warnings, bool verbose);

// The summary of a panel drawn: "FILE: 11 of 14 gauges drawn, 3
// placeholders: A!B, C!D, E!F" (the first GROUPED_LINES_SHOWN names, then
// "and N more"); "FILE: all 14 gauges drawn" when there is none ("the one
// gauge drawn"), "FILE: no gauges" for a panel without any.
std::string gauges_summary(const std::string& file, size_t gauges, const std::vector<std::string>& placeholders);

// The summary of what a log gives no data for, in one line naming every one
// (the readings are few): "FILE: no data for fuel pressure, center tank";
// "" when it gives data for everything.
std::string no_data_summary(const std::string& file, const std::vector<std::string>& names);

} // namespace velko
