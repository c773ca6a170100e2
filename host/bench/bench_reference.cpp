// The plain way to draw a panel, as the bench's yardstick: every frame, the
// background stretched over the panel and every visible layer of every
// gauge composited again with cairo, scaled into the gauge's box (image
// surfaces, one per bitmap, made once). Its pixels are close to the
// compositor's, not the same: it is timed, never compared.
#include "bench/bench.h"

#if defined(VELKO_CAIRO_REFERENCE)

#include <cairo.h>

#include <cmath>
#include <map>

#include "draw/draw.h"

namespace velko {

namespace {

constexpr double PI = 3.14159265358979323846;

// Both tests need an exact match on the three colour bytes. 0,0,0 and 1,1,1 act as keys, while
// 1,1,0 or 2,2,2 is an ordinary dark colour that gets drawn.
bool pure_black(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }
bool near_black(const uint8_t* p) { return p[0] == 1 && p[1] == 1 && p[2] == 1; }

// Which pixels of a bitmap survive in its surface: opaque keeps all of them, black_clear drops
// pure black, and window_frame drops pure and near black. window_opening is a mask set only where
// the bitmap is near black, which is one of the places window_frame leaves clear.
enum class Cut { opaque, black_clear, window_frame, window_opening };

// The places are copied, but their gauges are read again on each draw() and the bitmaps are known
// by address, so both must outlive this object.
class CairoPanel : public ReferencePanel {
public:
    CairoPanel(const std::vector<PanelPlace>& places, int width, int height, double scale, const Bitmap* background)
        : places_(places), scale_(scale)
    {
        // Halves round away from zero: 349 panel pixels at scale 1.5 are 523.5, so 524 output
        // pixels.
        width_ = int(std::lround(width * scale));
        height_ = int(std::lround(height * scale));
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
        cr_ = cairo_create(surface_);
        if (background != nullptr) {
            background_ = surface(background, Cut::opaque);
            background_width_ = background->width;
            background_height_ = background->height;
        }
    }
    ~CairoPanel() override
    {
        // The context may still hold its last source. Cairo counts references, so that surface
        // lives on until the context goes too.
        for (auto& [key, surface] : surfaces_) {
            cairo_surface_destroy(surface);
        }
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }

    void draw() override
    {
        if (background_ != nullptr) {
            // Stretched over the whole panel, its edge pixels continued.
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(background_);
            cairo_matrix_t m;
            // A pattern matrix leads from the drawing to the bitmap, hence bitmap size over output
            // size: 800 bitmap pixels across 1600 output pixels give 0.5, and output column 1000
            // reads bitmap column 500. No gauge transformation is in force yet, so the units here
            // are output pixels.
            cairo_matrix_init_scale(&m, double(background_width_) / width_, double(background_height_) / height_);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            // SOURCE replaces the last frame's pixels outright, so no clearing is needed when
            // there is a background.
            cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
            cairo_set_source(cr_, pattern);
            // The context took its own reference in cairo_set_source, so this only gives up ours.
            cairo_pattern_destroy(pattern);
            cairo_paint(cr_);
        }
        for (const PanelPlace& place : places_) {
            const GaugeState& gauge = *place.gauge;
            const double sx = place.width / gauge.width, sy = place.height / gauge.height;
            // Whole output pixels per gauge pixel on whole output pixels: the
            // unturned layers' pixels copied (the retained compositor's way),
            // else interpolated as the panel's resampling does.
            auto whole = [](double v) { return v == std::floor(v); };
            // All four products must be whole. Scale 2 with a stretch of 1.5 gives 3, and x = 10.5
            // gives 21, so pixels are copied; x = 10.25 gives 20.5 and the gauge is interpolated.
            placed_filter_ = whole(scale_ * sx) && whole(scale_ * sy) && whole(scale_ * place.x) && whole(scale_ * place.y)
                                 ? CAIRO_FILTER_NEAREST
                                 : CAIRO_FILTER_BILINEAR;
            // Clips only ever shrink and scales multiply, so without the save and restore each
            // gauge would inherit the box of the one before.
            cairo_save(cr_);
            // The last transformation applies first: gauge column u lands at scale * (x + sx * u).
            // With scale 2, x = 10, sx = 1.5 and u = 4 that is 32.
            cairo_scale(cr_, scale_, scale_);
            cairo_translate(cr_, place.x, place.y);
            cairo_scale(cr_, sx, sy);
            cairo_rectangle(cr_, 0, 0, gauge.width, gauge.height);
            // cairo_paint fills the whole clip, so this must come before the CLEAR below, which
            // would otherwise wipe the gauges already drawn.
            cairo_clip(cr_);
            if (background_ == nullptr) {
                cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
                cairo_paint(cr_);
            }
            cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
            // Later elements cover earlier ones, so the order of the list is the stacking order.
            for (const ElementState& state : gauge.elements) {
                draw_element(element_look(state, Light::day, gauge.width, gauge.height));
            }
            cairo_restore(cr_);
        }
        cairo_surface_flush(surface_);
    }

private:
    // Returns a surface the cache owns; callers must not destroy it. The pixels are converted on
    // first use only, so a later change to the bitmap would not show.
    cairo_surface_t* surface(const Bitmap* bitmap, Cut cut)
    {
        auto found = surfaces_.find({bitmap, cut});
        if (found != surfaces_.end()) {
            return found->second;
        }
        const cairo_format_t format = cut == Cut::window_opening ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
        cairo_surface_t* s = cairo_image_surface_create(format, bitmap->width, bitmap->height);
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        // Rows may be padded, so step by the stride and not the width: an A8 row of 149 pixels
        // takes 152 bytes.
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < bitmap->height; ++y) {
            for (int x = 0; x < bitmap->width; ++x) {
                const uint8_t* p = bitmap->pixel(x, y);
                if (cut == Cut::window_opening) {
                    data[y * stride + x] = near_black(p) ? 255 : 0;
                    continue;
                }
                const bool clear = (cut != Cut::opaque && pure_black(p)) || (cut == Cut::window_frame && near_black(p));
                // ARGB32 wants colours premultiplied by alpha. Alpha is only 0 or 255 here, so the
                // bytes go in as they are: 200, 100, 50 becomes 0xFFC86432.
                const uint32_t argb = clear ? 0u : 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = argb;
            }
        }
        // Cairo must be told that the pixels were written behind its back.
        cairo_surface_mark_dirty(s);
        surfaces_[{bitmap, cut}] = s;
        return s;
    }

    // The pattern of a bitmap seen through a gauge-to-bitmap matrix.
    void set_source(cairo_surface_t* s, const cairo_matrix_t& gauge_to_bitmap, bool bilinear)
    {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
        cairo_pattern_set_matrix(pattern, &gauge_to_bitmap);
        cairo_pattern_set_filter(pattern, bilinear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        // This ties the matrix to the transformation now in force, so the gauge's own must already
        // be set.
        cairo_set_source(cr_, pattern);
        cairo_pattern_destroy(pattern);
    }

    // A bitmap drawn unturned at a gauge position: nearest pixels where the
    // gauge lies on whole pixels at a whole scale, as the compositor copies
    // them (cairo's default filter would interpolate them when the panel is
    // scaled), else bilinear.
    cairo_pattern_t* placed_pattern(cairo_surface_t* s, double x, double y)
    {
        // The caller owns the returned pattern and destroys it. Outside the bitmap it is
        // transparent, so painting the whole clip touches only the bitmap's area.
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, -x, -y);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, placed_filter_);
        return pattern;
    }

    void paint_placed(cairo_surface_t* s, double x, double y)
    {
        cairo_pattern_t* pattern = placed_pattern(s, x, y);
        cairo_set_source(cr_, pattern);
        cairo_pattern_destroy(pattern);
        cairo_paint(cr_);
    }

    // Paints the current source through the alpha of `s`, so the source must be set first.
    void mask_placed(cairo_surface_t* s, double x, double y)
    {
        cairo_pattern_t* pattern = placed_pattern(s, x, y);
        cairo_mask(cr_, pattern);
        cairo_pattern_destroy(pattern);
    }

    void draw_element(const ElementLook& look)
    {
        if (!look.visible) {
            return;
        }
        switch (look.kind) {
        case ElementKind::static_image:
        case ElementKind::icon:
            paint_placed(surface(look.bitmap, look.black_clear ? Cut::black_clear : Cut::opaque), look.at_x, look.at_y);
            break;
        case ElementKind::needle: {
            const double s = look.sine, c = look.cosine;
            cairo_matrix_t m;
            // Turns about the pivot: gauge point (at_x, at_y) reads bitmap point (pivot_u,
            // pivot_v). With sine 1, cosine 0, at (50, 50) and pivot (5, 40), gauge point (50, 60)
            // reads bitmap point (15, 40).
            cairo_matrix_init(&m, c, -s, s, c, look.pivot_u - c * look.at_x - s * look.at_y,
                              look.pivot_v + s * look.at_x - c * look.at_y);
            set_source(surface(look.bitmap, look.black_clear ? Cut::black_clear : Cut::opaque), m, look.bilinear);
            cairo_paint(cr_);
            break;
        }
        case ElementKind::moving:
        {
            // Shifts the strip under a fixed window: with at_x = 30 and shift_x = 12 its origin
            // lies at 18, so the window's left edge shows strip column 12.
            cairo_pattern_t* strip = placed_pattern(surface(look.bitmap, Cut::black_clear), look.at_x - look.shift_x,
                                                    look.at_y - look.shift_y);
            cairo_set_source(cr_, strip);
            cairo_pattern_destroy(strip);
            // The mask goes before the frame because paint_placed replaces the source. The frame
            // is clear at the opening, so the strip stays visible there.
            mask_placed(surface(look.window, Cut::window_opening), look.at_x, look.at_y);
            paint_placed(surface(look.window, Cut::window_frame), look.at_x, look.at_y);
            break;
        }
        case ElementKind::sprite: {
            const double s = look.sine, c = look.cosine;
            // Integer division picks a pixel and 0.5 its middle: width 15 gives 7.5, width 16
            // gives 8.5.
            const double cu = double(look.bitmap->width / 2) + 0.5, cv = double(look.bitmap->height / 2) + 0.5;
            cairo_matrix_t m;
            // The gauge point (centre_x, centre_y) reads (cu, cv). The scales count bitmap pixels
            // per gauge pixel along the bitmap's axes, so 2 draws the sprite at half size.
            cairo_matrix_init(&m, look.scale_x * c, -look.scale_y * s, look.scale_x * s, look.scale_y * c,
                              cu - look.scale_x * (c * look.centre_x + s * look.centre_y),
                              cv - look.scale_y * (-s * look.centre_x + c * look.centre_y));
            set_source(surface(look.bitmap, Cut::black_clear), m, look.bilinear);
            mask_placed(surface(look.window, Cut::window_opening), look.at_x, look.at_y);
            paint_placed(surface(look.window, Cut::window_frame), look.at_x, look.at_y);
            break;
        }
        }
    }

    std::vector<PanelPlace> places_;
    double scale_;
    int width_ = 0, height_ = 0; // output pixels
    cairo_filter_t placed_filter_ = CAIRO_FILTER_NEAREST; // of the gauge being drawn
    cairo_surface_t* background_ = nullptr; // owned by surfaces_
    int background_width_ = 0, background_height_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::map<std::pair<const Bitmap*, Cut>, cairo_surface_t*> surfaces_;
};

} // namespace

std::unique_ptr<ReferencePanel> make_reference_panel(const std::vector<PanelPlace>& places, int width, int height,
                                                     double scale, const Bitmap* background)
{
    return std::make_unique<CairoPanel>(places, width, height, scale, background);
}

} // namespace velko

#else

namespace velko {

// With no panel to time, bench_command prints null for the reference time and both ratios.
std::unique_ptr<ReferencePanel> make_reference_panel(const std::vector<PanelPlace>&, int, int, double, const Bitmap*)
{
    return nullptr;
}

} // namespace velko

#endif
