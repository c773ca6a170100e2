// A stand-in for the host's function table in tests: host variables by
// token, a log of every lookup, key event and element-list call, and
// installation into the module's ImportTable for the lifetime of the object.
//
//     FakePanels host;            // installed
//     host.set(61, 95.0);         // token 61 now reads 95
//     ... call callbacks ...
//     EXPECT_EQ(host.lookups, (std::vector<UINT32>{61}));
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "frame.h"

class FakePanels {
public:
    struct KeyEvent {
        UINT32 id;
        UINT32 value;
        bool operator==(const KeyEvent&) const = default;
    };

    // The element-list operations, in the order of PANELS.
    enum class ListOp { query, install, initialize, update, generate, plot, kill };
    struct ListCall {
        ListOp op;
        PELEMENT_HEADER root;
        UINT32 value; // install and generate only; 0 for the others
        bool operator==(const ListCall&) const = default;
    };

    std::map<UINT32, double> values; // token -> value; a token not in the map reads 0
    std::vector<UINT32> lookups; // tokens, in the order looked up
    std::vector<KeyEvent> key_events;
    std::vector<ListCall> list_calls;
    UINT32 list_result = 0; // what every element-list operation returns

    FakePanels()
    {
        previous_ = ImportTable.panels.fnptr;
        previous_host_ = current_;
        current_ = this;
        ImportTable.panels.fnptr = &table_;
    }
    ~FakePanels()
    {
        ImportTable.panels.fnptr = previous_;
        current_ = previous_host_;
    }
    FakePanels(const FakePanels&) = delete;
    FakePanels& operator=(const FakePanels&) = delete;

    void set(UINT32 token, double value) { values[token] = value; }
    double get(UINT32 token) const
    {
        const auto found = values.find(token);
        return found == values.end() ? 0.0 : found->second;
    }

    // Fills a record as the host does, without logging a lookup: for the
    // source variables that the host itself fetches before an element's callback.
    void fill(MODULE_VAR& var) const
    {
        if (var.id == TOKEN_FUEL_TANK_SELECTOR) {
            var.var_value.d = SINT32(get(var.id));
        } else {
            var.var_value.n = get(var.id);
        }
    }

    void clear_logs()
    {
        lookups.clear();
        key_events.clear();
        list_calls.clear();
    }

private:
    static void lookup_var(PMODULE_VAR var)
    {
        current_->lookups.push_back(var->id);
        current_->fill(*var);
    }
    static void trigger_key_event(UINT32 id, UINT32 value) { current_->key_events.push_back({id, value}); }
    static UINT32 list_call(ListOp op, PELEMENT_HEADER root, UINT32 value)
    {
        current_->list_calls.push_back({op, root, value});
        return current_->list_result;
    }
    static UINT32 query(PELEMENT_HEADER root) { return list_call(ListOp::query, root, 0); }
    static UINT32 install(PELEMENT_HEADER root, UINT32 value) { return list_call(ListOp::install, root, value); }
    static UINT32 initialize(PELEMENT_HEADER root) { return list_call(ListOp::initialize, root, 0); }
    static UINT32 update(PELEMENT_HEADER root) { return list_call(ListOp::update, root, 0); }
    static UINT32 generate(PELEMENT_HEADER root, UINT32 value) { return list_call(ListOp::generate, root, value); }
    static UINT32 plot(PELEMENT_HEADER root) { return list_call(ListOp::plot, root, 0); }
    static UINT32 kill(PELEMENT_HEADER root) { return list_call(ListOp::kill, root, 0); }

    static inline PANELS table_ = {lookup_var, trigger_key_event, query, install, initialize,
                                   update, generate, plot, kill};
    static inline FakePanels* current_ = nullptr;

    PANELS* previous_ = nullptr;
    FakePanels* previous_host_ = nullptr;
};
