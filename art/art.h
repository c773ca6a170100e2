// The artwork generator's shared interface: pictures drawn with cairo, the
// module's records (read from the built module, so that dials are drawn from
// the very calibration tables their needles use), and the resources a module
// carries.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gauge_host.h"

namespace art {

// A finished picture: 24-bit RGB, rows top to bottom. Pure black (0,0,0) is
// the transparent colour; every drawn pixel is something else.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3

    bool operator==(const Picture&) const = default;
};

enum class Depth {
    palette8, // 8 bits, 256-colour palette (quantised; pure black kept exact)
    rgb24,
};

// A cairo drawing surface that starts see-through. picture() turns it into
// the stored form: pixels covered less than half stay pure black
// (see-through), the others keep their full colour, and a drawn colour that
// would be pure black becomes (1,1,1).
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Picture picture() const;

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// A uniform field of one colour (window masks: near-black (1,1,1)).
Picture solid_picture(int width, int height, uint8_t r, uint8_t g, uint8_t b);

// The faces of the lettering. The first three are loaded from the font files
// themselves, so that the lettering is the same on every machine, and drawn
// with grey antialiasing; the last two are looked up by family name through
// fontconfig and drawn with the surface's own antialiasing. All are unhinted,
// so that text sits where it is placed, to the fraction.
enum class Font {
    sans, // DejaVu Sans
    sans_bold, // DejaVu Sans Bold
    condensed_bold, // DejaVu Sans Condensed Bold
    condensed_by_name, // "DejaVu Sans Condensed"
    condensed_bold_by_name, // "DejaVu Sans Condensed", bold
};

// Text with its ink box centred on x, y.
void draw_text_centered(cairo_t* cr, const std::string& text, double x, double y, double size, Font font);
// The same in the packaged sans font (DejaVu Sans).
inline void draw_text_centered(cairo_t* cr, const std::string& text, double x, double y, double size, bool bold)
{
    draw_text_centered(cr, text, x, y, size, bold ? Font::sans_bold : Font::sans);
}
// The width of the ink of that text, in user units of cr.
double text_width(cairo_t* cr, const std::string& text, double size, bool bold);

// Everything a module's drawing function needs, and what it produces.
class ModuleArt {
public:
    explicit ModuleArt(const GAUGESLINKAGE& linkage) : linkage_(linkage) {}

    // The module's records, as the host sees them.
    const GAUGESLINKAGE& linkage() const { return linkage_; }
    PGAUGEHDR gauge(const std::string& name) const; // aborts with a message if missing
    PELEMENT_HEADER element(const std::string& gauge_name, UINT32 position) const; // aborts if missing

    // Stores a picture under a resource id. Adding the same picture under
    // several ids stores identical bytes under each.
    void add(UINT32 id, const Picture& picture, Depth depth);

    struct Entry {
        Picture picture;
        Depth depth;
    };
    const std::map<UINT32, Entry>& resources() const { return resources_; }

private:
    const GAUGESLINKAGE& linkage_;
    std::map<UINT32, Entry> resources_;
};

// The stored forms of the resources.
//  - bmp_file: a BMP file with its 14-byte file header. 24-bit pictures are
//    stored as they are; 8-bit ones get a palette whose entry 0 is pure black
//    and is used by exactly the pure-black pixels. A picture of at most 255
//    other colours is stored exactly; a richer one is quantised (without
//    dithering, the same bytes on every run), and no drawn pixel ends up pure
//    black. Rows bottom-up, each padded to 4 bytes.
//  - res_file: a Win32 .res file of RT_BITMAP resources under language 2057,
//    each the BMP file without its file header: the same bytes that the
//    resource compiler puts into the Windows module.
//  - rc_script: the resource script of the Windows build, naming each BMP
//    file by its path.
constexpr size_t BMP_FILE_HEADER_SIZE = 14;
std::vector<uint8_t> bmp_file(const Picture& picture, Depth depth);
std::vector<uint8_t> res_file(const std::map<UINT32, std::vector<uint8_t>>& bmp_files);
std::string rc_script(const std::map<UINT32, std::string>& bmp_paths);
//  - version_entry: a .res entry of the version block (RT_VERSION 1, language
//    2057) that the Windows module carries, its fixed part alone: "1.0.0" as
//    file and product version 1.0.0.0. Appended to the native module's .res,
//    so that both builds of a module name their version the same way.
std::vector<uint8_t> version_entry(const std::string& version);
std::string resource_file_name(UINT32 id); // "0x100C.bmp"
// The pixels a BMP file of bmp_file holds, as the host will see them.
Picture bmp_pixels(const std::vector<uint8_t>& bmp);

// Writes a picture as PNG, for looking at it.
void write_png(const Picture& picture, const std::string& path);

// Loads a native module (a shared library) and returns its Linkage; the
// module stays loaded while the process lives. Exits with a message if the
// module or its Linkage is missing.
const GAUGESLINKAGE& load_module(const std::string& path);

// Writes a module's resources: DIR/NAME/<id>.bmp, the resource script
// DIR/NAME.rc and the native module's .res file at res_path (its bitmaps,
// then the version block of `module_version`).
// With a png_dir, every bitmap is also written there as NAME_<id>.png, as
// stored (after quantising), for looking at.
void write_module_art(const ModuleArt& art, const std::string& dir, const std::string& name,
                      const std::string& res_path, const std::string& png_dir, const std::string& module_version);

// Pictures shared by both instrument modules: one drawing each, so that
// every id that uses them stores the same bytes.
enum class Light { day, night };
Picture round_case_picture(); // 349 x 349 case of the circular instruments
Picture long_needle_picture(Light light); // 180 x 20 needle, pivot 51,10

// The panel background (art/panel.cpp): WIDTH x HEIGHT, with an opening (or,
// for a plate on the face, a shadow) behind each gauge's box, in pixels.
struct PanelRecess {
    double x, y, width, height;
    bool opening; // false: a plate screwed onto the face
};
Picture panel_background_picture(int width, int height, const std::vector<PanelRecess>& recesses);
// velko_art --panel-background FILE.bmp WIDTH HEIGHT [--layout PANEL.cfg]:
// the arguments after the mode; the exit status.
int panel_background_command(int argc, char** argv);

// The drawing function of each module.
void draw_velkoswitches(ModuleArt& art);
void draw_velkogauges1(ModuleArt& art);
void draw_velkogauges2(ModuleArt& art);

} // namespace art
