// The whole-panel command lines of panelhost:
//   panelhost render --panel FILE -o OUT.png [--set TOKEN=VALUE]... [--night] [--update N] [--scale S]
//   panelhost sheet --panel FILE -o OUT.png [--scale S]
//   panelhost animate SCRIPT [-o OUT.png] [--frames DIR] [--scale S]
// Each prints its own messages and returns the exit status: 0 done, 1 a
// command failed, 2 bad usage or a configuration or script it cannot read.
#pragma once

#include <string>
#include <vector>

namespace velko {

extern const char* const PANEL_USAGE; // the lines of these commands in panelhost --help

int panel_render_command(const std::vector<std::string>& args); // the arguments after "render"
int sheet_command(const std::vector<std::string>& args);
int animate_command(const std::vector<std::string>& args);

// The progress of a command that writes frames, on stderr: "animate [####....] 12/40 frames".
bool stderr_is_terminal();
void show_progress(const char* command, size_t done, size_t total);

} // namespace velko
