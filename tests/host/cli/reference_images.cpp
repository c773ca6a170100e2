// velko_reference: the reference-image tests. Each case is one picture that a
// scenario script renders, compared byte for byte with the reference picture
// tests/reference/<case>.png.
//
//   velko_reference run [CASE...]     compare (all cases when none is named)
//   velko_reference update [CASE...]  render and take the pictures as the references
//   velko_reference list              the cases and their scripts
//
// On a mismatch the actual picture and a diff picture (differing pixels red,
// the rest a faded copy of the reference) are written into the build tree,
// and the first differing pixel and the command that accepts the new picture
// are printed. A missing reference fails; only `update` creates one.
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "draw/render.h"

namespace {

namespace fs = std::filesystem;

// A name is both a file name and the word given on the command line, so it must be unique in the
// table. Several cases may share a script, because one run of a script can render more than one
// picture.
struct Case {
    const char* name; // the picture: tests/reference/<name>.png
    const char* script; // in tests/reference/
};

// clang-format off
const Case CASES[] = {
    {"airspeed-day", "gauges.txt"},     {"airspeed-night", "gauges.txt"},
    {"pressures-day", "gauges.txt"},    {"pressures-night", "gauges.txt"},
    {"altimeter-day", "gauges.txt"},    {"altimeter-night", "gauges.txt"},
    {"tachometer-day", "gauges.txt"},   {"tachometer-night", "gauges.txt"},
    {"switches-day", "gauges.txt"},     {"switches-night", "gauges.txt"},
    {"lowfuel-day", "gauges.txt"},      {"lowfuel-night", "gauges.txt"},
    {"fuel-day", "gauges.txt"},         {"fuel-night", "gauges.txt"},
    {"manpress-day", "gauges.txt"},     {"manpress-night", "gauges.txt"},
    {"cht-day", "gauges.txt"},          {"cht-night", "gauges.txt"},
    {"wiskey-day", "gauges.txt"},       {"wiskey-night", "gauges.txt"},
    {"inclinometer-day", "gauges.txt"}, {"inclinometer-night", "gauges.txt"},
    {"panel-day", "panel.txt"},         {"panel-night", "panel.txt"},
    {"placeholders", "placeholders.txt"}, {"placeholders-3x", "placeholders.txt"},
    {"missing-bitmap-main", "missing_bitmap.txt"}, {"missing-bitmap-popup", "missing_bitmap.txt"},
    {"see-through-main", "see_through.txt"}, {"see-through-yoke", "see_through.txt"},
};
// clang-format on

const fs::path SOURCE_DIR = VELKO_SOURCE_DIR;
// Built from SOURCE_DIR, so it must stay below it: constants of one source file are initialised in
// the order they are written.
const fs::path REFERENCE_DIR = SOURCE_DIR / "tests" / "reference";
const fs::path WORK_DIR = VELKO_WORK_DIR; // in the build tree
const std::string PANELHOST = VELKO_PANELHOST;
// Printed only, never run: it makes the command that accepts a new picture ready to paste.
const std::string SELF = VELKO_SELF;

// Four bytes a pixel, row after row from the top, so pixel (x, y) starts at byte (y * width + x) *
// 4.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// False when the file is missing or cannot be decoded; out.rgba then stays as it was.
bool read_png(const fs::path& path, Picture& out)
{
    int channels = 0;
    // Asking for 4 channels expands a grey or RGB file to RGBA, so two pictures of equal size have
    // buffers of equal length.
    unsigned char* data = stbi_load(path.string().c_str(), &out.width, &out.height, &channels, 4);
    if (data == nullptr) {
        return false;
    }
    out.rgba.assign(data, data + size_t(out.width) * size_t(out.height) * 4);
    stbi_image_free(data);
    return true;
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, or the search would match forever.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Runs a scenario script with its pictures going to `out`; false on failure.
bool run_script(const std::string& script, const fs::path& out)
{
    std::ifstream in(REFERENCE_DIR / script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", (REFERENCE_DIR / script).string().c_str());
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = replaced(replaced(text, "@OUT@", out.string()), "@SOURCE@", SOURCE_DIR.string());
    const fs::path ready = WORK_DIR / ("scenario-" + script);
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before panelhost opens it.
    std::ofstream(ready, std::ios::binary) << text;
    // The quotes keep a path with spaces as one word. Only stdout goes to the file; what panelhost
    // writes to stderr still reaches the console.
    const std::string command = "\"" + PANELHOST + "\" run \"" + ready.string() + "\" > \"" +
                                (WORK_DIR / (script + ".out")).string() + "\"";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "FAILED: %s\n", command.c_str());
        return false;
    }
    return true;
}

// Compares one case; prints what differs and how to look and to update.
bool compare(const Case& c, const fs::path& actual_dir)
{
    const fs::path reference = REFERENCE_DIR / (std::string(c.name) + ".png");
    const fs::path actual = actual_dir / (std::string(c.name) + ".png");
    const fs::path diff = WORK_DIR / "diff" / (std::string(c.name) + ".png");
    const std::string update = "\"" + SELF + "\" update " + c.name;
    Picture want, got;
    // The actual picture is read first, so a case its script did not render is reported as that
    // even when the reference is missing too.
    if (!read_png(actual, got)) {
        std::printf("FAIL %s: the script %s rendered no picture %s\n", c.name, c.script, actual.string().c_str());
        return false;
    }
    if (!read_png(reference, want)) {
        std::printf("FAIL %s: no reference picture %s\n  actual: %s\n  to accept it: %s\n", c.name,
                    reference.string().c_str(), actual.string().c_str(), update.c_str());
        return false;
    }
    // The sizes must be equal before the loop below, which uses one index for both buffers.
    if (want.width != got.width || want.height != got.height) {
        std::printf("FAIL %s: %dx%d, the reference is %dx%d\n  actual:    %s\n  reference: %s\n  to accept it: %s\n",
                    c.name, got.width, got.height, want.width, want.height, actual.string().c_str(),
                    reference.string().c_str(), update.c_str());
        return false;
    }
    // `first` is a pixel index, not a byte offset; -1 means that no difference has been met yet.
    long first = -1, count = 0;
    velko::Image picture;
    picture.width = want.width;
    picture.height = want.height;
    picture.rgba.resize(want.rgba.size());
    for (size_t i = 0; i < want.rgba.size(); i += 4) {
        // All four channels count, so a pixel that differs only in alpha is marked too.
        const bool same = std::equal(&want.rgba[i], &want.rgba[i] + 4, &got.rgba[i]);
        if (!same) {
            first = first < 0 ? long(i / 4) : first;
            ++count;
        }
        // The fade maps 0..255 to 160..223: black 0 becomes 160 and white 255 becomes 63 + 160 =
        // 223. The result stays pale and the red pixels stand out.
        picture.rgba[i + 0] = same ? uint8_t(want.rgba[i] / 4 + 160) : 255;
        picture.rgba[i + 1] = same ? uint8_t(want.rgba[i + 1] / 4 + 160) : 0;
        picture.rgba[i + 2] = same ? uint8_t(want.rgba[i + 2] / 4 + 160) : 0;
        picture.rgba[i + 3] = 255;
    }
    if (count == 0) {
        std::printf("ok   %s\n", c.name);
        return true;
    }
    fs::create_directories(diff.parent_path());
    velko::write_png(picture, diff.string());
    // With a width of 100 and first = 250, the pixel is x = 50, y = 2 and its bytes start at 1000.
    const size_t at = size_t(first) * 4;
    std::printf("FAIL %s: %ld pixels differ; the first at x=%ld y=%ld: reference %d,%d,%d,%d, actual %d,%d,%d,%d\n"
                "  actual:    %s\n  reference: %s\n  diff:      %s\n  to accept it: %s\n",
                c.name, count, first % want.width, first / want.width, want.rgba[at], want.rgba[at + 1],
                want.rgba[at + 2], want.rgba[at + 3], got.rgba[at], got.rgba[at + 1], got.rgba[at + 2],
                got.rgba[at + 3], actual.string().c_str(), reference.string().c_str(), diff.string().c_str(),
                update.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Without arguments the mode is empty and ends in the usage message with status 2.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "list") {
        for (const Case& c : CASES) {
            std::printf("%s\t%s\n", c.name, c.script);
        }
        return 0;
    }
    if (mode != "run" && mode != "update") {
        std::fprintf(stderr, "usage: velko_reference run|update [CASE...] | list\n");
        return 2;
    }
    std::vector<const Case*> chosen;
    for (int i = 2; i < argc; ++i) {
        const Case* found = nullptr;
        for (const Case& c : CASES) {
            found = std::string(c.name) == argv[i] ? &c : found;
        }
        // An unknown name ends the program here, before any picture is removed or rendered.
        if (found == nullptr) {
            std::fprintf(stderr, "velko_reference: no case '%s' (velko_reference list)\n", argv[i]);
            return 2;
        }
        chosen.push_back(found);
    }
    if (chosen.empty()) {
        for (const Case& c : CASES) {
            chosen.push_back(&c);
        }
    }

    const fs::path actual_dir = WORK_DIR / "actual";
    // This also creates WORK_DIR, where run_script writes its files without creating the folder
    // itself.
    fs::create_directories(actual_dir);
    for (const Case* c : chosen) {
        fs::remove(actual_dir / (std::string(c->name) + ".png")); // nothing stale is compared
    }
    std::set<std::string> scripts;
    for (const Case* c : chosen) {
        // insert().second is true only the first time a script is met, so the 22 cases of
        // gauges.txt cost one run. A failed script ends the program before any comparison and
        // before any reference is replaced.
        if (scripts.insert(c->script).second && !run_script(c->script, actual_dir)) {
            return 1;
        }
    }
    if (mode == "update") {
        for (const Case* c : chosen) {
            const std::string name = std::string(c->name) + ".png";
            // Without overwrite_existing, copy_file reports an error when the reference already
            // exists.
            fs::copy_file(actual_dir / name, REFERENCE_DIR / name, fs::copy_options::overwrite_existing);
            std::printf("updated tests/reference/%s\n", name.c_str());
        }
        return 0;
    }
    int failed = 0;
    for (const Case* c : chosen) {
        // Each failure adds 1 and the loop goes on, so one run reports all mismatches.
        failed += !compare(*c, actual_dir);
    }
    std::printf("%zu cases, %d failed\n", chosen.size(), failed);
    // Status 1 stands for a mismatch or a failed script, 2 for a wrong command line.
    return failed == 0 ? 0 : 1;
}
