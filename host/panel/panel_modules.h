// Where the modules a panel configuration names are found, and which of its
// gauges they have. As the host does, modules are looked for in the
// simulator's gauges folder: the folders the user names (--gauges), the
// Gauges folder of the simulator a configuration sits in when it is laid out
// as the host lays it out (SIM/Aircraft/NAME/panel/panel.cfg beside
// SIM/Gauges/), then the folder beside panelhost. A gauge whose module is not
// there, cannot be opened or lacks it is drawn as a placeholder, with a
// warning; read strictly, the configuration is refused at that gauge's line.
// A module built for another system (a Windows DLL found by the native
// panelhost, a Linux one by the Windows panelhost) is replaced by
// panelhost's own build of that file name beside it, with a warning naming
// both versions; without one its gauges are placeholders.
// A configuration loads nothing from outside these folders: a module it
// names there (by an absolute name, by `..\`, by a symbolic link in a
// gauges folder leading out of it) is never opened, only warned about.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/panel_config.h"
#include "core/host.h"
#include "core/module.h"

namespace velko {

// How a panel file is taken in.
struct PanelLoading {
    bool strict = false; // every warning is an error
    std::vector<std::string> gauge_folders; // --gauges: looked in first, in order
    bool resolution_1024 = false; // file_1024 backgrounds where a window has one
    bool verbose = false; // every warning printed on its own, not grouped by kind
};

// SIM/Gauges/ (as found on disk, any case, with a trailing separator) for a
// configuration at SIM/Aircraft/NAME/panel/FILE (the folder names in any
// case, "panel" possibly with a suffix: panel.ifr); "" otherwise.
std::string host_gauges_folder(const std::string& config_path);

// The folders a configuration's modules are looked for in, in order: the
// given ones, the host's gauges folder, the folder beside the program.
std::vector<std::string> module_folders(const std::vector<std::string>& gauge_folders,
                                        const std::string& config_path = "");

// A module name as a configuration or a `load` line writes it, found in the
// folders: `Name` or `Name.gau`, matched in any case (an exact match first,
// then the first in name order). A name with a path separator is that path.
// "" when it is in none of them. Wherever the file is: for what the user
// names (--module, a script's `load`).
std::string find_module_file(const std::string& name, const std::vector<std::string>& folders);

// Nothing when the file, its symbolic links followed, lies inside one of the
// folders (theirs followed too); else where it really is.
std::optional<std::string> module_in_folders(const std::string& path, const std::vector<std::string>& folders);

// A panel file's module: as find_module_file finds it, but only a file that
// lies inside the folders (module_in_folders) counts. Where it is found
// nowhere at all, what find_module_file says; where only outside them, ""
// with `outside` where the first of them really is.
std::string find_folder_module(const std::string& name, const std::vector<std::string>& folders, std::string& outside);

// Opens a module file (a cache of them): the module, or nullptr with why.
using ModuleOpener = std::function<const LoadedModule*(const std::string& path, std::string& error)>;

// A module a configuration names.
struct PanelModule {
    std::string name; // as first written
    std::string path; // where it was found; "" when nowhere
    const LoadedModule* module = nullptr; // opened, then loaded; nullptr when it could not be
    std::string problem; // why not: "no module 'X' (looked in A, B)", "the module 'X' is not usable: ..."
    std::string other_system; // the module for another system found in a gauges folder, when `path` is
                              // panelhost's own build of it instead
};

// The modules of a configuration, each once in order of first mention, and
// the warnings about the gauges that will be placeholders.
class PanelModules {
public:
    PanelModules() = default;
    // Finds and opens every module of every window. Read strictly, a gauge
    // that would be a placeholder throws Error at its line
    // (Error::BAD_INPUT).
    PanelModules(const PanelConfig& config, const std::vector<std::string>& folders, const ModuleOpener& open,
                 bool strict);

    // Loads the opened modules into the host in order. A module the host
    // refuses (a gauge name already taken) makes its gauges placeholders:
    // the warnings are returned; read strictly it throws Error at its
    // first gauge's line.
    std::vector<PanelWarning> load(Host& host);

    const std::vector<PanelModule>& modules() const { return modules_; }
    // The module an entry names (nullptr for none: not read from this config).
    const PanelModule* module_of(const PanelGaugeEntry& entry) const;
    // The gauge of an entry on the host its modules were loaded into, or
    // nullptr with the reason.
    GaugeState* gauge_of(const PanelGaugeEntry& entry, Host& host, std::string& reason) const;
    // The paths of the modules that were opened, in order.
    std::vector<std::string> paths() const;

    // Warnings about the gauges that will be placeholders, in line order.
    const std::vector<PanelWarning>& warnings() const { return warnings_; }

private:
    // A module built for another system (`other`: "a Windows module"):
    // panelhost's own build of that file name beside it, with a warning
    // naming both versions; else the problem that makes its gauges
    // placeholders.
    void use_own_build(PanelModule& module, const std::string& other, const std::vector<std::string>& folders,
                       const PanelGaugeEntry& entry);
    void placeholder(const PanelGaugeEntry& entry, const std::string& problem);
    PanelWarning placeholder_warning(const PanelGaugeEntry& entry, const std::string& problem) const;

    std::string path_; // of the configuration
    bool strict_ = false;
    std::vector<PanelModule> modules_;
    std::map<std::string, size_t> by_name_; // lower-case name without .gau
    std::vector<PanelGaugeEntry> entries_; // every gauge line, to name them when load() fails
    std::vector<PanelWarning> warnings_;
};

} // namespace velko
