// The module frame: the exported import table, the library entry point, the
// host forwarding functions, the generic gauge routines, the element
// visibility functions and the panel backlighting rule.
#include "frame.h"

#if defined(_WIN32)
#include <windows.h>
#endif

// ---------------------------------------------------------------------------
// Exported import table: the host writes its PANELS address into the first
// entry when it loads the module.
// ---------------------------------------------------------------------------

extern "C" {
GAUGE_EXPORT IMPORT_TABLE ImportTable = {
    {PANELS_ENTRY_FSAPI, NULL},
    {0, NULL},
};
}

void module_init(void) {}
void module_deinit(void) {}

#if defined(_WIN32)
// The library entry point does nothing and reports success for every
// notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

// ---------------------------------------------------------------------------
// Host forwarding
// ---------------------------------------------------------------------------

static PANELS* panels(void) { return ImportTable.panels.fnptr; }

void lookup_var(PMODULE_VAR var) { panels()->lookup_var(var); }
void trigger_key_event(UINT32 event_id, UINT32 value) { panels()->trigger_key_event(event_id, value); }
UINT32 element_list_query(PELEMENT_HEADER root) { return panels()->element_list_query(root); }
UINT32 element_list_install(PELEMENT_HEADER root, UINT32 value) { return panels()->element_list_install(root, value); }
UINT32 element_list_initialize(PELEMENT_HEADER root) { return panels()->element_list_initialize(root); }
UINT32 element_list_update(PELEMENT_HEADER root) { return panels()->element_list_update(root); }
UINT32 element_list_generate(PELEMENT_HEADER root, UINT32 value) { return panels()->element_list_generate(root, value); }
UINT32 element_list_plot(PELEMENT_HEADER root) { return panels()->element_list_plot(root); }
UINT32 element_list_kill(PELEMENT_HEADER root) { return panels()->element_list_kill(root); }

// ---------------------------------------------------------------------------
// Generic gauge routines: all act on the root element of the module's first
// gauge, whichever gauge header the host called them through.
// ---------------------------------------------------------------------------

static PELEMENT_HEADER first_gauge_root(void) { return gauge_root(Linkage.gauge_table[0]); }

UINT32 gauge_query(void) { return element_list_query(first_gauge_root()); }
UINT32 gauge_install(UINT32 value) { return element_list_install(first_gauge_root(), value); }
UINT32 gauge_initialize(void) { return element_list_initialize(first_gauge_root()); }
UINT32 gauge_update(void) { return element_list_update(first_gauge_root()); }
UINT32 gauge_generate(UINT32 value) { return element_list_generate(first_gauge_root(), value); }
UINT32 gauge_draw(void) { return element_list_plot(first_gauge_root()); }
UINT32 gauge_kill(void) { return element_list_kill(first_gauge_root()); }

// ---------------------------------------------------------------------------
// Element visibility
// ---------------------------------------------------------------------------

PELEMENT_HEADER find_list_element(PELEMENT_HEADER start, UINT32 position)
{
    if (start == NULL) {
        return NULL;
    }
    PELEMENT_HEADER element = start;
    for (UINT32 counter = 0;; ++counter) {
        if (counter == position) {
            return element;
        }
        if (element->next_element == NULL || element->next_element[0] == NULL) {
            return NULL;
        }
        element = element->next_element[0];
    }
}

void set_element_flags(PELEMENT_HEADER start, UINT32 position, FLAGS32 bits)
{
    PELEMENT_HEADER element = find_list_element(start, position);
    if (element != NULL) {
        element->image_flags |= bits;
    }
}

void clear_element_flags(PELEMENT_HEADER start, UINT32 position, FLAGS32 bits)
{
    PELEMENT_HEADER element = find_list_element(start, position);
    if (element != NULL) {
        element->image_flags &= ~bits;
    }
}

// ---------------------------------------------------------------------------
// Panel backlighting
// ---------------------------------------------------------------------------

static bool backlighting_on(FLOAT64 panel_lights, FLOAT64 battery, FLOAT64 alternator, FLOAT64 engine_rpm)
{
    if (!(panel_lights == 1.0)) {
        return false;
    }
    if (battery == 1.0) {
        return true;
    }
    if (!(alternator == 1.0)) {
        return false;
    }
    return engine_rpm > 300.0; // 300 itself and NaN: off
}

// Each backlit gauge's elements at positions 1 to 2k, as the first walk
// along its chain found them. The chains are the module's own records and
// never change once the module is loaded, so later calls reach the
// elements straight away instead of link by link; the flags are set and
// cleared on the same elements in the same order as the walk would.
namespace {

constexpr int BACKLIT_GAUGES = 16;
constexpr UINT32 BACKLIT_POSITIONS = 32; // longer layers are walked every time

struct BacklitElements {
    PGAUGEHDR gauge;
    PELEMENT_HEADER root;
    UINT32 layer_size;
    UINT32 count; // the chain may end before position 2k
    PELEMENT_HEADER elements[BACKLIT_POSITIONS];
};

BacklitElements backlit_gauges[BACKLIT_GAUGES];
int backlit_gauge_count = 0;
int backlit_guess = 0; // the entry after the one found last

// Visits the elements at positions 1 to 2k in order, each reached as
// find_list_element reaches it; stops where the chain ends.
template <typename Visit>
void walk_backlit(PELEMENT_HEADER root, UINT32 layer_size, Visit visit)
{
    PELEMENT_HEADER element = root;
    for (UINT32 position = 1; position <= 2 * layer_size && element != NULL; ++position) {
        element = element->next_element != NULL ? element->next_element[0] : NULL;
        if (element == NULL) {
            return;
        }
        visit(element, position);
    }
}

const BacklitElements* backlit_elements(PGAUGEHDR gauge, UINT32 layer_size)
{
    PELEMENT_HEADER root = gauge_root(gauge);
    auto matches = [&](const BacklitElements& known) {
        return known.gauge == gauge && known.root == root && known.layer_size == layer_size;
    };
    // The host updates a module's gauges in the same order every time, so
    // the entry after the one found last is tried first; each gauge has one
    // entry at most, so the order of the tries changes nothing they find.
    if (backlit_guess < backlit_gauge_count && matches(backlit_gauges[backlit_guess])) {
        return &backlit_gauges[backlit_guess++];
    }
    for (int i = 0; i < backlit_gauge_count; ++i) {
        if (matches(backlit_gauges[i])) {
            backlit_guess = i + 1;
            return &backlit_gauges[i];
        }
    }
    if (backlit_gauge_count == BACKLIT_GAUGES || layer_size > BACKLIT_POSITIONS / 2) {
        return NULL;
    }
    BacklitElements& added = backlit_gauges[backlit_gauge_count++];
    added.gauge = gauge;
    added.root = root;
    added.layer_size = layer_size;
    added.count = 0;
    walk_backlit(root, layer_size, [&](PELEMENT_HEADER element, UINT32) { added.elements[added.count++] = element; });
    return &added;
}

void show_layer(PELEMENT_HEADER element, bool night_layer, bool on)
{
    if (night_layer == on) {
        element->image_flags &= ~IMAGE_HIDDEN;
    } else {
        element->image_flags |= IMAGE_HIDDEN;
    }
}

// show_layer of one layer's elements: hidden holds IMAGE_HIDDEN or nothing.
void set_hidden(PELEMENT_HEADER const* elements, UINT32 from, UINT32 to, FLAGS32 hidden)
{
    for (UINT32 i = from; i < to; ++i) {
        elements[i]->image_flags = (elements[i]->image_flags & ~IMAGE_HIDDEN) | hidden;
    }
}

} // namespace

void apply_backlighting(PGAUGEHDR gauge, UINT32 layer_size, const BACKLIGHT_INPUTS& inputs)
{
    lookup_var(inputs.panel_lights);
    lookup_var(inputs.battery);
    lookup_var(inputs.alternator);
    FLOAT64 engine_rpm;
    if (inputs.engine_rpm != NULL) {
        lookup_var(inputs.engine_rpm);
        engine_rpm = inputs.engine_rpm->var_value.n;
    } else {
        engine_rpm = *inputs.engine_rpm_value;
    }

    const bool on = backlighting_on(inputs.panel_lights->var_value.n, inputs.battery->var_value.n,
                                    inputs.alternator->var_value.n, engine_rpm);

    // Positions 1 to k are the night layer, k + 1 to 2k the day layer.
    if (const BacklitElements* known = backlit_elements(gauge, layer_size)) {
        const UINT32 night_end = known->count < layer_size ? known->count : layer_size;
        const FLAGS32 night_hidden = on ? 0 : IMAGE_HIDDEN;
        set_hidden(known->elements, 0, night_end, night_hidden);
        set_hidden(known->elements, night_end, known->count, night_hidden ^ IMAGE_HIDDEN);
        return;
    }
    walk_backlit(gauge_root(gauge), layer_size,
                 [&](PELEMENT_HEADER element, UINT32 position) { show_layer(element, position <= layer_size, on); });
}
