// The drawing surface, its conversion to the stored picture form, and the
// lettering.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

#include "art.h"

namespace art {

namespace {

constexpr const char* FONT_DIR = "/usr/share/fonts/truetype/dejavu/";

// Each Font: its file in FONT_DIR, or (with no file) its family name and weight.
struct Face {
    const char* file;
    const char* family;
    cairo_font_weight_t weight;
};
constexpr Face FACES[] = {
    {"DejaVuSans.ttf", nullptr, CAIRO_FONT_WEIGHT_NORMAL}, // sans
    {"DejaVuSans-Bold.ttf", nullptr, CAIRO_FONT_WEIGHT_BOLD}, // sans_bold
    {"DejaVuSansCondensed-Bold.ttf", nullptr, CAIRO_FONT_WEIGHT_BOLD}, // condensed_bold
    {nullptr, "DejaVu Sans Condensed", CAIRO_FONT_WEIGHT_NORMAL}, // condensed_by_name
    {nullptr, "DejaVu Sans Condensed", CAIRO_FONT_WEIGHT_BOLD}, // condensed_bold_by_name
};
constexpr size_t FACE_COUNT = sizeof FACES / sizeof FACES[0];

// Pixels covered less than this are see-through.
constexpr uint32_t MIN_OPAQUE_ALPHA = 128;

[[noreturn]] void die(const std::string& message)
{
    std::fprintf(stderr, "velko_art: %s\n", message.c_str());
    std::exit(1);
}

// The faces that come from files, loaded from the files themselves (not
// looked up by name). They live as long as the process.
cairo_font_face_t* font_face(const Face& face)
{
    static FT_Library library = nullptr;
    static cairo_font_face_t* faces[FACE_COUNT] = {};
    cairo_font_face_t*& loaded = faces[&face - FACES];
    if (loaded != nullptr) {
        return loaded;
    }
    if (library == nullptr && FT_Init_FreeType(&library) != 0) {
        die("cannot start FreeType");
    }
    const std::string path = std::string(FONT_DIR) + face.file;
    FT_Face ft_face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &ft_face) != 0) {
        die("cannot load the font " + path);
    }
    loaded = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
    return loaded;
}

uint8_t unpremultiply(uint32_t channel, uint32_t alpha) { return uint8_t((channel * 255 + alpha / 2) / alpha); }

} // namespace

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_))
{
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        die("cannot make a " + std::to_string(width) + " x " + std::to_string(height) + " canvas");
    }
}

Canvas::~Canvas()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

Picture Canvas::picture() const
{
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    Picture out;
    out.width = width_;
    out.height = height_;
    out.rgb.assign(size_t(width_) * size_t(height_) * 3, 0);
    for (int y = 0; y < height_; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width_; ++x) {
            const uint32_t argb = row[x];
            const uint32_t alpha = argb >> 24;
            if (alpha < MIN_OPAQUE_ALPHA) {
                continue; // see-through: stays pure black
            }
            uint8_t* dst = &out.rgb[(size_t(y) * size_t(width_) + size_t(x)) * 3];
            dst[0] = unpremultiply((argb >> 16) & 0xFF, alpha);
            dst[1] = unpremultiply((argb >> 8) & 0xFF, alpha);
            dst[2] = unpremultiply(argb & 0xFF, alpha);
            if (dst[0] == 0 && dst[1] == 0 && dst[2] == 0) {
                dst[0] = dst[1] = dst[2] = 1; // drawn black is not see-through
            }
        }
    }
    return out;
}

Picture solid_picture(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Picture out;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < out.rgb.size(); i += 3) {
        out.rgb[i + 0] = r;
        out.rgb[i + 1] = g;
        out.rgb[i + 2] = b;
    }
    return out;
}

namespace {

// The font, and options that do not depend on the machine's settings.
void select_font(cairo_t* cr, double size, Font font)
{
    const Face& face = FACES[size_t(font)];
    if (face.file != nullptr) {
        cairo_set_font_face(cr, font_face(face));
    } else {
        cairo_select_font_face(cr, face.family, CAIRO_FONT_SLANT_NORMAL, face.weight);
    }
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    if (face.file != nullptr) {
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    }
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

} // namespace

double text_width(cairo_t* cr, const std::string& text, double size, bool bold)
{
    cairo_save(cr);
    select_font(cr, size, bold ? Font::sans_bold : Font::sans);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_restore(cr);
    return extents.width;
}

void draw_text_centered(cairo_t* cr, const std::string& text, double x, double y, double size, Font font)
                        {
                        cairo_save(cr);
    select_font(cr, size, font);

    // Centred on the ink, so that capitals and figures sit on the centre.
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_bearing - extents.width / 2, y - extents.y_bearing - extents.height / 2);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

void write_png(const Picture& picture, const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
            row[x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        die("cannot write " + path);
    }
    cairo_surface_destroy(surface);
}

} // namespace art

// The faces looked up by name come through fontconfig, which keeps its
// pattern cache until the process ends, by design. The sanitizer build's leak
// checker is told so; in other builds nothing calls this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
