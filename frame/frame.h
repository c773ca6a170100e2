// The module frame shared by the three gauge modules: the host forwarding
// functions, the seven generic gauge routines, the element visibility
// functions, the panel backlighting rule and the gauge callback that applies
// it, the power test of the needles and lamps, and the macros and image
// flags in which a gauge writes its records.
#pragma once

#include <cmath>

#include "gauge_host.h"
#include "key_events.h"
#include "tokens.h"

// ---------------------------------------------------------------------------
// Exported records. ImportTable is defined by the frame; every module
// defines its own Linkage with its gauge table (see DEFINE_MODULE_LINKAGE).
// ---------------------------------------------------------------------------

#if defined(_WIN32)
#define GAUGE_EXPORT __declspec(dllexport)
#else
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
extern GAUGE_EXPORT IMPORT_TABLE ImportTable;
extern GAUGE_EXPORT GAUGESLINKAGE Linkage;
}

// The module's gauge table: pointers to its GAUGEHDR records, in order.
#define DEFINE_MODULE_LINKAGE(...)                                                  \
    extern "C" {                                                                    \
    GAUGE_EXPORT GAUGESLINKAGE Linkage = {                                          \
        MODULE_ID_GAUGES, module_init, module_deinit, 0, 0, 0, {__VA_ARGS__, NULL}, \
    };                                                                              \
    }

void module_init(void); // the module start routine: does nothing
void module_deinit(void); // the module end routine: does nothing

// ---------------------------------------------------------------------------
// Host forwarding: one function per host operation. Each reads the PANELS
// address from ImportTable at every call and passes arguments and result
// through unchanged.
// ---------------------------------------------------------------------------

void lookup_var(PMODULE_VAR var);
void trigger_key_event(UINT32 event_id, UINT32 value);
UINT32 element_list_query(PELEMENT_HEADER root);
UINT32 element_list_install(PELEMENT_HEADER root, UINT32 value);
UINT32 element_list_initialize(PELEMENT_HEADER root);
UINT32 element_list_update(PELEMENT_HEADER root);
UINT32 element_list_generate(PELEMENT_HEADER root, UINT32 value);
UINT32 element_list_plot(PELEMENT_HEADER root);
UINT32 element_list_kill(PELEMENT_HEADER root);

// ---------------------------------------------------------------------------
// The seven generic gauge routines, the same in every gauge header of every
// module. Whichever gauge they are called through, they act on the root
// element of the module's first gauge.
// ---------------------------------------------------------------------------

UINT32 gauge_query(void);
UINT32 gauge_install(UINT32 value);
UINT32 gauge_initialize(void);
UINT32 gauge_update(void);
UINT32 gauge_generate(UINT32 value);
UINT32 gauge_draw(void);
UINT32 gauge_kill(void);

// ---------------------------------------------------------------------------
// Element visibility. List position 0 is the starting element; position
// n + 1 is the single entry of the next-element list of position n.
// ---------------------------------------------------------------------------

PELEMENT_HEADER find_list_element(PELEMENT_HEADER start, UINT32 position);
void set_element_flags(PELEMENT_HEADER start, UINT32 position, FLAGS32 bits);
void clear_element_flags(PELEMENT_HEADER start, UINT32 position, FLAGS32 bits);

// The root element of a gauge: the single entry of its elements list.
inline PELEMENT_HEADER gauge_root(PGAUGEHDR gauge) { return gauge->elements_list[0]; }

// ---------------------------------------------------------------------------
// Panel backlighting. A lit gauge holds its night layer at list positions
// 1..k and its day layer at k+1..2k. The night layer shows while the panel
// lights are exactly 1.0 and either the battery is exactly 1.0, or the
// alternator is exactly 1.0 with the engine turning faster than 300 rpm.
// ---------------------------------------------------------------------------

struct BACKLIGHT_INPUTS {
    PMODULE_VAR panel_lights; // token 10
    PMODULE_VAR battery; // token 364
    PMODULE_VAR alternator; // token 363
    PMODULE_VAR engine_rpm; // token 390; NULL: read *engine_rpm_value instead, no lookup
    const FLOAT64* engine_rpm_value;
};

// Looks up the inputs (panel lights, battery, alternator, then the engine
// speed when it is a host variable), decides, and writes the hidden bit of
// all 2k positions.
void apply_backlighting(PGAUGEHDR gauge, UINT32 layer_size, const BACKLIGHT_INPUTS& inputs);

// The gauge callback of a lit gauge with layers of LAYER_SIZE elements: the
// backlighting before every update, nothing at any other service.
template <UINT32 LAYER_SIZE, const BACKLIGHT_INPUTS& INPUTS>
void backlit_gauge_callback(PGAUGEHDR gauge, SINT32 service_id, UINT32)
{
    if (service_id != PANEL_SERVICE_PRE_UPDATE) {
        return;
    }
    apply_backlighting(gauge, LAYER_SIZE, INPUTS);
}

// ---------------------------------------------------------------------------
// Electrical power of the needles and lamps (not the backlighting rule): on
// while the battery switch is on, or the alternator switch is on and the
// engine turns at the gauge's minimum speed or more. A switch that is not a
// number counts as off, an engine speed that is not a number as too slow.
// ---------------------------------------------------------------------------

inline bool switch_on(FLOAT64 value) { return !std::isnan(value) && value != 0.0; }

inline bool bus_powered(FLOAT64 battery, FLOAT64 alternator, FLOAT64 engine_rpm, FLOAT64 min_engine_rpm)
{
    if (switch_on(battery)) {
        return true;
    }
    return switch_on(alternator) && engine_rpm >= min_engine_rpm;
}

// ---------------------------------------------------------------------------
// Record macros. A gauge writes its elements in draw order; each names the
// next-element list that holds the element of the next position, or
// NO_NEXT_ELEMENT for the last one. NEXT_ELEMENT_LIST defines such a list.
// ---------------------------------------------------------------------------

// A host-variable record of the given token, value 0 until its first lookup.
#define HOST_VARIABLE(TOKEN) {(TOKEN), {0}}

#define NO_NEXT_ELEMENT NULL
#define NO_FAILURES NULL
#define NO_CALLBACK NULL
#define NO_MOUSE_FUNCTION NULL
#define NO_GAUGE_CALLBACK NULL

// An element's source variable that the host leaves alone.
constexpr UINT32 NO_SOURCE = 0;

// Image flags: the background of every gauge, and the layers of a lit gauge.
// The night layer is drawn bright; the night needles start hidden, so that
// the day layer shows until the first backlighting decision.
constexpr FLAGS32 BACKGROUND_FLAGS = IMAGE_USE_TRANSPARENCY; // 0x1
constexpr FLAGS32 DAY_FLAGS = IMAGE_USE_TRANSPARENCY | IMAGE_USE_ERASE; // 0x3
constexpr FLAGS32 NIGHT_FLAGS = DAY_FLAGS | IMAGE_USE_BRIGHT; // 0x7
constexpr FLAGS32 DAY_NEEDLE_FLAGS = DAY_FLAGS | IMAGE_BILINEAR_COLOR; // 0x83
constexpr FLAGS32 NIGHT_NEEDLE_FLAGS = NIGHT_FLAGS | IMAGE_BILINEAR_COLOR | IMAGE_HIDDEN; // 0x40000087

#define NEXT_ELEMENT_LIST(LIST, NEXT) PELEMENT_HEADER LIST[] = {&(NEXT).header, NULL}

#define ELEMENT_HEADER_OF(TYPE, GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y) \
    {TYPE, (RES_ID), {(X), (Y)}, {0, 0}, &(GAUGE), (NEXT), (FAILURES), (FLAGS), 0}

#define MAKE_STATIC(GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y) \
    {ELEMENT_HEADER_OF(ELEMENT_TYPE_STATIC_IMAGE, GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y)}

// X, Y: the pivot on the gauge; PIVOT_X, PIVOT_Y: the pivot in the needle bitmap.
#define MAKE_NEEDLE(GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y, PIVOT_X, PIVOT_Y, SOURCE_TOKEN, \
                    CALLBACK, TABLE, MAX_DEGREES_PER_SECOND)                                   \
    {ELEMENT_HEADER_OF(ELEMENT_TYPE_NEEDLE, GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y),       \
     {(SOURCE_TOKEN), {0}},                                                                    \
     (CALLBACK),                                                                               \
     {(PIVOT_X), (PIVOT_Y)},                                                                   \
     (TABLE),                                                                                  \
     (UINT32)(sizeof(TABLE) / sizeof((TABLE)[0])),                                             \
     (MAX_DEGREES_PER_SECOND)}

#define MAKE_ICON(GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y, SOURCE_TOKEN, CALLBACK, SWITCH_TYPE, \
                  PICTURES, SCALE, OFFSET)                                                       \
    {ELEMENT_HEADER_OF(ELEMENT_TYPE_ICON, GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y),           \
     {(SOURCE_TOKEN), {0}},                                                                      \
     (CALLBACK),                                                                                 \
     (SWITCH_TYPE),                                                                              \
     (PICTURES),                                                                                 \
     (SCALE),                                                                                    \
     (OFFSET)}

// A dial face: an icon of one fixed picture.
#define MAKE_FACE(GAUGE, RES_ID, NEXT, FLAGS, X, Y) \
    MAKE_ICON(GAUGE, RES_ID, NEXT, NO_FAILURES, FLAGS, X, Y, NO_SOURCE, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 1, 0.0, 0.0)

#define MAKE_MOVING(GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y, X_TOKEN, X_MIN, X_MAX, X_CALLBACK, \
                    Y_TOKEN, Y_MIN, Y_MAX, Y_CALLBACK)                                           \
    {ELEMENT_HEADER_OF(ELEMENT_TYPE_MOVING_IMAGE, GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y),   \
     {{(X_TOKEN), {0}}, (X_MIN), (X_MAX), (X_CALLBACK)},                                         \
     {{(Y_TOKEN), {0}}, (Y_MIN), (Y_MAX), (Y_CALLBACK)}}

#define MAKE_SPRITE(GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y, CENTER_X, CENTER_Y, SCALE_X,     \
                    SCALE_Y, X_TOKEN, X_CALLBACK, X_SCALE, Y_TOKEN, Y_CALLBACK, Y_SCALE,         \
                    ROT_TOKEN, ROT_CALLBACK, ROT_SCALE)                                          \
    {ELEMENT_HEADER_OF(ELEMENT_TYPE_SPRITE, GAUGE, RES_ID, NEXT, FAILURES, FLAGS, X, Y),         \
     {(CENTER_X), (CENTER_Y)},                                                                   \
     (SCALE_X),                                                                                  \
     (SCALE_Y),                                                                                  \
     {{(X_TOKEN), {0}}, (X_CALLBACK), (X_SCALE)},                                                \
     {{(Y_TOKEN), {0}}, (Y_CALLBACK), (Y_SCALE)},                                                \
     {{(ROT_TOKEN), {0}}, (ROT_CALLBACK), (ROT_SCALE)}}

// Mouse rectangles, written as the entries of one MOUSERECT array:
//   MOUSERECT name[] = { MOUSE_BEGIN(...), MOUSE_PARENT(...), ..., MOUSE_END };
// MOUSE_BEGIN opens the area of the whole gauge; MOUSE_END closes it and ends
// the list. MOUSE_PARENT is an area without children; MOUSE_PARENT_BEGIN and
// MOUSE_PARENT_END enclose the children of an area.
#define MOUSE_BEGIN(X, Y, HELP_ID) \
    {MOUSE_RECT_PARENT, {(X), (Y), 0, 0}, CURSOR_NONE, (HELP_ID), 0, 0, NULL}
#define MOUSE_PARENT_BEGIN(X, Y, W, H, CURSOR, HELP_ID) \
    {MOUSE_RECT_PARENT, {(X), (Y), (W), (H)}, (CURSOR), (HELP_ID), 0, 0, NULL}
#define MOUSE_PARENT_END {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, NULL}
#define MOUSE_PARENT(X, Y, W, H, CURSOR, HELP_ID) \
    MOUSE_PARENT_BEGIN(X, Y, W, H, CURSOR, HELP_ID), MOUSE_PARENT_END
#define MOUSE_CHILD_EVENT(X, Y, W, H, CURSOR, FLAGS, EVENT) \
    {MOUSE_RECT_CHILD_EVENT, {(X), (Y), (W), (H)}, (CURSOR), 0, (FLAGS), (EVENT), NULL}
#define MOUSE_CHILD_FUNCT(X, Y, W, H, CURSOR, FLAGS, FUNCTION) \
    {MOUSE_RECT_CHILD_FUNC, {(X), (Y), (W), (H)}, (CURSOR), 0, (FLAGS), 0, (FUNCTION)}
#define MOUSE_END MOUSE_PARENT_END, {MOUSE_RECT_EOL, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, NULL}

// A gauge header with the values common to every gauge of the system.
#define GAUGE_HEADER(NAME, ROOT_LIST, MOUSE_RECTS, GAUGE_CALLBACK_FN, WIDTH_MM) \
    {GAUGEHDR_VERSION_700,                                                      \
     (NAME),                                                                    \
     (ROOT_LIST),                                                               \
     gauge_query,                                                               \
     gauge_install,                                                             \
     gauge_initialize,                                                          \
     gauge_update,                                                              \
     gauge_generate,                                                            \
     gauge_draw,                                                                \
     gauge_kill,                                                                \
     (WIDTH_MM),                                                                \
     0,                                                                         \
     (MOUSE_RECTS),                                                             \
     (GAUGE_CALLBACK_FN),                                                       \
     0,                                                                         \
     NULL,                                                                      \
     NULL,                                                                      \
     {0, 0, 0, 0}}

// The root list of a gauge: its background element, then the end.
#define ROOT_ELEMENT_LIST(LIST, ROOT) PELEMENT_HEADER LIST[] = {&(ROOT).header, NULL}
