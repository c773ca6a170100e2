// A gauge module as the host holds it: its two exported records, checked,
// and the decoded bitmaps that its elements use.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "core/bitmap.h"
#include "gauge_host.h"

namespace velko {

// Limits beyond which a record is taken as broken rather than followed.
constexpr UINT32 MAX_CHAIN_ELEMENTS = 1024;
constexpr UINT32 MAX_TABLE_POINTS = 4096;
constexpr UINT32 MAX_ICON_PICTURES = 1024;
constexpr UINT32 MAX_FAILURE_RECORDS = 64;
constexpr UINT32 MAX_MOUSE_RECTS = 1024;
constexpr size_t MAX_GAUGE_NAME = 256;
constexpr UINT32 MAX_IMPORT_ENTRIES = 64;

struct LoadedModule {
    std::string path; // as given to the loader
    IMPORT_TABLE* import_table = nullptr;
    GAUGESLINKAGE* linkage = nullptr;
    std::vector<PGAUGEHDR> gauges; // the gauge table, in order
    std::map<UINT32, Bitmap> bitmaps; // every bitmap an element uses
    void* handle = nullptr; // the library; kept open while the process runs
};

// The DIB bytes of a resource id, or nothing when the module has no such bitmap.
using DibLookup = std::function<std::optional<std::vector<uint8_t>>(UINT32 id)>;

// Checks a module's records and decodes the bitmaps its elements name.
// Throws Error naming the module and its first fault.
std::unique_ptr<LoadedModule> module_from_records(const std::string& path, IMPORT_TABLE* import_table,
                                                  GAUGESLINKAGE* linkage, const DibLookup& lookup);

// Opens a module file (dlopen natively, with its bitmaps from <path>.res;
// LoadLibrary on Windows, with its bitmap resources) and checks it.
// `res_path` overrides the sidecar file natively (tests). Throws Error.
std::unique_ptr<LoadedModule> open_module(const std::string& path, const std::string& res_path = "");

// The folder of the running program, with a trailing separator.
std::string program_folder();

// What a module file is built for, read from its header: another system
// than this panelhost's (a Windows DLL natively, a Linux shared object under
// Windows, another word size or processor) as "a Windows module", "a Linux
// module", "a 64-bit Windows module"; nothing for one built for this
// panelhost's system, and for a file that is neither (it fails to load on
// its own terms).
std::optional<std::string> other_system_module(const std::string& path);

// The file version in a module's version block ("1.0.0"; a fourth number
// only when it is not 0): a Windows module's VERSIONINFO resource, a native
// module's in its .gau.res beside it; "" when it has none.
std::string module_version(const std::string& path);

// Where `load NAME` finds a module: a bare name is NAME.gau beside the
// program; a name with a path separator or ending in .gau is a path.
std::string resolve_module_path(const std::string& name);

// The bitmap ids an element draws: its own id, the following pictures of an
// icon, the window (id + 1) of a moving image or sprite.
std::vector<UINT32> element_bitmap_ids(const ELEMENT_HEADER* element);

} // namespace velko
