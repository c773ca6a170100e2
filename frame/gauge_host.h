// The host panel interface: every record, constant and operation that the
// gauge modules and the host share. The layout of these records is ours; the
// modules and the stand-in host (host/) are both compiled against this one
// header, so they always agree on it.
//
// Conventions used in the records:
//   - positions and boxes are in pixels of the gauge's background bitmap,
//     x to the right, y downwards, origin at the background's top left;
//   - a needle's pivot is a pixel of the needle bitmap, which is drawn
//     pointing to the right (3 o'clock);
//   - values are 64-bit floats unless a field says otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SINT32;
typedef uint32_t UINT32;
typedef uint32_t FLAGS32;
typedef double FLOAT64;
typedef float FLOAT32;

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

#define GAUGEHDR_VERSION_700 700

// Service ids passed to a gauge callback. A gauge acts on PRE_UPDATE alone.
enum {
    PANEL_SERVICE_PRE_QUERY = 0,
    PANEL_SERVICE_POST_QUERY = 1,
    PANEL_SERVICE_PRE_INSTALL = 2,
    PANEL_SERVICE_POST_INSTALL = 3,
    PANEL_SERVICE_PRE_INITIALIZE = 4,
    PANEL_SERVICE_POST_INITIALIZE = 5,
    PANEL_SERVICE_PRE_UPDATE = 6,
    PANEL_SERVICE_POST_UPDATE = 7,
    PANEL_SERVICE_PRE_GENERATE = 8,
    PANEL_SERVICE_POST_GENERATE = 9,
    PANEL_SERVICE_PRE_DRAW = 10,
    PANEL_SERVICE_POST_DRAW = 11,
    PANEL_SERVICE_PRE_KILL = 12,
    PANEL_SERVICE_POST_KILL = 13,
};

// Image flags of an element.
#define IMAGE_USE_TRANSPARENCY 0x00000001u // pure black (0,0,0) is see-through
#define IMAGE_USE_ERASE 0x00000002u
#define IMAGE_USE_BRIGHT 0x00000004u // lit: not dimmed at night
#define IMAGE_BILINEAR_COLOR 0x00000080u // rotate with bilinear filtering
#define IMAGE_HIDDEN 0x40000000u // the host leaves the element out

// Mouse click flags.
#define MOUSE_LEFTSINGLE 0x20000000u
#define MOUSE_DOWN_REPEAT 0x00200000u // the event repeats while the button is held

// Mouse cursors.
enum {
    CURSOR_NONE = -1,
    CURSOR_NORMAL = 0,
    CURSOR_UPARROW = 1,
    CURSOR_DOWNARROW = 2,
    CURSOR_LEFTARROW = 3,
    CURSOR_RIGHTARROW = 4,
    CURSOR_HAND = 5,
};

// Failure actions: what becomes of an element's value while the failure of
// the record's key is active.
enum {
    FAIL_ACTION_NONE = 0,
    FAIL_ACTION_FREEZE = 1, // the element keeps its value
    FAIL_ACTION_ZERO = 2, // its value becomes zero
};

// Failure keys used by the gauges.
enum {
    FAIL_NONE = 0, // ends a failure list
    FAIL_GAUGE_AIRSPEED = 6,
    FAIL_GAUGE_ALTIMETER = 7,
    FAIL_GAUGE_ATTITUDE = 8,
    FAIL_GAUGE_FUEL_INDICATORS = 10,
    FAIL_GAUGE_MAGNETIC_COMPASS = 12,
    FAIL_SYSTEM_ELECTRICAL_PANELS = 20,
};

// Element kinds.
enum {
    ELEMENT_TYPE_STATIC_IMAGE = 1,
    ELEMENT_TYPE_NEEDLE = 2,
    ELEMENT_TYPE_ICON = 3,
    ELEMENT_TYPE_MOVING_IMAGE = 4,
    ELEMENT_TYPE_SPRITE = 5,
};

// Mouse rectangle kinds.
enum {
    MOUSE_RECT_EOL = 0, // ends the list
    MOUSE_RECT_PARENT = 1, // opens a parent area; children follow
    MOUSE_RECT_END_PARENT = 2, // closes the innermost open parent
    MOUSE_RECT_CHILD_EVENT = 3, // a click raises the rectangle's key event
    MOUSE_RECT_CHILD_FUNC = 4, // a click calls the rectangle's mouse function
};

// Switch types of an icon: how the host turns the icon's value into a picture.
enum {
    ICON_SWITCH_TYPE_SET_CUR_ICON = 0, // picture = value
    ICON_SWITCH_TYPE_SET_CUR_USING_RANGE = 1,
    ICON_SWITCH_TYPE_STEP_TO = 2,
    ICON_SWITCH_TYPE_STEP_TO_USING_RANGE = 3, // picture = value, from a callback
    ICON_SWITCH_TYPE_SCALED = 4, // picture = value scaled onto the pictures by `scale`
};

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

typedef struct PIXPOINT {
    SINT32 x;
    SINT32 y;
} PIXPOINT, *PPIXPOINT;

typedef struct PIXBOX {
    SINT32 x;
    SINT32 y;
    SINT32 width;
    SINT32 height;
} PIXBOX;

// A host variable, named by its token. After lookup_var the value holds the
// variable's current value: `n` for the 64-bit float variables, `d` for the
// whole-number ones (the fuel tank selector, token 307).
typedef union VAR_VALUE {
    FLOAT64 n;
    SINT32 d;
} VAR_VALUE;

typedef struct MODULE_VAR {
    UINT32 id; // token
    VAR_VALUE var_value;
} MODULE_VAR, *PMODULE_VAR;

// One point of a needle's calibration table: the needle points at gauge
// pixel `pt` when its value is `value`. `degrees` is left 0 by every gauge.
typedef struct NONLINEARITY {
    PIXPOINT pt;
    FLOAT64 value;
    FLOAT64 degrees;
} NONLINEARITY;

typedef struct FAILURE_RECORD {
    UINT32 key; // FAIL_NONE ends the list
    UINT32 action; // FAIL_ACTION_*
} FAILURE_RECORD;

struct GAUGEHDR;
struct ELEMENT_HEADER;
typedef struct ELEMENT_HEADER* PELEMENT_HEADER;
typedef struct GAUGEHDR* PGAUGEHDR;

// What every element begins with.
typedef struct ELEMENT_HEADER {
    UINT32 element_type; // ELEMENT_TYPE_*
    UINT32 resource_id; // bitmap id within the module
    PIXPOINT position; // top left on the gauge; for a needle, its pivot on the gauge
    PIXPOINT offset; // 0,0 in every gauge of the system
    PGAUGEHDR gauge_header; // owner
    PELEMENT_HEADER* next_element; // one entry then NULL, or NULL for the last element
    const FAILURE_RECORD* failure_systems; // NULL: no failure list
    FLAGS32 image_flags; // IMAGE_*
    FLAGS32 aux_flags;
} ELEMENT_HEADER;

struct ELEMENT_NEEDLE;
struct ELEMENT_ICON;
struct ELEMENT_MOVING_IMAGE;
struct ELEMENT_SPRITE;

typedef FLOAT64 (*NEEDLE_UPDATE_CALLBACK)(struct ELEMENT_NEEDLE* element);
typedef FLOAT64 (*ICON_UPDATE_CALLBACK)(struct ELEMENT_ICON* element);
typedef FLOAT64 (*MOVING_UPDATE_CALLBACK)(struct ELEMENT_MOVING_IMAGE* element);
typedef FLOAT64 (*SPRITE_UPDATE_CALLBACK)(struct ELEMENT_SPRITE* element);

typedef struct ELEMENT_STATIC_IMAGE {
    ELEMENT_HEADER header;
} ELEMENT_STATIC_IMAGE, *PELEMENT_STATIC_IMAGE;

typedef struct ELEMENT_NEEDLE {
    ELEMENT_HEADER header;
    MODULE_VAR source_var; // token 0: no source
    NEEDLE_UPDATE_CALLBACK update_cb;
    PIXPOINT needle_pivot; // pixel of the needle bitmap on the pivot
    const NONLINEARITY* nonlinearity;
    UINT32 nonlinearity_count;
    FLOAT64 max_degrees_per_second; // 0: the needle jumps to its target
} ELEMENT_NEEDLE, *PELEMENT_NEEDLE;

typedef struct ELEMENT_ICON {
    ELEMENT_HEADER header;
    MODULE_VAR source_var;
    ICON_UPDATE_CALLBACK update_cb;
    SINT32 switch_type; // ICON_SWITCH_TYPE_*
    UINT32 switch_count; // pictures, at resource_id ... resource_id + switch_count - 1
    FLOAT64 scale;
    FLOAT64 offset;
} ELEMENT_ICON, *PELEMENT_ICON;

// One axis of a moving image: the value runs from `min` to `max` over the
// strip's travel behind its window.
typedef struct MOVING_AXIS {
    MODULE_VAR source_var;
    FLOAT64 min;
    FLOAT64 max;
    MOVING_UPDATE_CALLBACK update_cb;
} MOVING_AXIS;

// The strip is resource_id; its window is resource_id + 1.
typedef struct ELEMENT_MOVING_IMAGE {
    ELEMENT_HEADER header;
    MOVING_AXIS x;
    MOVING_AXIS y;
} ELEMENT_MOVING_IMAGE, *PELEMENT_MOVING_IMAGE;

typedef struct SPRITE_AXIS {
    MODULE_VAR source_var;
    SPRITE_UPDATE_CALLBACK update_cb;
    FLOAT64 scale;
} SPRITE_AXIS;

// The texture is resource_id; its window is resource_id + 1.
typedef struct ELEMENT_SPRITE {
    ELEMENT_HEADER header;
    PIXPOINT texture_center;
    FLOAT32 texture_scale_x;
    FLOAT32 texture_scale_y;
    SPRITE_AXIS x;
    SPRITE_AXIS y;
    SPRITE_AXIS rotation; // degrees of the value, times `scale`
} ELEMENT_SPRITE, *PELEMENT_SPRITE;

// Mouse areas. A gauge's list is a tree written flat: a PARENT opens an area,
// the CHILD entries after it lie inside it (their boxes relative to the
// parent's top left), END_PARENT closes it, EOL ends the list.
typedef SINT32 (*MOUSE_FUNCTION)(PPIXPOINT relative_point, FLAGS32 mouse_flags);

typedef struct MOUSERECT {
    UINT32 rect_type; // MOUSE_RECT_*
    PIXBOX relative_box; // a parent of width and height 0 covers the whole gauge
    SINT32 cursor; // CURSOR_*
    UINT32 help_id; // 0: no tooltip
    FLAGS32 mouse_flags; // MOUSE_LEFTSINGLE, MOUSE_DOWN_REPEAT
    UINT32 event_id; // key event of a CHILD_EVENT
    MOUSE_FUNCTION mouse_function; // of a CHILD_FUNC
} MOUSERECT, *PMOUSERECT;

typedef void (*GAUGE_CALLBACK)(PGAUGEHDR gauge, SINT32 service_id, UINT32 extra_data);

typedef UINT32 (*QUERY_ROUTINE)(void);
typedef UINT32 (*INSTALL_ROUTINE)(UINT32 value);
typedef UINT32 (*INITIALIZE_ROUTINE)(void);
typedef UINT32 (*UPDATE_ROUTINE)(void);
typedef UINT32 (*GENERATE_ROUTINE)(UINT32 value);
typedef UINT32 (*DRAW_ROUTINE)(void);
typedef UINT32 (*KILL_ROUTINE)(void);

typedef struct GAUGEHDR {
    UINT32 gauge_header_version; // GAUGEHDR_VERSION_700
    const char* gauge_name;
    PELEMENT_HEADER* elements_list; // the root element, then NULL
    QUERY_ROUTINE query_routine;
    INSTALL_ROUTINE install_routine;
    INITIALIZE_ROUTINE initialize_routine;
    UPDATE_ROUTINE update_routine;
    GENERATE_ROUTINE generate_routine;
    DRAW_ROUTINE draw_routine;
    KILL_ROUTINE kill_routine;
    UINT32 size_x_mm; // default width in millimetres
    UINT32 size_y_mm; // default height; 0: from the background's proportions
    MOUSERECT* mouse_rect;
    GAUGE_CALLBACK gauge_callback; // NULL: none
    UINT32 user_data;
    const char* parameters;
    const char* usage;
    UINT32 reserved[4];
} GAUGEHDR;

// ---------------------------------------------------------------------------
// The host's function table and the two exported records
// ---------------------------------------------------------------------------

typedef struct PANELS {
    void (*lookup_var)(PMODULE_VAR var);
    void (*trigger_key_event)(UINT32 event_id, UINT32 value);
    UINT32 (*element_list_query)(PELEMENT_HEADER root);
    UINT32 (*element_list_install)(PELEMENT_HEADER root, UINT32 value);
    UINT32 (*element_list_initialize)(PELEMENT_HEADER root);
    UINT32 (*element_list_update)(PELEMENT_HEADER root);
    UINT32 (*element_list_generate)(PELEMENT_HEADER root, UINT32 value);
    UINT32 (*element_list_plot)(PELEMENT_HEADER root);
    UINT32 (*element_list_kill)(PELEMENT_HEADER root);
} PANELS;

#define PANELS_ENTRY_FSAPI 0x0F
#define MODULE_ID_GAUGES 0x13
#define GAUGE_TABLE_CAPACITY 16

typedef struct IMPORT_ENTRY {
    UINT32 id; // PANELS_ENTRY_FSAPI, or 0 at the end of the table
    PANELS* fnptr; // written by the host at load
} IMPORT_ENTRY;

typedef struct IMPORT_TABLE {
    IMPORT_ENTRY panels;
    IMPORT_ENTRY end;
} IMPORT_TABLE;

typedef struct GAUGESLINKAGE {
    UINT32 module_id; // MODULE_ID_GAUGES
    void (*module_init)(void);
    void (*module_deinit)(void);
    FLAGS32 flags;
    UINT32 module_priority;
    UINT32 module_version;
    PGAUGEHDR gauge_table[GAUGE_TABLE_CAPACITY]; // in order, then NULL
} GAUGESLINKAGE;

// Names under which a module exports its two records.
#define IMPORT_TABLE_SYMBOL "ImportTable"
#define LINKAGE_SYMBOL "Linkage"

// Bitmap resources are stored under this language (English, United Kingdom).
#define GAUGE_RESOURCE_LANGUAGE 2057

#ifdef __cplusplus
}
#endif
