// A shared library that says when it is loaded: its constructor appends a
// line to the file VELKO_MARKER names. It has no gauges; all that counts is
// whether the system's loader ever opened it (and so ran code of its own).
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void say_loaded()
{
    if (const char* marker = std::getenv("VELKO_MARKER")) {
        if (FILE* file = std::fopen(marker, "a")) {
            std::fputs("loaded\n", file);
            std::fclose(file);
        }
    }
}

} // namespace
