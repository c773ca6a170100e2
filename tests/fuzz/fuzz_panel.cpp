// libFuzzer target: the panel configuration reader on any bytes. It must
// read them or refuse them with a message, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/panel_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const velko::PanelConfig config = velko::parse_panel_config(bytes, "/nonexistent/panel.cfg");
        if (config.windows.empty()) {
            std::abort(); // a configuration read is never empty
        }
    } catch (const velko::Error& e) {
        if (e.message().empty() || e.file().empty()) {
            std::abort();
        }
    }
    return 0;
}
