// A live session recorded as it goes: a plain flight log that `panelhost
// replay` (and `serve --replay`) reads back to the same values at each
// recorded time. `panelhost live --record` and `serve --live --record` both
// keep one.
//
//   time,airspeed[mph],engine_rpm[rpm],heading[deg],battery
//   0,97.5,2400,271.25,on
//   0.056,97.5,2401.5,271.25,on
//   0.111,,,,
//
// A row each host update: `time` in seconds from the start (to the
// millisecond), then a column for each variable the source drives that a
// log's column can drive (readings and angles in their dial's unit to 9
// significant digits, no more than they need; switches `on` or `off`). The flap lever and the tank selector follow no column in a replay
// and are not recorded. A cell is empty where the panel had no data (the
// source gave no value yet, or there was no signal): the replay reads no
// data before a column's first value, and a stretch of empty cells longer
// than replay::MAX_HELD_SECONDS as no data; a shorter one holds the value
// before it, as it holds a recorder's missing cells.
//
// The file is written through the one safe writer (common/output_file.h):
// rows go to the temporary beside it as they come (at least once a second),
// and finish() renames it into place. A run that fails, or is killed,
// leaves the file that was there as it was.
#pragma once

#include <string>
#include <vector>

#include "common/output_file.h"
#include "replay/replay.h"
#include "replay/variables.h"

namespace velko {

class FlightRecorder {
public:
    // Starts the temporary beside `path` with the header. Throws Error as
    // OutputFile does ("PATH: cannot be written (...)").
    FlightRecorder(const std::string& path, const std::vector<const replay::Variable*>& variables);

    // Whether a log's column can drive the variable (what is recorded of it).
    static bool recordable(const replay::Variable& variable);

    // A row at `t` seconds from the start: the values (host units) of the
    // variables recorded, those with `data` false or not among them left
    // empty. A row whose time, to the millisecond, is not after the row
    // before is passed over. Throws Error when the temporary cannot be
    // written (the system's reason).
    void add(double t, const std::vector<replay::HostValue>& values);
    // Rows written so far.
    size_t rows() const { return rows_; }
    const std::string& path() const { return file_.path(); }
    // Writes what is held and renames the log over `path`.
    void finish();

private:
    void flush();

    OutputFile file_;
    std::vector<const replay::Variable*> columns_;
    std::vector<std::string> cells_; // reused for each row
    std::string held_; // rows not written yet
    double last_time_ = -1.0; // milliseconds of the row before
    double flushed_at_ = 0.0; // seconds
    size_t rows_ = 0;
};

} // namespace velko
