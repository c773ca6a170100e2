// libFuzzer target: the script reader on any bytes, then the commands it
// accepts run against the real modules (found beside this program), with
// two changes so that a run stays short and writes nothing: `render` is left
// out and `update` makes at most a few updates.
//
// Only the three modules beside the program may be loaded: an input whose
// `load` names anything else (a path) is passed over, so that the fuzzer
// never opens a library of the system; so is one with a `replay` line (it
// reads the file it names: the fuzzer would read the system's files).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/lines.h"
#include "script/simulation.h"

namespace {

constexpr uint64_t MAX_FUZZ_UPDATES = 4;

bool loads_only_our_modules(const std::string& bytes)
{
    velko::TextLines lines(bytes);
    std::string line;
    while (lines.next(line)) {
        const std::vector<std::string> words = velko::script_words(line);
        if (words.size() >= 2 && words[0] == "load" && words[1] != "Velkogauges1" && words[1] != "Velkogauges2" &&
            words[1] != "Velkoswitches") {
            return false;
        }
        if (!words.empty() && words[0] == "replay") {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!loads_only_our_modules(bytes)) {
        return -1; // not added to the corpus
    }
    static velko::ModuleCache modules; // each module opened once per process
    std::vector<velko::Command> commands;
    try {
        commands = velko::parse_script(bytes, modules);
    } catch (const velko::Error& e) {
        if (e.message().empty() || e.line() < 0 || e.exit_status() != velko::Error::BAD_INPUT) {
            std::abort();
        }
        return 0;
    }
    velko::Script runnable;
    for (velko::Command c : commands) {
        if (c.op == velko::Op::render) {
            continue;
        }
        if (c.op == velko::Op::update && c.count > MAX_FUZZ_UPDATES) {
            c.count = MAX_FUZZ_UPDATES;
        }
        runnable.commands.push_back(c);
    }
    velko::Simulation simulation(modules);
    std::string out;
    try {
        simulation.run(runnable, out, [](std::string& text) { text.clear(); });
    } catch (const velko::Error&) {
    }
    return 0;
}
