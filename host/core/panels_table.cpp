// The PANELS table the modules call, and which host its calls reach.
#include <cstdio>
#include <cstdlib>

#include "core/host.h"
#include "core/panels_scope.h"

namespace velko {

Host* current_host = nullptr;

namespace {

// A call with no host alive would leave the gauge reading what the record
// held before, or lose its event: the program stops instead. (Out of the
// way of the calls themselves, which are many an update.)
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void no_host(const char* call, const char* format = nullptr, UINT32 id = 0)
{
    char what[48] = "";
    if (format != nullptr) {
        std::snprintf(what, sizeof what, format, unsigned(id));
    }
    std::fprintf(stderr, "PANELS %s%s with no Host alive\n", call, what);
    std::fflush(stderr);
    std::abort();
}

// The PANELS table: each entry hands the call to the host in effect.
void panels_lookup_var(PMODULE_VAR var)
{
    if (var == nullptr) {
        return;
    }
    if (current_host == nullptr) {
        no_host("lookup_var", " of token %u", var->id);
    }
    current_host->lookup(var);
}
void panels_trigger_key_event(UINT32 id, UINT32 value)
{
    if (current_host == nullptr) {
        no_host("trigger_key_event", " of event 0x%X", id);
    }
    current_host->key_event(id, value, EventSource::code);
}
UINT32 record(const char* op, PELEMENT_HEADER root, UINT32 arg, bool has_arg)
{
    if (current_host == nullptr) {
        no_host(op);
    }
    return current_host->list_call(op, root, arg, has_arg);
}
UINT32 panels_query(PELEMENT_HEADER root) { return record("element_list_query", root, 0, false); }
UINT32 panels_install(PELEMENT_HEADER root, UINT32 value) { return record("element_list_install", root, value, true); }
UINT32 panels_initialize(PELEMENT_HEADER root) { return record("element_list_initialize", root, 0, false); }
UINT32 panels_update(PELEMENT_HEADER root) { return record("element_list_update", root, 0, false); }
UINT32 panels_generate(PELEMENT_HEADER root, UINT32 value) { return record("element_list_generate", root, value, true); }
UINT32 panels_plot(PELEMENT_HEADER root) { return record("element_list_plot", root, 0, false); }
UINT32 panels_kill(PELEMENT_HEADER root) { return record("element_list_kill", root, 0, false); }

// The one table every loaded module calls, whichever host loaded it.
const PANELS PANELS_TABLE = {panels_lookup_var, panels_trigger_key_event, panels_query, panels_install,
                             panels_initialize, panels_update, panels_generate, panels_plot, panels_kill};

} // namespace

// Each new host takes the PANELS calls until it goes; then the host before
// it takes them again (a host that goes while a newer one lives leaves the
// newer in effect).
Host::Host() : previous_(current_host) { current_host = this; }

Host::~Host()
{
    if (current_host == this) {
        current_host = previous_;
        return;
    }
    for (Host* newer = current_host; newer != nullptr; newer = newer->previous_) {
        if (newer->previous_ == this) {
            newer->previous_ = previous_;
            return;
        }
    }
}

const PANELS& Host::panels() { return PANELS_TABLE; }

} // namespace velko
