// The module a test program links, run by the host's own Host: the module
// is checked and built from its records (ImportTable, Linkage) as the host
// builds a module file, with plain stub bitmaps, and loaded into a Host;
// between the module and the host a PANELS table logs what the module asks
// of the host.
//
//     ModuleHost host(gauges1_module());   // loaded, nothing logged yet
//     host.set(TOKEN_AIRSPEED, 95.0);
//     host.update();                       // one panel update, in the host's order
//     EXPECT_EQ(host.lookups, (std::vector<UINT32>{61, 61}));
//
// Lookups reach the host and are logged. Key events the module raises are
// logged and not acted on: what the host does with an event is the host's
// tests' business. Element-list calls reach the host (Host::call returns
// them) and answer `list_result` when it is set, the host's answer when not.
// One ModuleHost at a time, as one Host at a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "core/host.h"
#include "core/module.h"

namespace module_test {

struct BitmapSize {
    int width, height;
};

// A bottom-up 24-bit DIB of one grey.
inline std::vector<uint8_t> plain_dib(BitmapSize size)
{
    std::vector<uint8_t> dib;
    auto put = [&dib](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            dib.push_back(uint8_t(value >> (8 * i)));
        }
    };
    const uint32_t stride = (uint32_t(size.width) * 3 + 3) / 4 * 4;
    put(40, 4); // BITMAPINFOHEADER
    put(uint32_t(size.width), 4);
    put(uint32_t(size.height), 4);
    put(1, 2); // planes
    put(24, 2); // bits a pixel
    put(0, 4); // BI_RGB
    put(stride * uint32_t(size.height), 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    dib.resize(dib.size() + size_t(stride) * size_t(size.height), 0x80);
    return dib;
}

// The module linked into this test program, checked and with a plain bitmap
// for every id its elements name: of the size given, 1 x 1 for the others.
// Built at the first call (from that call's sizes) and kept for the run, as
// the host keeps a loaded module.
inline velko::DibLookup plain_bitmaps(const std::map<UINT32, BitmapSize>& sizes)
{
    return [sizes](UINT32 id) -> std::optional<std::vector<uint8_t>> {
        const auto found = sizes.find(id);
        return plain_dib(found != sizes.end() ? found->second : BitmapSize{1, 1});
    };
}

inline const velko::LoadedModule& linked_module(const std::map<UINT32, BitmapSize>& sizes)
{
    static const std::unique_ptr<velko::LoadedModule> module =
        velko::module_from_records("the module linked into the test", &ImportTable, &Linkage, plain_bitmaps(sizes));
    return *module;
}

// The same module with a gauge table of one of its gauges alone: a panel of
// that gauge, whose updates run nothing else (long runs of one gauge).
inline const velko::LoadedModule& linked_gauge(GAUGEHDR& gauge, const std::map<UINT32, BitmapSize>& sizes)
{
    struct Panel {
        GAUGESLINKAGE linkage;
        std::unique_ptr<velko::LoadedModule> module;
    };
    static std::map<const GAUGEHDR*, Panel> panels;
    Panel& panel = panels[&gauge];
    if (panel.module == nullptr) {
        panel.linkage = Linkage;
        std::fill(std::begin(panel.linkage.gauge_table), std::end(panel.linkage.gauge_table), nullptr);
        panel.linkage.gauge_table[0] = &gauge;
        panel.module = velko::module_from_records(std::string("the gauge ") + gauge.gauge_name + " linked into the test",
                                                  &ImportTable, &panel.linkage, plain_bitmaps(sizes));
    }
    return *panel.module;
}

class ModuleHost {
public:
    struct KeyEvent {
        UINT32 id;
        UINT32 value;
        bool operator==(const KeyEvent&) const = default;
    };

    explicit ModuleHost(const velko::LoadedModule& module) : import_table_(module.import_table)
    {
        if (current_ != nullptr) {
            ADD_FAILURE() << "a second ModuleHost while one is running";
        }
        host.load(module);
        host_panels_ = import_table_->panels.fnptr;
        import_table_->panels.fnptr = &table_;
        current_ = this;
    }
    ~ModuleHost()
    {
        import_table_->panels.fnptr = nullptr;
        current_ = nullptr;
    }
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    velko::Host host;

    // The host's state of one of the module's gauges.
    velko::GaugeState& gauge(const GAUGEHDR& header)
    {
        velko::GaugeState* state = host.find_gauge(header.gauge_name);
        if (state == nullptr) {
            throw velko::Error(std::string("no gauge ") + header.gauge_name + " in the host");
        }
        return *state;
    }

    void set(UINT32 token, double value) { host.set_variable(token, value); }
    double get(UINT32 token) const { return host.variable(token); }
    // Fetches a record as the host fetches an element's source variable before
    // its callback: not logged.
    void fill(MODULE_VAR& var) { host.lookup(&var); }
    // Panel updates: every gauge of the module, in the host's order.
    void update(uint64_t count = 1) { host.update(count); }

    std::vector<UINT32> lookups; // tokens, in the order the module looked them up
    std::vector<KeyEvent> key_events; // raised by the module's code
    std::optional<UINT32> list_result; // what every element-list operation returns
    bool logging = true; // false: lookups are not logged (long runs)

    void clear_logs()
    {
        lookups.clear();
        key_events.clear();
    }

private:
    static void lookup_var(PMODULE_VAR var)
    {
        if (current_->logging) {
            current_->lookups.push_back(var->id);
        }
        current_->host_panels_->lookup_var(var);
    }
    static void trigger_key_event(UINT32 id, UINT32 value) { current_->key_events.push_back({id, value}); }
    static UINT32 answer(UINT32 host_answer) { return current_->list_result.value_or(host_answer); }
    static UINT32 query(PELEMENT_HEADER root) { return answer(current_->host_panels_->element_list_query(root)); }
    static UINT32 install(PELEMENT_HEADER root, UINT32 value)
    {
        return answer(current_->host_panels_->element_list_install(root, value));
    }
    static UINT32 initialize(PELEMENT_HEADER root) { return answer(current_->host_panels_->element_list_initialize(root)); }
    static UINT32 update_list(PELEMENT_HEADER root) { return answer(current_->host_panels_->element_list_update(root)); }
    static UINT32 generate(PELEMENT_HEADER root, UINT32 value)
    {
        return answer(current_->host_panels_->element_list_generate(root, value));
    }
    static UINT32 plot(PELEMENT_HEADER root) { return answer(current_->host_panels_->element_list_plot(root)); }
    static UINT32 kill(PELEMENT_HEADER root) { return answer(current_->host_panels_->element_list_kill(root)); }

    static inline PANELS table_ = {lookup_var, trigger_key_event, query, install, initialize, update_list, generate, plot, kill};
    static inline ModuleHost* current_ = nullptr;

    IMPORT_TABLE* import_table_;
    PANELS* host_panels_ = nullptr;
};

// What an element's callback returned at the last update: a needle's or an
// icon's value, a moving image's vertical value; 0 before the first update.
inline double callback_value(const velko::GaugeState& gauge, UINT32 position)
{
    const velko::ElementState& element = gauge.elements.at(position);
    return element.kind == velko::ElementKind::moving ? element.value[1] : element.value[0];
}

// The callback values of the last update by list position: every needle and
// icon with a callback, every moving image with a vertical callback.
inline std::map<UINT32, double> callback_values(const velko::GaugeState& gauge)
{
    std::map<UINT32, double> values;
    for (const velko::ElementState& element : gauge.elements) {
        bool has_callback = false;
        switch (element.kind) {
        case velko::ElementKind::needle:
            has_callback = reinterpret_cast<const ELEMENT_NEEDLE*>(element.header)->update_cb != nullptr;
            break;
        case velko::ElementKind::icon:
            has_callback = reinterpret_cast<const ELEMENT_ICON*>(element.header)->update_cb != nullptr;
            break;
        case velko::ElementKind::moving:
            has_callback = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(element.header)->y.update_cb != nullptr;
            break;
        default:
            break;
        }
        if (has_callback) {
            values[element.position] = callback_value(gauge, element.position);
        }
    }
    return values;
}

// Whether a gauge pixel lies in a mouse area of its own, one inside the
// gauge's whole-gauge area, as the host places them.
inline bool in_inner_area(const velko::GaugeState& gauge, SINT32 x, SINT32 y)
{
    for (const velko::MouseArea& area : gauge.areas) {
        if (area.depth > 0 && area.contains(x, y)) {
            return true;
        }
    }
    return false;
}

// A list call as the host records it, for comparing.
struct ListCall {
    std::string op; // "element_list_update", ...
    PELEMENT_HEADER root;
    UINT32 value; // install and generate only; 0 for the others
    bool operator==(const ListCall&) const = default;
};

inline std::vector<ListCall> list_calls(const std::vector<velko::ListCall>& calls)
{
    std::vector<ListCall> plain;
    for (const velko::ListCall& call : calls) {
        plain.push_back({call.op, call.root, call.has_arg ? call.arg : 0});
    }
    return plain;
}

} // namespace module_test
