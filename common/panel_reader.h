// Inside the panel file reader: what its parts share. The reader's state
// between lines (warnings, or read strictly the first of them as an
// error), the forms of values, the keys of a [WindowNN] section, and the
// reading of one file for the alias following.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/panel_config.h"

namespace velko::panel_file {

// The reader's state between lines.
class Reader {
public:
    Reader(const std::string& path, bool strict) : path_(path), strict_(strict) {}

    // A line passed over: a warning, or read strictly the error.
    void pass_over(int line, const std::string& problem, const std::string& consequence = "passed over")
    {
        if (strict_) {
            throw Error(path_, line, problem, Error::BAD_INPUT);
        }
        warnings_.push_back(PanelWarning{path_, line, problem + ": " + consequence});
    }
    // The same, once per file for each `what` (a key or section name).
    void pass_over_once(const std::string& what, int line, const std::string& problem)
    {
        if (strict_ || warned_.insert(what).second) {
            pass_over(line, problem);
        }
    }
    [[noreturn]] void fail(int line, const std::string& message) { throw Error(path_, line, message, Error::BAD_INPUT); }

    std::vector<PanelWarning> take_warnings() { return std::move(warnings_); }

private:
    const std::string& path_;
    bool strict_;
    std::vector<PanelWarning> warnings_;
    std::set<std::string> warned_;
};

// Values: the fields of a list, trimmed; a finite number (a leading +
// allowed); one above 0; "window00", "window 00" as its number (nothing for
// anything else); inner runs of spaces as one, "[Window   Titles]" read as
// "[window titles]".
std::vector<std::string> split(const std::string& text, char separator);
std::optional<double> finite_number(const std::string& text);
std::optional<double> positive_number(const std::string& text);
std::optional<int> numbered(const std::string& lowered, const std::string& word);
std::string squeezed(const std::string& text);

// Reads one key of a [WindowNN] section (lower case, runs of spaces as
// one) into the window, or passes it over.
void read_window_key(Reader& reader, int line, const std::string& key, const std::string& value, PanelWindow& window);

// A panel file that stands for another aircraft's panel (`[fltsim]` with
// `alias=FOLDER\panel`): where it leads, as written, and its line.
struct PanelAlias {
    std::string folder;
    int line = 0;
};

// One file's windows, read from its bytes; a file with no window but an
// alias gives no window and the alias.
PanelConfig parse_config(const std::string& raw_bytes, const std::string& path, const PanelReading& reading,
                         PanelAlias& alias);

} // namespace velko::panel_file
