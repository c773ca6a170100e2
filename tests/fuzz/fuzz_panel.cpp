// libFuzzer target: the panel configuration reader on any bytes, read as
// the host reads it and strictly. Read either way it must read them or
// refuse them with a message, nothing else; read as the host reads it, it
// refuses only a file without any window, and every warning names a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/panel_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const bool strict : {false, true}) {
        try {
            const velko::PanelConfig config =
                velko::parse_panel_config(bytes, "/nonexistent/panel.cfg", velko::PanelReading{strict});
            if (config.windows.empty()) {
                std::abort(); // a configuration read is never empty
            }
            for (const velko::PanelWarning& warning : config.warnings) {
                if (warning.line <= 0 || warning.message.empty()) {
                    std::abort();
                }
            }
        } catch (const velko::Error& e) {
            if (e.message().empty() || (!strict && e.line() != 0)) {
                std::abort();
            }
        }
    }
    return 0;
}
