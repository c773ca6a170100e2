// Reading the files a user names, and the files they name in turn: every one
// goes through here. Only a regular file is read (a folder, a device such as
// /dev/zero, a FIFO or a socket is refused before a byte of it is read), and
// at most the size its kind may have, so an endless or absurd file is refused
// instead of filling the memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velko {

enum class FileKind {
    script, // panelhost run, animate, the live preview's scenarios
    panel, // a panel configuration
    bitmap, // a BMP file: a panel's background
    resources, // a module's bitmap resources (<module>.gau.res)
    module, // a gauge module (opened by the system's loader)
    flight_log, // a recorded flight
    mapping, // how a flight log's columns become host variables
};

// How the kind is named in messages: "script", "panel file", ...
const char* file_kind_name(FileKind kind);
// The most bytes a file of the kind may have.
uint64_t max_file_bytes(FileKind kind);
// The exit status a command ends with when such a file is refused: 2 for the
// files a command line names (scripts, panel files, flight logs, mappings),
// 1 for those that they name in turn (backgrounds, modules and their
// resources), as for a file that is missing.
int file_exit_status(FileKind kind);

// The whole file. Throws velko::Error (file_exit_status of the kind):
//   "PATH: not a file (a folder)"           a folder, a device, a FIFO, a socket
//   "PATH: more than 4194304 bytes (4 MiB), the most a script may have"
//   "PATH: no such file"                     nothing there of that name
//   "PATH: cannot be read (Permission denied)"
std::string read_file(const std::string& path, FileKind kind);

// Why a file could not be opened, in the system's words, from its error
// number: "no such file" when nothing is there of that name, else "cannot be
// read (Permission denied)".
std::string unopened_reason(int error);

// The same, but nothing when the file cannot be opened at all (missing, no
// permission; errno says why: unopened_reason): the caller says that with
// its own status. Still throws for what is not a file or is too large.
std::optional<std::string> read_file_if_there(const std::string& path, FileKind kind);

// For a file that something else opens (a module, through the system's
// loader): false when it is not there; throws as read_file does when it is
// not a regular file or is too large.
bool check_file(const std::string& path, FileKind kind);

// What a name in a panel file (written on Windows) leads to under `folder`
// ("" for the working folder): its parts may be parted by '/' or '\\', and
// each part that is not there as written is looked for in any case, as
// Windows would find it (of several in other cases, the first in sorted
// order). The last part is a folder when `want_folder`, else anything else
// (anything at all where it is there as written).
// Nothing when there is no such entry.
std::optional<std::string> find_in_any_case(const std::string& folder, const std::string& name,
                                            bool want_folder = false);

} // namespace velko
