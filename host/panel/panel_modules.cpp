// Finding and opening the modules a panel configuration names.
#include "panel/panel_modules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/files.h"
#include "common/text.h"

namespace velko {

namespace {

namespace fs = std::filesystem;

// Both kinds of slash count on every system, so `Maker\Module` is a path on Linux too. The answer
// decides how a module is searched for and how it is keyed in by_name_.
bool has_separator(const std::string& name)
{
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

// Tests by opening the file, so one that exists but may not be read counts as absent.
bool readable(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return bool(file);
}

std::string with_separator(std::string folder)
{
    // An empty folder stays empty: a separator added to it would turn a name relative to the
    // working folder into one at the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
        folder += char(fs::path::preferred_separator);
    }
    return folder;
}

// "Velkogauges1.gau", "velkogauges1" -> "velkogauges1"
std::string module_key(const std::string& name)
{
    std::string stem = lower_case(name);
    // The name must be longer than the ending, so a bare ".gau" keeps its text instead of becoming
    // an empty key.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".gau") == 0) {
        stem.resize(stem.size() - 4);
    }
    return stem;
}

} // namespace

// Works from the folder names alone: for `Sim/Aircraft/Plane/Panel.2/panel.cfg` the panel folder
// is `Panel.2`, two levels up is `Aircraft`, and the gauges folder is looked for in `Sim`. Any
// other shape gives an empty string, which module_folders leaves out.
std::string host_gauges_folder(const std::string& config_path)
{
    std::error_code error;
    // Made absolute and normal first, so that a relative path or one with `..` in it still has
    // real parent names to step up through.
    const fs::path file = fs::absolute(fs::path(config_path), error).lexically_normal();
    if (error) {
        return std::string();
    }
    const fs::path panel = file.parent_path();
    const std::string panel_name = lower_case(panel.filename().string());
    // Takes "panel" itself or "panel." with an ending: `panel.2` passes, `panel2` does not.
    if (panel_name != "panel" && panel_name.rfind("panel.", 0) != 0) {
        return std::string();
    }
    const fs::path aircraft = panel.parent_path().parent_path();
    if (lower_case(aircraft.filename().string()) != "aircraft") {
        return std::string();
    }
    const auto gauges = find_in_any_case(aircraft.parent_path().string(), "gauges", true);
    return gauges ? with_separator(*gauges) : std::string();
}

// The order is the search order: the caller's folders first, then the gauges folder the
// configuration belongs to, then the program's own. An earlier folder's module wins over one of
// the same name further on.
std::vector<std::string> module_folders(const std::vector<std::string>& gauge_folders, const std::string& config_path)
{
    std::vector<std::string> folders;
    // Keeps the first place of a repeated folder. The comparison is of the text, which is why the
    // caller's folders get their trailing separator before they are added.
    auto add = [&](const std::string& folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    };
    for (const std::string& folder : gauge_folders) {
        add(with_separator(folder));
    }
    if (!config_path.empty()) {
        const std::string host = host_gauges_folder(config_path);
        if (!host.empty()) {
            add(host);
        }
    }
    add(program_folder());
    return folders;
}

namespace {

// Every file a name leads to in the folders, in the order find_module_file
// tries them.
std::vector<std::string> module_candidates(const std::string& name, const std::vector<std::string>& folders)
{
    // `found` may hold several files for one name. find_folder_module needs them all, since the
    // first may lie outside the folders while a later one lies inside.
    std::vector<std::string> found;
    std::string stem = name;
    if (stem.size() > 4 && lower_case(stem.substr(stem.size() - 4)) == ".gau") {
        stem.resize(stem.size() - 4);
    }
    if (has_separator(name)) {
        // A path: of its own (from the working folder, or absolute), else
        // under a gauges folder (`Maker\Module` in a panel file), found as
        // Windows finds it.
        for (const std::string& candidate : {name, stem + ".gau"}) {
            // The name as written goes before the name with ".gau" put on, and the first that
            // exists ends the loop, so a path adds at most one file of its own.
            if (const auto file = find_in_any_case("", candidate)) {
                found.push_back(*file);
                break;
            }
        }
        // Searched even when the path was found by itself, so a copy under a gauges folder can
        // still be chosen if that first file is refused.
        for (const std::string& folder : folders) {
            if (const auto file = find_in_any_case(folder, stem + ".gau")) {
                found.push_back(*file);
            }
        }
        return found;
    }
    for (const std::string& folder : folders) {
        // The exact spelling is tried before the search that ignores case, so it wins where a
        // folder holds both `a.gau` and `A.gau`. Each folder gives at most one file.
        const std::string exact = folder + stem + ".gau";
        if (readable(exact)) {
            found.push_back(exact);
        } else if (const auto file = find_in_any_case(folder, stem + ".gau")) {
            found.push_back(*file);
        }
    }
    return found;
}

// The path with its symbolic links followed; nothing when it cannot be.
std::optional<fs::path> resolved(const std::string& path)
{
    std::error_code error;
    // canonical fails for a path that does not exist. An empty path stands for the working folder,
    // as it does when folder and file name are joined.
    fs::path real = fs::canonical(path.empty() ? fs::path(".") : fs::path(path), error);
    if (error) {
        return std::nullopt;
    }
    return real;
}

bool same_part(const fs::path& a, const fs::path& b)
{
#if defined(_WIN32)
    return lower_case(a.string()) == lower_case(b.string()); // names there ignore case
#else
    return a == b;
#endif
}

// Whether `file` (resolved) lies under `folder` (resolved).
bool lies_under(const fs::path& file, const fs::path& folder)
{
    // Compares part by part rather than as text: `/sim/Gauges2/x.gau` begins with the letters of
    // `/sim/Gauges` but differs at the second part, so it is not under it.
    auto at = file.begin();
    for (const fs::path& part : folder) {
        if (part.empty()) {
            continue; // the empty last part of a folder written with a trailing separator
        }
        if (at == file.end() || !same_part(*at, part)) {
            return false;
        }
        ++at;
    }
    // Something must be left after the folder's parts, so a folder does not lie under itself.
    return at != file.end();
}

} // namespace

// Takes the first candidate wherever it lies; find_folder_module is the one that also asks whether
// it is inside the folders.
std::string find_module_file(const std::string& name, const std::vector<std::string>& folders)
{
    const std::vector<std::string> found = module_candidates(name, folders);
    if (!found.empty()) {
        return found.front();
    }
    return has_separator(name) ? name : std::string(); // a path as written when it is nowhere
}

// A value means outside: it is the file's path with links followed, for use in a message. Nothing
// comes back when the file is under one of the folders, and also when its path cannot be resolved.
// Links are followed on both sides, so a link inside a folder is judged by where it leads.
std::optional<std::string> module_in_folders(const std::string& path, const std::vector<std::string>& folders)
{
    const std::optional<fs::path> file = resolved(path);
    if (!file) {
        return std::nullopt;
    }
    for (const std::string& folder : folders) {
        const std::optional<fs::path> real = resolved(folder);
        if (real && lies_under(*file, *real)) {
            return std::nullopt;
        }
    }
    return file->string();
}

// An empty result with `outside` filled means the name was found only beyond the folders; an empty
// result with `outside` empty means it was not found. The constructor words its problem by that
// difference.
std::string find_folder_module(const std::string& name, const std::vector<std::string>& folders, std::string& outside)
{
    outside.clear();
    const std::vector<std::string> candidates = module_candidates(name, folders);
    if (candidates.empty()) {
        return find_module_file(name, folders); // nowhere: as find_module_file has it
    }
    // A candidate outside does not end the search. The first such path is kept for the message,
    // and matters only if no later candidate is accepted.
    for (const std::string& found : candidates) {
        const std::optional<std::string> beyond = module_in_folders(found, folders);
        if (!beyond) {
            return found;
        }
        if (outside.empty()) {
            outside = *beyond;
        }
    }
    return std::string();
}

// ---------------------------------------------------------------------------
// PanelModules
// ---------------------------------------------------------------------------

PanelModules::PanelModules(const PanelConfig& config, const std::vector<std::string>& folders, const ModuleOpener& open,
                           bool strict)
    : path_(config.path), strict_(strict)
{
    std::string looked_in;
    for (const std::string& folder : folders) {
        looked_in += (looked_in.empty() ? "" : ", ") + (folder.empty() ? std::string(".") : folder);
    }
    for (const PanelWindow& window : config.windows) {
        for (const PanelGaugeEntry& entry : window.gauges) {
            // Every entry is kept, placeholders included, because load() has to find the gauges of
            // a module that fails later.
            entries_.push_back(entry);
            // module_of must build the key by this same rule. Bare names lose case and ending, so
            // `A.gau` and `a` share a module; paths are kept as written.
            const std::string key = has_separator(entry.module) ? entry.module : module_key(entry.module);
            auto known = by_name_.find(key);
            if (known == by_name_.end()) {
                PanelModule module;
                module.name = entry.module;
                std::string outside;
                module.path = find_folder_module(entry.module, folders, outside);
                size_t index = modules_.size();
                // Two keys can lead to one file, which must be opened only once. Empty paths are
                // passed over, so each missing module keeps a problem with its own name in it.
                for (size_t i = 0; i < modules_.size(); ++i) {
                    if (!module.path.empty() && modules_[i].path == module.path) {
                        index = i; // another spelling of a module already named
                    }
                }
                if (index == modules_.size()) {
                    if (module.path.empty() && !outside.empty()) {
                        // A panel file comes from anywhere (an aircraft off the
                        // internet): what it names must already be among the
                        // modules the user keeps.
                        module.problem = "the module " + quoted_word(entry.module) +
                                         " lies outside the gauges folders (" + outside +
                                         "): a panel file's modules are loaded only from them; copy it into the "
                                         "Gauges folder, or name its folder with --gauges";
                    } else if (module.path.empty()) {
                        module.problem = "no module " + quoted_word(entry.module) + " (looked in " + looked_in + ")";
                    } else {
                        if (const auto other = other_system_module(module.path)) {
                            use_own_build(module, *other, folders, entry);
                        }
                        // use_own_build either changes module.path or sets a problem, so open()
                        // sees the path that is to be used.
                        if (module.problem.empty()) {
                            std::string error;
                            module.module = open(module.path, error);
                            if (module.module == nullptr) {
                                module.problem =
                                    "the module " + quoted_word(entry.module) + " is not usable: " + error;
                            }
                        }
                    }
                    // Kept even when it failed: later entries of the same name reuse the stored
                    // problem without another search or opening.
                    modules_.push_back(module);
                }
                known = by_name_.emplace(key, index).first;
            }
            const PanelModule& module = modules_[known->second];
            if (module.module == nullptr) {
                placeholder(entry, module.problem);
                continue;
            }
            const bool has_gauge = std::any_of(module.module->gauges.begin(), module.module->gauges.end(), [&](PGAUGEHDR g) {
                return lower_case(g->gauge_name) == lower_case(entry.gauge);
            });
            if (!has_gauge) {
                placeholder(entry, "the module " + quoted_word(entry.module, "", QUOTED_PATH_MOST_BYTES) +
                                       " has no gauge " + quoted_word(entry.gauge));
            }
        }
    }
}

void PanelModules::use_own_build(PanelModule& module, const std::string& other, const std::vector<std::string>& folders,
                                 const PanelGaugeEntry& entry)
{
    // The module of that file name beside panelhost (a gauges folder too),
    // when it is this system's and lies inside the folders.
    const std::string beside = program_folder();
    const std::string name = fs::path(module.path).filename().string();
    std::string own;
    if (const auto file = find_in_any_case(beside, name)) {
        std::error_code error;
        // The file beside the program may be the very one that was refused, reached by another
        // path, so files are compared and not their names.
        const bool same = fs::equivalent(*file, module.path, error);
        if (!same && !module_in_folders(*file, folders) && !other_system_module(*file)) {
            own = *file;
        }
    }
    if (own.empty()) {
        module.problem = quoted_word(module.path, "", QUOTED_PATH_MOST_BYTES) + " is " + other +
                         ", and beside panelhost (" + beside + ") there is no build of it for this system";
        return;
    }
    const std::string own_version = module_version(own);
    const std::string their_version = module_version(module.path);
    const std::string versions = (own_version.empty() ? std::string("no version") : "version " + own_version) +
                                 ", the folder's " +
                                 (their_version.empty() ? std::string("has none") : "is version " + their_version);
    warnings_.push_back(PanelWarning{
        path_, entry.line,
        quoted_word(module.path, "", QUOTED_PATH_MOST_BYTES) + " is " + other +
            "; drawn with panelhost's own build beside it (" + versions + ")"});
    // The old path must be saved before the next line replaces it.
    module.other_system = module.path;
    module.path = own;
}

void PanelModules::placeholder(const PanelGaugeEntry& entry, const std::string& problem)
{
    warnings_.push_back(placeholder_warning(entry, problem));
}

// Under strict the first placeholder ends the work with an Error at the entry's line, so a warning
// is returned only when not strict.
PanelWarning PanelModules::placeholder_warning(const PanelGaugeEntry& entry, const std::string& problem) const
{
    if (strict_) {
        throw Error(path_, entry.line, problem, Error::BAD_INPUT);
    }
    // Grouped by what makes them placeholders: the gauges of one missing
    // module print as one line.
    return PanelWarning{path_, entry.line,
                        problem + ": " + quoted_word(entry.name(), "", QUOTED_PATH_MOST_BYTES) +
                            " is drawn as a placeholder",
                        "placeholder: " + problem};
}

// A module the host refuses loses its pointer, so gauge_of and paths() leave it out from then on.
// The new warnings go back to the caller and are not added to warnings_.
std::vector<PanelWarning> PanelModules::load(Host& host)
{
    std::vector<PanelWarning> warnings;
    for (PanelModule& module : modules_) {
        if (module.module == nullptr) {
            continue;
        }
        try {
            host.load(*module.module);
        } catch (const Error& e) {
            module.problem = "the module " + quoted_word(module.name) + " is not usable: " + e.what();
            module.module = nullptr;
            for (const PanelGaugeEntry& entry : entries_) {
                // Compared by address, which catches every spelling of the module; modules_ does
                // not grow here, so the addresses hold.
                if (module_of(entry) == &module) {
                    warnings.push_back(placeholder_warning(entry, module.problem));
                }
            }
        }
    }
    return warnings;
}

const PanelModule* PanelModules::module_of(const PanelGaugeEntry& entry) const
{
    auto found = by_name_.find(has_separator(entry.module) ? entry.module : module_key(entry.module));
    return found == by_name_.end() ? nullptr : &modules_[found->second];
}

// `reason` is written only when the result is null.
GaugeState* PanelModules::gauge_of(const PanelGaugeEntry& entry, Host& host, std::string& reason) const
{
    const PanelModule* module = module_of(entry);
    if (module == nullptr) {
        reason = "the module " + quoted_word(entry.module, "", QUOTED_PATH_MOST_BYTES) +
                 " is not one of this configuration's";
        return nullptr;
    }
    if (module->module == nullptr) {
        reason = module->problem;
        return nullptr;
    }
    GaugeState* gauge = host.find_gauge(entry.gauge);
    // The host is asked by gauge name alone, so a gauge of that name from another module has to be
    // turned away here, as does one without a size.
    if (gauge == nullptr || gauge->module != module->module || gauge->width <= 0 || gauge->height <= 0) {
        reason = "the module " + quoted_word(entry.module, "", QUOTED_PATH_MOST_BYTES) + " has no gauge " +
                 quoted_word(entry.gauge);
        return nullptr;
    }
    return gauge;
}

// Lists the files in use: where panelhost's own build was taken, its path stands here and not the
// one first found.
std::vector<std::string> PanelModules::paths() const
{
    std::vector<std::string> out;
    for (const PanelModule& module : modules_) {
        if (module.module != nullptr) {
            out.push_back(module.path);
        }
    }
    return out;
}

} // namespace velko
