// Loading and checking gauge modules. A module that is missing, is not a
// module, lacks an export or carries a broken gauge table is refused with a
// message; the host never follows a chain or list further than the limits
// in module.h.
#include "core/module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "common/error.h"
#include "common/files.h"
#include "common/text.h"

namespace velko {

namespace {

// The buffer has room to spare: "0x", up to eight digits and the closing zero take 11 bytes. 255
// gives "0xFF".
std::string hex(UINT32 value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

// The single way out for a module that fails a check. It does not return, so the code after a call
// may count on the tested condition being false.
[[noreturn]] void refuse(const std::string& path, const std::string& reason)
{
    throw Error(quoted_word(path, "", QUOTED_PATH_MOST_BYTES) + ": " + reason);
}

// False for a module file that is not there; refuses one that is not a
// regular file (a folder, a device) or is too large.
bool checked_module_file(const std::string& path) { return check_file(path, FileKind::module); }

// Places count from 0 in the code and from 1 in messages. The name may still be null here, as the
// label is built before the name is checked; then the text is just "gauge 1".
std::string gauge_label(PGAUGEHDR gauge, size_t place)
{
    return "gauge " + std::to_string(place + 1) +
           (gauge->gauge_name ? " (" + quoted_word(gauge->gauge_name, "\"") + ")" : "");
}

void check_failures(const std::string& path, const std::string& where, const FAILURE_RECORD* records)
{
    if (records == nullptr) {
        return;
    }
    // The end record must be among the first MAX_FAILURE_RECORDS. No record past that limit is
    // read, and a null list stands for an element without failures.
    for (UINT32 i = 0; i < MAX_FAILURE_RECORDS; ++i) {
        if (records[i].key == FAIL_NONE) {
            return;
        }
    }
    refuse(path, where + ": failure list does not end within " + std::to_string(MAX_FAILURE_RECORDS) + " records");
}

void check_element(const std::string& path, const std::string& where, PGAUGEHDR gauge, const ELEMENT_HEADER* element)
{
    // Each element points back to its gauge, and that pointer must be the gauge whose chain is
    // being walked.
    if (element->gauge_header != gauge) {
        refuse(path, where + ": names another gauge as its owner");
    }
    check_failures(path, where, element->failure_systems);
    switch (element->element_type) {
    case ELEMENT_TYPE_STATIC_IMAGE:
    case ELEMENT_TYPE_MOVING_IMAGE:
    case ELEMENT_TYPE_SPRITE:
        break;
    case ELEMENT_TYPE_NEEDLE: {
        auto needle = reinterpret_cast<const ELEMENT_NEEDLE*>(element);
        // The pointer and the count are settled before the loop below reads the table; the limit
        // also bounds that loop.
        if (needle->nonlinearity == nullptr || needle->nonlinearity_count == 0 ||
            needle->nonlinearity_count > MAX_TABLE_POINTS) {
            refuse(path, where + ": needle without a calibration table of 1 to " + std::to_string(MAX_TABLE_POINTS) +
                             " points");
        }
        // Finite values matter to more than the mapping: the load looks for the lowest one by
        // comparing, and a NaN has no place in such an order.
        for (UINT32 i = 0; i < needle->nonlinearity_count; ++i) {
            if (!std::isfinite(needle->nonlinearity[i].value)) {
                refuse(path, where + ": calibration point " + std::to_string(i + 1) + " has no finite value");
            }
        }
        // NaN needs its own test because it is not less than 0. A speed of 0 passes, and so does
        // infinity.
        if (std::isnan(needle->max_degrees_per_second) || needle->max_degrees_per_second < 0.0) {
            refuse(path, where + ": needle speed is not a number of 0 or more");
        }
        break;
    }
    case ELEMENT_TYPE_ICON: {
        auto icon = reinterpret_cast<const ELEMENT_ICON*>(element);
        // element_bitmap_ids() loops up to switch_count, so this limit must be checked before it
        // is called. At least one picture is needed because the load takes the root element's
        // first bitmap as the background.
        if (icon->switch_count == 0 || icon->switch_count > MAX_ICON_PICTURES) {
            refuse(path, where + ": icon with " + std::to_string(icon->switch_count) + " pictures");
        }
        break;
    }
    default:
        refuse(path, where + ": unknown element type " + std::to_string(element->element_type));
    }
}

void check_mouse_rects(const std::string& path, const std::string& where, const MOUSERECT* rects)
{
    if (rects == nullptr) {
        return;
    }
    // The number of parents open at this point. The load keeps a stack along the same entries and
    // relies on this count never going below 0.
    int open = 0;
    for (UINT32 i = 0; i < MAX_MOUSE_RECTS; ++i) {
        const MOUSERECT& rect = rects[i];
        const std::string entry = where + ": mouse rectangle " + std::to_string(i + 1);
        switch (rect.rect_type) {
        case MOUSE_RECT_EOL:
            // A parent, a child and then the end entry are refused here with 1 parent still open.
            if (open != 0) {
                refuse(path, entry + ": the list ends with " + std::to_string(open) + " parent area(s) open");
            }
            return;
        case MOUSE_RECT_PARENT:
            ++open;
            break;
        case MOUSE_RECT_END_PARENT:
            if (open == 0) {
                refuse(path, entry + ": closes a parent area that is not open");
            }
            --open;
            break;
        case MOUSE_RECT_CHILD_EVENT:
            break;
        case MOUSE_RECT_CHILD_FUNC:
            if (rect.mouse_function == nullptr) {
                refuse(path, entry + ": mouse function area without a function");
            }
            break;
        default:
            refuse(path, entry + ": unknown kind " + std::to_string(rect.rect_type));
        }
        // The end of a parent has no area of its own, so its box is not looked at. Zero sizes
        // pass, since the load takes a parent of 0 by 0 to be the whole gauge.
        if (rect.rect_type != MOUSE_RECT_END_PARENT && (rect.relative_box.width < 0 || rect.relative_box.height < 0)) {
            refuse(path, entry + ": negative size");
        }
    }
    // Reached only when the loop ran through all the entries it may read without meeting the end
    // entry.
    refuse(path, where + ": mouse list does not end within " + std::to_string(MAX_MOUSE_RECTS) + " entries");
}

} // namespace

// The check gathers the bitmaps to decode from these lists, and the load resolves the same lists
// to pointers, so both see the same ids in the same order. For an icon, switch_count must have
// been checked first.
std::vector<UINT32> element_bitmap_ids(const ELEMENT_HEADER* element)
{
    const UINT32 id = element->resource_id;
    switch (element->element_type) {
    case ELEMENT_TYPE_ICON: {
        std::vector<UINT32> ids;
        const UINT32 count = reinterpret_cast<const ELEMENT_ICON*>(element)->switch_count;
        // An icon's pictures have consecutive ids: resource 100 with 3 pictures gives 100, 101 and
        // 102.
        for (UINT32 i = 0; i < count; ++i) {
            ids.push_back(id + i);
        }
        return ids;
    }
    case ELEMENT_TYPE_MOVING_IMAGE:
    case ELEMENT_TYPE_SPRITE:
        return {id, id + 1};
    default:
        return {id};
    }
}

// Tests the exports and tables first, then each gauge with its chain and mouse list, and decodes
// the bitmaps last. Failure at any step throws Error, so a returned module has passed them all. It
// keeps pointers into the library's own memory, so the library must stay loaded; setting the
// handle is left to the caller.
std::unique_ptr<LoadedModule> module_from_records(const std::string& path, IMPORT_TABLE* import_table,
                                                  GAUGESLINKAGE* linkage, const DibLookup& lookup)
{
    if (import_table == nullptr) {
        refuse(path, "no " IMPORT_TABLE_SYMBOL " export");
    }
    if (linkage == nullptr) {
        refuse(path, "no " LINKAGE_SYMBOL " export");
    }
    const IMPORT_ENTRY* entries = &import_table->panels;
    bool has_panels_entry = false;
    for (UINT32 i = 0;; ++i) {
        // The limit is tested before the entry is read, so nothing at or past index
        // MAX_IMPORT_ENTRIES is touched. The end entry counts toward the limit.
        if (i == MAX_IMPORT_ENTRIES) {
            refuse(path, "import table does not end within " + std::to_string(MAX_IMPORT_ENTRIES) + " entries");
        }
        if (entries[i].id == 0) {
            break;
        }
        // The entry may stand anywhere in the table and more than once; the load fills each match.
        has_panels_entry = has_panels_entry || entries[i].id == PANELS_ENTRY_FSAPI;
    }
    if (!has_panels_entry) {
        refuse(path, "import table has no entry " + hex(PANELS_ENTRY_FSAPI) + " for the host's function table");
    }
    if (linkage->module_id != MODULE_ID_GAUGES) {
        refuse(path, "linkage module id " + hex(linkage->module_id) + ", not " + hex(MODULE_ID_GAUGES));
    }

    auto module = std::make_unique<LoadedModule>();
    module->path = path;
    module->import_table = import_table;
    module->linkage = linkage;
    std::set<std::string> names;
    // The bound comes before the read, so a table without a null entry stops at its capacity. The
    // size test below tells that case apart, which leaves at most GAUGE_TABLE_CAPACITY - 1 gauges.
    for (size_t place = 0; place < GAUGE_TABLE_CAPACITY && linkage->gauge_table[place] != nullptr; ++place) {
        module->gauges.push_back(linkage->gauge_table[place]);
    }
    if (module->gauges.empty()) {
        refuse(path, "empty gauge table");
    }
    if (module->gauges.size() == GAUGE_TABLE_CAPACITY) {
        refuse(path, "gauge table without its end entry");
    }

    // A set, because elements and gauges may share bitmaps and each one is to be decoded once.
    std::set<UINT32> needed;
    for (size_t place = 0; place < module->gauges.size(); ++place) {
        PGAUGEHDR gauge = module->gauges[place];
        std::string where = gauge_label(gauge, place);
        if (gauge->gauge_header_version != GAUGEHDR_VERSION_700) {
            refuse(path, where + ": header version " + std::to_string(gauge->gauge_header_version) + ", not 700");
        }
        if (gauge->gauge_name == nullptr || gauge->gauge_name[0] == '\0') {
            refuse(path, where + ": no name");
        }
        // strnlen() looks at no more than MAX_GAUGE_NAME bytes. Getting that number back means no
        // end was found among them, so the longest name accepted is one shorter.
        const size_t name_length = strnlen(gauge->gauge_name, MAX_GAUGE_NAME);
        if (name_length == MAX_GAUGE_NAME) {
            refuse(path, where + ": name longer than " + std::to_string(MAX_GAUGE_NAME - 1) + " characters");
        }
        for (size_t i = 0; i < name_length; ++i) {
            const unsigned char c = static_cast<unsigned char>(gauge->gauge_name[i]);
            // The space is refused along with the control characters, so a gauge name is always a
            // single word of characters 0x21 to 0x7E.
            if (c <= ' ' || c >= 0x7F) {
                refuse(path, where + ": name with a character that is not printable ASCII");
            }
        }
        // Compared in lower case because the host finds gauges that way: "Fuel" and "FUEL" would
        // claim the same entry in by_name_.
        if (!names.insert(lower_case(std::string_view(gauge->gauge_name, name_length))).second) {
            refuse(path, where + ": a second gauge of that name");
        }
        if (gauge->elements_list == nullptr || gauge->elements_list[0] == nullptr) {
            refuse(path, where + ": no root element");
        }
        PELEMENT_HEADER element = gauge->elements_list[0];
        for (UINT32 position = 0;; ++position) {
            // Exactly MAX_CHAIN_ELEMENTS elements pass. A chain that leads back into itself has no
            // end and is stopped here too.
            if (position == MAX_CHAIN_ELEMENTS) {
                refuse(path, where + ": element chain does not end within " + std::to_string(MAX_CHAIN_ELEMENTS) +
                                 " elements");
            }
            // Must come before element_bitmap_ids(), which trusts the element's type and an icon's
            // picture count.
            check_element(path, where + ", element " + std::to_string(position), gauge, element);
            for (UINT32 id : element_bitmap_ids(element)) {
                needed.insert(id);
            }
            // A chain may end in two ways: with no list at all, or with a list whose first entry
            // is null.
            if (element->next_element == nullptr || element->next_element[0] == nullptr) {
                break;
            }
            element = element->next_element[0];
        }
        check_mouse_rects(path, where, gauge->mouse_rect);
    }

    // The set runs in ascending order, so when several bitmaps are lacking the message names the
    // lowest id.
    for (UINT32 id : needed) {
        std::optional<std::vector<uint8_t>> dib = lookup(id);
        if (!dib) {
            refuse(path, "no bitmap " + hex(id));
        }
        Bitmap bitmap;
        std::string error;
        if (!decode_dib(dib->data(), dib->size(), bitmap, error)) {
            refuse(path, "bitmap " + hex(id) + ": " + error);
        }
        module->bitmaps.emplace(id, std::move(bitmap));
    }
    return module;
}

#if defined(_WIN32)

// The second parameter has no name because on Windows the bitmaps come from the module's own
// resources and no separate resource file is read.
std::unique_ptr<LoadedModule> open_module(const std::string& path, const std::string&)
{
    // The answer for a file that is not there is passed over on purpose: LoadLibraryA then fails
    // and its error number goes into the message. The call still refuses folders and files that
    // are too large.
    checked_module_file(path);
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        refuse(path, "cannot be loaded as a module (error " + std::to_string(GetLastError()) + ")");
    }
    // GetProcAddress gives null for an export that is lacking; module_from_records() turns that
    // into the refusal.
    auto import_table = reinterpret_cast<IMPORT_TABLE*>(GetProcAddress(library, IMPORT_TABLE_SYMBOL));
    auto linkage = reinterpret_cast<GAUGESLINKAGE*>(GetProcAddress(library, LINKAGE_SYMBOL));
    DibLookup lookup = [library](UINT32 id) -> std::optional<std::vector<uint8_t>> {
        // Numbered resources have 16-bit ids and MAKEINTRESOURCEA keeps only the low word, so
        // 0x10001 would otherwise find resource 1.
        if (id > 0xFFFF) {
            return std::nullopt;
        }
        HRSRC info = FindResourceExA(library, MAKEINTRESOURCEA(2) /* RT_BITMAP */, MAKEINTRESOURCEA(id),
                                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK));
        if (info == nullptr) {
            return std::nullopt;
        }
        HGLOBAL loaded = LoadResource(library, info);
        const DWORD size = SizeofResource(library, info);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (bytes == nullptr) {
            return std::nullopt;
        }
        auto first = static_cast<const uint8_t*>(bytes);
        // The resource bytes belong to the loaded library; the caller gets a copy of its own.
        return std::vector<uint8_t>(first, first + size);
    };
    auto module = module_from_records(path, import_table, linkage, lookup);
    module->handle = library;
    return module;
}

namespace {

std::string program_file()
{
    char buffer[MAX_PATH * 4];
    // A null module stands for the running program. On failure the length is 0 and the result an
    // empty string.
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, length);
}

} // namespace

std::string program_folder()
{
    const std::string exe = program_file();
    const size_t slash = exe.find_last_of("\\/");
    // The closing separator is kept, so a file name can be appended directly: "C:\app\host.exe"
    // gives "C:\app\".
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

#else

std::unique_ptr<LoadedModule> open_module(const std::string& path, const std::string& res_path)
{
    // A file that exists but may not be read gets the same message as one that is not there.
    if (!checked_module_file(path) || access(path.c_str(), R_OK) != 0) {
        refuse(path, "no such module file");
    }
    // RTLD_NOW makes an unresolved function fail here and not later in the middle of a gauge
    // callback. RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded after
    // it, which matters because every module exports the same two names.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Read once and kept, because dlerror() clears its message when read. It may be null,
        // which must not be made into a std::string.
        const char* reason = dlerror();
        refuse(path, std::string("cannot be loaded as a module: ") + (reason ? reason : "unknown reason"));
    }
    auto import_table = static_cast<IMPORT_TABLE*>(dlsym(library, IMPORT_TABLE_SYMBOL));
    auto linkage = static_cast<GAUGESLINKAGE*>(dlsym(library, LINKAGE_SYMBOL));

    const std::string sidecar = res_path.empty() ? path + ".res" : res_path;
    std::map<uint32_t, std::vector<uint8_t>> dibs;
    // The resource file is read only when both exports are there. Otherwise dibs stays empty and
    // module_from_records() names the lacking export, which tells more than a complaint about a
    // missing resource file.
    if (import_table != nullptr && linkage != nullptr) {
        std::optional<std::string> bytes;
        try {
            bytes = read_file_if_there(sidecar, FileKind::resources);
        } catch (const Error& e) {
            // Thrown again through refuse() so that the message begins with the module's path.
            refuse(path, e.what());
        }
        if (!bytes) {
            refuse(path, "no bitmap resources (" + sidecar + " is missing)");
        }
        std::string error;
        if (!parse_res(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), dibs, error)) {
            refuse(path, sidecar + ": " + error);
        }
    }
    // Holds dibs by reference, which is enough because the lookup is used only during the call
    // below, while dibs is still alive.
    DibLookup lookup = [&dibs](UINT32 id) -> std::optional<std::vector<uint8_t>> {
        auto found = dibs.find(id);
        if (found == dibs.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    auto module = module_from_records(path, import_table, linkage, lookup);
    module->handle = library;
    return module;
}

namespace {

std::string program_file()
{
    std::vector<char> buffer(4096);
    // readlink() does not close the text with a zero, so the string is built from the returned
    // length; -1, for failure, becomes an empty string.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length <= 0 ? std::string() : std::string(buffer.data(), size_t(length));
}

} // namespace

std::string program_folder()
{
    const std::string exe = program_file();
    if (exe.empty()) {
        return std::string();
    }
    const size_t slash = exe.rfind('/');
    // Cut after the last slash, so "/opt/app/host" gives "/opt/app/" and a name can be appended as
    // it is.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

#endif

namespace {

// What an executable file's header says it runs on.
struct BinaryKind {
    // none means the header was not recognized or the file not read; other_system_module() then
    // makes no statement.
    enum Format { none, elf, pe } format = none;
    int bits = 0; // 32 or 64
    // The processor number as the header gives it, 0 when it was not read. ELF and PE number
    // processors differently, so two values compare only within one format.
    uint16_t machine = 0;
};

// The low byte comes first: 0x34 0x12 gives 0x1234. The caller must make sure that at + 1 is
// within the string. Each char passes through uint8_t because a signed one of 0x80 or more would
// spread its sign over the upper bits.
uint16_t little_u16(const std::string& b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t little_u32(const std::string& b, size_t at)
{
    // The upper half is widened before the shift; as a plain int, a set top bit would be moved
    // into the sign.
    return little_u16(b, at) | uint32_t(little_u16(b, at + 2)) << 16;
}

// The first `count` bytes at `offset` (fewer at the file's end); "" when the
// file is not a regular one or cannot be read. (The program itself may be
// larger than any module: its size is not checked here.)
std::string file_bytes(const std::string& path, uint64_t offset, size_t count)
{
    // With an error_code the test answers false for a path that cannot be examined, where the
    // other overload would throw.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::string();
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // The file was opened at its end, so the position is its size.
    const std::streamoff size = file ? std::streamoff(file.tellg()) : 0;
    // An offset at or past the end gives "", which also keeps the subtraction below above 0. With
    // 100 bytes, offset 90 and count 26, 10 bytes are read.
    if (size <= std::streamoff(offset) || !file.seekg(std::streamoff(offset))) {
        return std::string();
    }
    std::string bytes(std::min<uint64_t>(count, uint64_t(size) - offset), '\0');
    file.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(file.gcount()));
    return bytes;
}

BinaryKind binary_kind(const std::string& path)
{
    constexpr uint16_t ELF_MACHINE_AT = 18;
    constexpr size_t PE_OFFSET_AT = 0x3C;
    BinaryKind kind;
    // 64 bytes hold what both formats need from the start: the ELF processor number at 18 and 19,
    // and the PE header's offset at 60 to 63.
    const std::string head = file_bytes(path, 0, 64);
    // The literal is in two parts because the E would otherwise be read as another digit of the
    // hex escape.
    if (head.size() >= 20 && head.compare(0, 4, "\x7F" "ELF") == 0) {
        kind.format = BinaryKind::elf;
        kind.bits = head[4] == 2 ? 64 : 32;
        kind.machine = little_u16(head, ELF_MACHINE_AT);
    } else if (head.size() >= 2 && head.compare(0, 2, "MZ") == 0) {
        // A DOS header; the PE header where it says tells the processor and
        // the word size (an optional header of magic 0x20B is 64-bit).
        kind.format = BinaryKind::pe;
        // Stands when the PE header cannot be reached or does not bear its signature; machine then
        // stays 0.
        kind.bits = 32;
        if (head.size() >= PE_OFFSET_AT + 4) {
            // 26 bytes reach from the signature (4) over the file header (20) to the optional
            // header's magic (2), which therefore lies at 24.
            const std::string pe = file_bytes(path, little_u32(head, PE_OFFSET_AT), 26);
            // The length is given because the signature itself holds two zero bytes, at which a
            // plain literal would end.
            if (pe.size() == 26 && pe.compare(0, 4, std::string("PE\0\0", 4)) == 0) {
                kind.machine = little_u16(pe, 4);
                kind.bits = little_u16(pe, 24) == 0x20B ? 64 : 32;
            }
        }
    }
    return kind;
}

std::string version_text(uint32_t most, uint32_t least)
{
    char text[48];
    if ((least & 0xFFFF) != 0) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(most >> 16), unsigned(most & 0xFFFF),
                      unsigned(least >> 16), unsigned(least & 0xFFFF));
    } else {
        std::snprintf(text, sizeof text, "%u.%u.%u", unsigned(most >> 16), unsigned(most & 0xFFFF),
                      unsigned(least >> 16));
    }
    return text;
}

// The file version of the first version block in `bytes`: the key
// "VS_VERSION_INFO" in UTF-16, then (aligned to 4 bytes) the fixed file
// information, which begins with its signature 0xFEEF04BD.
std::string version_in(const std::string& bytes)
{
    // ASCII becomes little-endian UTF-16 by a zero byte after each character, so the 15 characters
    // make a key of 30 bytes.
    std::string key;
    for (char c : std::string("VS_VERSION_INFO")) {
        key += c;
        key += '\0';
    }
    // The key may also occur as ordinary text. A match without the signature behind it is passed
    // over and the search goes on one byte further.
    for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        // Too near the start for the three 16-bit fields that precede the key; the subtraction
        // below would wrap around.
        if (at < 6) {
            continue;
        }
        const size_t block = at - 6; // length, value length, type come first
        // The extra 2 bytes are the key's closing zero. The alignment counts from the start of the
        // block, not of the file: 6 + 30 + 2 = 38 is rounded up to 40.
        size_t fixed = at + key.size() + 2;
        fixed = block + ((fixed - block + 3) & ~size_t(3));
        // The 16 bytes cover all that is read here: the signature and the two version halves at 8
        // and 12.
        if (fixed + 16 <= bytes.size() && little_u32(bytes, fixed) == 0xFEEF04BD) {
            return version_text(little_u32(bytes, fixed + 8), little_u32(bytes, fixed + 12));
        }
    }
    return std::string();
}

} // namespace

// Gives a phrase for a message when the headers show that the module is not of this program's
// kind, and nullopt when they show no difference. It compares the format first, then the word
// size, then the processor.
std::optional<std::string> other_system_module(const std::string& path)
{
    const BinaryKind module = binary_kind(path);
    if (module.format == BinaryKind::none) {
        return std::nullopt;
    }
    const BinaryKind own = binary_kind(program_file());
    if (own.format == BinaryKind::none) {
        return std::nullopt; // nothing to hold it against: the loader says what it is
    }
    const std::string system = module.format == BinaryKind::pe ? "Windows" : "Linux";
    if (module.format != own.format) {
        // A 64-bit PE file gives "a 64-bit Windows module", an ELF file of either size "a Linux
        // module".
        return (module.format == BinaryKind::pe && module.bits == 64 ? "a 64-bit " : "a ") + system + " module";
    }
    if (module.bits != own.bits) {
        return "a " + std::to_string(module.bits) + "-bit " + system + " module";
    }
    // A 0 on either side means the number was not read, and that is no proof of another processor.
    if (module.machine != own.machine && module.machine != 0 && own.machine != 0) {
        return "a " + system + " module for another processor";
    }
    return std::nullopt;
}

std::string module_version(const std::string& path)
{
    constexpr size_t MOST = 64 << 20; // the largest module or resource file read
    const BinaryKind kind = binary_kind(path);
    if (kind.format == BinaryKind::pe) {
        // A PE module carries its version block among its own resources, so the file itself is
        // searched.
        return version_in(file_bytes(path, 0, MOST));
    }
    if (kind.format == BinaryKind::elf) {
        try {
            // An ELF module's version is in the resource file beside it. Only the default name is
            // tried, not a path given to open_module(). When the file is absent or cannot be read
            // the result is "", since a version is no condition for using a module.
            if (const auto res = read_file_if_there(path + ".res", FileKind::resources)) {
                return version_in(*res);
            }
        } catch (const Error&) {
        }
    }
    return std::string();
}

std::string resolve_module_path(const std::string& name)
{
    const bool has_separator = name.find('/') != std::string::npos
#if defined(_WIN32)
                               || name.find('\\') != std::string::npos
#endif
        ;
    // The length test comes first because size() - 4 would wrap around for a shorter name.
    const bool ends_in_gau = name.size() >= 4 && name.compare(name.size() - 4, 4, ".gau") == 0;
    // A name with a separator or the ending is taken as a path and returned unchanged. A bare
    // "fuel" becomes "fuel.gau" in the program's folder.
    if (has_separator || ends_in_gau) {
        return name;
    }
    return program_folder() + name + ".gau";
}

} // namespace velko
