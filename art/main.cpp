// velko_art: draws every bitmap of a built native module and writes them as
// BMP files, the Windows build's resource script and the native module's
// .res file.
//
//   velko_art --module PATH/NAME.gau --out DIR --res FILE [--png DIR]
//   velko_art --panel-background FILE.bmp WIDTH HEIGHT [--layout PANEL.cfg]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "art.h"
#include "velko_version.h"

namespace {

struct Drawing {
    const char* module_name; // the module file's stem
    void (*draw)(art::ModuleArt&);
};

const Drawing DRAWINGS[] = {
    {"Velkoswitches", art::draw_velkoswitches},
    {"Velkogauges1", art::draw_velkogauges1},
    {"Velkogauges2", art::draw_velkogauges2},
};

} // namespace

int main(int argc, char** argv)
{
    // velko_art --panel-background FILE.bmp WIDTH HEIGHT [--layout PANEL.cfg]
    if (argc > 1 && std::string(argv[1]) == "--panel-background") {
        return art::panel_background_command(argc - 2, argv + 2);
    }
    CLI::App app{"Draws the bitmaps of a gauge module."};
    app.set_version_flag("--version", "velko_art " VELKO_VERSION);
    std::string module_path;
    std::string out_dir;
    std::string res_path;
    app.add_option("--module", module_path, "the built native module, PATH/NAME.gau")->required();
    app.add_option("--out", out_dir, "folder of the BMP files and the resource script")->required();
    app.add_option("--res", res_path, "the .res file to write beside the native module")->required();
    std::string png_dir;
    app.add_option("--png", png_dir, "also write every bitmap as PNG into this folder, for looking at");
    CLI11_PARSE(app, argc, argv);

    const std::string name = std::filesystem::path(module_path).stem().string();
    const Drawing* drawing = nullptr;
    for (const Drawing& candidate : DRAWINGS) {
        if (name == candidate.module_name) {
            drawing = &candidate;
        }
    }
    if (drawing == nullptr) {
        std::fprintf(stderr, "velko_art: no drawing is known for a module named \"%s\"\n", name.c_str());
        return 1;
    }

    art::ModuleArt module_art(art::load_module(module_path));
    drawing->draw(module_art);
    if (module_art.resources().empty()) {
        std::fprintf(stderr, "velko_art: the drawing of %s made no bitmap\n", name.c_str());
        return 1;
    }
    art::write_module_art(module_art, out_dir, name, res_path, png_dir, VELKO_VERSION);
    return 0;
}
