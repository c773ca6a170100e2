// Following a panel file's alias: an aircraft whose panel is another's
// (`[fltsim]` with `alias=FOLDER\panel`) is read from that one's file, as
// the host reads it, up to a few aliases in a row and never in a circle.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/files.h"
#include "common/panel_config.h"
#include "common/panel_reader.h"
#include "common/text.h"

namespace velko {

namespace {

// Aliases followed from one panel file to the one with windows.
constexpr size_t MAX_ALIASES = 8;

using panel_file::PanelAlias;

// The panel.cfg an alias leads to: FOLDER (or FOLDER\panel.cfg) under the
// simulator's Aircraft folder, two folders above the panel folder of the
// file that says it, found as Windows finds it; "" where it is not there.
std::string alias_target(const std::string& path, const PanelAlias& alias, std::string& expected)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path aircraft = fs::absolute(fs::path(path), error).parent_path().parent_path().parent_path();
    std::string name = alias.folder;
    if (name.size() <= 4 || lower_case(name.substr(name.size() - 4)) != ".cfg") {
        name += "\\panel.cfg";
    }
    expected = (aircraft / fs::path(name)).string();
    std::replace(expected.begin(), expected.end(), '\\', '/');
    return find_in_any_case(aircraft.string(), name).value_or("");
}

} // namespace

PanelConfig read_panel_config(const std::string& path, const PanelReading& reading)
{
    std::string at = path;
    std::vector<std::string> followed; // the files that were aliases, in order
    for (;;) {
        // A folder, a device or a file beyond 1 MiB is refused as such (status 2).
        errno = 0;
        const std::optional<std::string> bytes = read_file_if_there(at, FileKind::panel);
        if (!bytes) {
            throw Error(at, unopened_reason(errno), followed.empty() ? Error::BAD_INPUT : Error::FAILED);
        }
        PanelAlias alias;
        PanelConfig config = panel_file::parse_config(*bytes, at, reading, alias);
        if (!config.windows.empty()) {
            config.aliases = followed;
            return config; // its windows, whatever an alias beside them says
        }
        // An aircraft whose panel is another's: that one is read, as the host reads it.
        const auto refuse = [&](const std::string& why) {
            return Error(at, alias.line,
                         "the panel is another's (alias=" + quoted_word(alias.folder, "", QUOTED_PATH_MOST_BYTES) +
                             ")" + why,
                         Error::FAILED);
        };
        std::string expected;
        const std::string target = alias_target(at, alias, expected);
        std::error_code error;
        if (target.empty()) {
            throw refuse(", but " + quoted_word(expected, "", QUOTED_PATH_MOST_BYTES) + " is not there");
        }
        // A folder or a device where the panel file should be: refused here,
        // on the alias's line, not as the target read on its own.
        const std::filesystem::file_status kind = std::filesystem::status(target, error);
        if (std::filesystem::is_directory(kind)) {
            throw refuse(", but " + target + " is a folder, not a panel file");
        }
        if (!std::filesystem::is_regular_file(kind)) {
            throw refuse(", but " + target + " is not a regular file");
        }
        followed.push_back(at);
        for (const std::string& earlier : followed) {
            if (std::filesystem::equivalent(earlier, target, error)) {
                throw refuse(", which leads back to " + earlier);
            }
        }
        if (followed.size() > MAX_ALIASES) {
            throw refuse(": more than " + std::to_string(MAX_ALIASES) + " aliases in a row");
        }
        at = target;
    }
}

} // namespace velko
