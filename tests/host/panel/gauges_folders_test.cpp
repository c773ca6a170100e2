// A panel file loads modules only from the gauges folders: a module it
// reaches outside them (an absolute name, `..\`, a symbolic link in a gauges
// folder leading out of it) is never opened: its gauge is a placeholder and
// a warning says how to mend it. What the user names themselves (`load`,
// --module) is theirs to name. The module is a real shared library whose
// constructor leaves a marker file, opened through the system's loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/error.h"
#include "panel/panel_modules.h"
#include "script/script.h"
#include "script/simulation.h"

namespace {

using namespace velko;
namespace fs = std::filesystem;

std::string bin_dir()
{
    const char* dir = std::getenv("VELKO_BIN_DIR");
    return dir != nullptr ? dir : "build/native/bin";
}

// A simulator of its own for each case (a library the process has loaded
// once is not loaded again, so each case has its own copy of the marker
// module): ROOT/SIM/Gauges/, ROOT/SIM/Aircraft/Trainer/panel/panel.cfg and
// ROOT/outside/evilmod.gau beside them.
class Place {
public:
    explicit Place(const std::string& name)
        : root_(fs::temp_directory_path() / ("velko_gauges_folders_" + std::to_string(::getpid()) + "_" + name))
    {
        fs::remove_all(root_);
        fs::create_directories(gauges());
        fs::create_directories(panel_folder());
        fs::create_directories(outside());
        fs::copy_file(VELKO_MARKER_MODULE, outside() / "evilmod.gau");
        ::setenv("VELKO_MARKER", marker().c_str(), 1);
    }
    ~Place() { fs::remove_all(root_); }

    fs::path root() const { return root_; }
    fs::path gauges() const { return root_ / "SIM" / "Gauges"; }
    fs::path panel_folder() const { return root_ / "SIM" / "Aircraft" / "Trainer" / "panel"; }
    fs::path outside() const { return root_ / "outside"; }
    std::string marker() const { return (root_ / "loaded.txt").string(); }
    bool loaded() const { return fs::exists(marker()); }

    std::string panel(const std::string& gauge_line) const
    {
        const fs::path path = panel_folder() / "panel.cfg";
        std::ofstream(path) << "[Window00]\nsize_mm=100\n" << gauge_line << "\n";
        return path.string();
    }

private:
    fs::path root_;
};

struct Loaded {
    std::vector<std::string> warnings;
    size_t placeholders = 0;
};

Loaded load_panel(const std::string& path, const std::vector<std::string>& gauge_folders)
{
    ModuleCache modules;
    Simulation simulation(modules);
    simulation.set_loading(PanelLoading{false, gauge_folders, false});
    Loaded loaded;
    simulation.on_warning([&](const PanelWarning& w) { loaded.warnings.push_back(w.text()); });
    loaded.placeholders = simulation.load_panel(path).placeholders();
    return loaded;
}

TEST(GaugesFolders, APanelFileLoadsNoModuleFromOutsideThem)
{
    struct Row {
        const char* what;
        std::string module; // as the gauge line names it
        std::function<void(const Place&)> lay; // beyond the marker module in outside/
        bool use_outside_as_gauges; // --gauges ROOT/outside
        bool loads;
    };
    const std::vector<Row> rows = {
        {"an absolute name", "ROOT/outside/evilmod", nullptr, false, false},
        {"an absolute name, written the Windows way", "ROOT\\outside\\evilmod.GAU", nullptr, false, false},
        {"..\\ out of the Gauges folder", "..\\..\\outside\\evilmod", nullptr, false, false},
        {"a link in the Gauges folder leading out",
         "evilmod",
         [](const Place& p) { fs::create_symlink(p.outside() / "evilmod.gau", p.gauges() / "evilmod.gau"); },
         false,
         false},
        {"a maker's folder in the Gauges folder that is a link leading out",
         "Maker\\evilmod",
         [](const Place& p) { fs::create_directory_symlink(p.outside(), p.gauges() / "Maker"); },
         false,
         false},
        {"a folder beside the Gauges folder whose name begins with it",
         "..\\GaugesX\\evilmod",
         [](const Place& p) {
             fs::create_directories(p.root() / "SIM" / "GaugesX");
             fs::rename(p.outside() / "evilmod.gau", p.root() / "SIM" / "GaugesX" / "evilmod.gau");
         },
         false,
         false},
        {"in a maker's folder in the Gauges folder",
         "Maker\\evilmod",
         [](const Place& p) {
             fs::create_directories(p.gauges() / "Maker");
             fs::rename(p.outside() / "evilmod.gau", p.gauges() / "Maker" / "evilmod.gau");
         },
         false,
         true},
        {"a link in the Gauges folder to a module in it",
         "alias",
         [](const Place& p) {
             fs::rename(p.outside() / "evilmod.gau", p.gauges() / "evilmod.gau");
             fs::create_symlink(p.gauges() / "evilmod.gau", p.gauges() / "alias.gau");
         },
         false,
         true},
        {"its folder named with --gauges", "ROOT/outside/evilmod", nullptr, true, true},
        {"a link leading into a folder named with --gauges",
         "evilmod",
         [](const Place& p) { fs::create_symlink(p.outside() / "evilmod.gau", p.gauges() / "evilmod.gau"); },
         true,
         true},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Place place("row" + std::to_string(++number));
        if (row.lay) {
            row.lay(place);
        }
        std::string module = row.module;
        if (module.rfind("ROOT", 0) == 0) {
            module.replace(0, 4, place.root().string());
        }
        const std::vector<std::string> folders =
            row.use_outside_as_gauges ? std::vector<std::string>{place.outside().string()} : std::vector<std::string>{};
        const Loaded loaded = load_panel(place.panel("gauge00=" + module + "!Evil, 0, 0, 50, 50"), folders);
        EXPECT_EQ(place.loaded(), row.loads);
        // Either way a placeholder: the marker module has no gauges.
        EXPECT_EQ(loaded.placeholders, 1u);
        ASSERT_EQ(loaded.warnings.size(), 1u);
        const std::string& warning = loaded.warnings[0];
        EXPECT_NE(warning.find("panel.cfg:3: "), std::string::npos) << warning;
        EXPECT_NE(warning.find(module + "!Evil is drawn as a placeholder"), std::string::npos) << warning;
        const bool refused = warning.find("lies outside the gauges folders") != std::string::npos;
        EXPECT_EQ(refused, !row.loads) << warning;
        if (refused) {
            EXPECT_NE(warning.find("copy it into the Gauges folder, or name its folder with --gauges"),
                      std::string::npos)
                << warning;
        }
    }
}

// The refusal names where the module really is, and a panel file read
// strictly is refused at the gauge's line.
TEST(GaugesFolders, TheRefusalNamesWhereTheModuleIsAndIsAnErrorReadStrictly)
{
    const Place place("strict");
    fs::create_symlink(place.outside() / "evilmod.gau", place.gauges() / "evilmod.gau");
    const std::string panel = place.panel("gauge00=evilmod!Evil, 0, 0, 50, 50");
    const Loaded loaded = load_panel(panel, {});
    ASSERT_EQ(loaded.warnings.size(), 1u);
    const std::string really = fs::canonical(place.outside() / "evilmod.gau").string();
    EXPECT_NE(loaded.warnings[0].find("(" + really + ")"), std::string::npos) << loaded.warnings[0];

    ModuleCache modules;
    Simulation simulation(modules);
    simulation.set_loading(PanelLoading{true, {}, false});
    try {
        simulation.load_panel(panel);
        ADD_FAILURE() << "read strictly, the panel file was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_EQ(e.exit_status(), Error::BAD_INPUT);
        EXPECT_NE(e.message().find("lies outside the gauges folders"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(place.loaded());
}

// A real module of a panel file: refused through a link from the Gauges
// folder to the build, drawn once the build's folder is a gauges folder.
TEST(GaugesFolders, ABuiltModuleIsDrawnOnlyFromAGaugesFolder)
{
    const Place place("built");
    fs::create_symlink(fs::absolute(bin_dir()) / "Velkogauges1.gau", place.gauges() / "Velkogauges1.gau");
    const std::string panel = place.panel("gauge00=Velkogauges1!Velkoairspeed, 0, 0, 50, 50");
    const Loaded refused = load_panel(panel, {});
    EXPECT_EQ(refused.placeholders, 1u);
    ASSERT_EQ(refused.warnings.size(), 1u);
    EXPECT_NE(refused.warnings[0].find("lies outside the gauges folders"), std::string::npos) << refused.warnings[0];
    const Loaded drawn = load_panel(panel, {bin_dir()});
    EXPECT_EQ(drawn.placeholders, 0u);
    EXPECT_TRUE(drawn.warnings.empty()) << drawn.warnings.front();
}

// A script's `load` line and --module on the command line name a module
// wherever it is: it is opened (and, not being a module, refused after).
TEST(GaugesFolders, WhatTheUserNamesIsOpenedWhereverItIs)
{
    {
        const Place place("load");
        ModuleCache modules;
        Simulation simulation(modules);
        EXPECT_THROW(simulation.run("load " + (place.outside() / "evilmod.gau").string() + "\n"), Error);
        EXPECT_TRUE(place.loaded());
    }
    {
        const Place place("module");
        const std::string command = bin_dir() + "/panelhost render Evil --module " +
                                    (place.outside() / "evilmod.gau").string() + " -o /dev/null 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0);
        EXPECT_TRUE(place.loaded());
    }
}

} // namespace
