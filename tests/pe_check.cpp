// pe_check MODULE.gau MODULE.gau.res
//
// Checks a Windows gauge module as the host will see it: a 32-bit DLL whose
// export table is named after the file and holds exactly ImportTable and
// Linkage; that imports only Windows system libraries; whose resources are
// all in language 2057; whose bitmaps are byte for byte those of the native
// module's resource file; and whose version block carries the values every
// module shares. Prints what is wrong and exits 1, or exits 0.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t MACHINE_I386 = 0x14C;
constexpr uint16_t PE32_MAGIC = 0x10B;
constexpr uint16_t CHARACTERISTICS_DLL = 0x2000;
constexpr uint32_t RT_BITMAP = 2;
constexpr uint32_t RT_VERSION = 16;
constexpr uint32_t RESOURCE_LANGUAGE = 2057;

const std::set<std::string> SYSTEM_LIBRARIES = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll",
                                                "ntdll.dll", "gdi32.dll", "shell32.dll", "ole32.dll"};

int problems = 0;

// Reports a finding and lets the run go on, so one run lists as many faults as it can. main turns
// the count into the exit code at the end.
void problem(const std::string& what)
{
    std::fprintf(stderr, "pe_check: %s\n", what.c_str());
    ++problems;
}

// A file that cannot be opened gives an empty vector, not an error, which is why main tests both
// results for emptiness.
Bytes read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bounds-checked little-endian reads. A read past the end returns 0 and clears ok, which is never
// set again, so callers can chain reads and test ok once afterwards. It holds a reference, so the
// bytes must outlive it.
struct Reader {
    const Bytes& data;
    bool ok = true;

    uint32_t u32(size_t at)
    {
        if (at + 4 > data.size()) {
            ok = false;
            return 0;
        }
        // Each byte is widened to uint32_t before its shift, since a byte of 0x80 or more shifted
        // by 24 as a plain int would run into the sign bit.
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    }
    uint16_t u16(size_t at)
    {
        if (at + 2 > data.size()) {
            ok = false;
            return 0;
        }
        return uint16_t(data[at] | data[at + 1] << 8);
    }
    // Stops at a zero byte or at the end of the data, whichever comes first. An unterminated
    // string does not clear ok.
    std::string cstring(size_t at)
    {
        std::string s;
        while (at < data.size() && data[at] != 0) {
            s.push_back(char(data[at++]));
        }
        return s;
    }
};

struct Section {
    uint32_t virtual_address;
    uint32_t virtual_size;
    uint32_t raw_pointer;
    uint32_t raw_size;
};

// The module's bytes with its section table. sections must be filled before offset() can resolve
// anything.
struct Image {
    Reader r;
    std::vector<Section> sections;
    uint32_t export_rva = 0, import_rva = 0, resource_rva = 0;

    // Turns an address relative to the loaded image into a position in the file. With a section at
    // 0x2000 whose raw data starts at 0x600, address 0x2010 gives 0x610. An address in no section
    // clears r.ok and returns 0, so the result means something only while ok holds.
    size_t offset(uint32_t rva)
    {
        for (const Section& s : sections) {
            // The two sizes differ because raw data is padded to the file alignment, while a
            // section's memory may be larger than what the file stores; the larger one bounds the
            // range.
            if (rva >= s.virtual_address && rva < s.virtual_address + std::max(s.virtual_size, s.raw_size)) {
                return s.raw_pointer + (rva - s.virtual_address);
            }
        }
        r.ok = false;
        return 0;
    }
};

std::string lower(std::string s)
{
    // The unsigned char parameter matters: tolower is undefined for a negative char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Keeps the low seven bits of each UTF-16 unit, enough for the ASCII keys and values compared
// here. One unit gives one char, so index i in the result is byte at + 2 * i in the data.
std::string utf16(Reader& r, size_t at, size_t chars)
{
    std::string s;
    for (size_t i = 0; i < chars; ++i) {
        s.push_back(char(r.u16(at + 2 * i) & 0x7F));
    }
    return s;
}

// Resources: (type, id, language) -> bytes.
using ResourceKey = std::tuple<uint32_t, uint32_t, uint32_t>;

// Walks the three directory levels of the resource tree, type, then id, then language, and copies
// each leaf's bytes into out. Offsets inside the tree count from its base, but a leaf holds an
// image address that has to go through offset().
void walk_resources(Image& img, std::map<ResourceKey, Bytes>& out)
{
    const size_t base = img.offset(img.resource_rva);
    // Visits the entries of one directory: a 16-byte header holding two counts, then 8 bytes per
    // entry, the named ones before the numbered ones. The ok test keeps a corrupt count from
    // driving a long loop once a read has failed.
    auto entries = [&](size_t dir, auto&& visit) {
        const uint16_t named = img.r.u16(dir + 12);
        const uint16_t ids = img.r.u16(dir + 14);
        for (uint32_t i = 0; i < uint32_t(named) + ids && img.r.ok; ++i) {
            const size_t e = dir + 16 + 8 * i;
            visit(img.r.u32(e), img.r.u32(e + 4));
        }
    };
    entries(base, [&](uint32_t type, uint32_t type_off) {
        // The top bit of an entry's offset marks a subdirectory and is not part of the offset, so
        // it is masked off here and one level down. The language entries point at data and need no
        // mask.
        entries(base + (type_off & 0x7FFFFFFF), [&](uint32_t id, uint32_t id_off) {
            entries(base + (id_off & 0x7FFFFFFF), [&](uint32_t lang, uint32_t data_off) {
                const size_t d = base + data_off;
                const uint32_t rva = img.r.u32(d);
                const uint32_t size = img.r.u32(d + 4);
                const size_t at = img.offset(rva);
                // Data reaching past the end of the file is left out of the map instead of being
                // copied.
                if (at + size <= img.r.data.size()) {
                    out[{type, id, lang}] = Bytes(img.r.data.begin() + long(at), img.r.data.begin() + long(at + size));
                }
            });
        });
    });
}

// Collects the bitmaps of a compiled resource file by id. Each entry is a header followed by its
// data; entries of another type, or in another language, are passed over.
std::map<uint32_t, Bytes> read_res_bitmaps(const Bytes& res)
{
    std::map<uint32_t, Bytes> bitmaps;
    Reader r{res};
    size_t at = 0;
    while (at + 32 <= res.size()) {
        const uint32_t data_size = r.u32(at);
        const uint32_t header_size = r.u32(at + 4);
        // A header of at least 32 bytes also guarantees that the loop advances, as a size of 0
        // would otherwise keep it in place.
        if (header_size < 32 || at + header_size + data_size > res.size()) {
            problem("the resource file is broken");
            break;
        }
        // 0xFFFF says that a numeric type or name follows in place of a string. The language sits
        // 10 bytes before the header's end, so at byte 22 of a 32-byte header.
        if (r.u16(at + 8) == 0xFFFF && r.u16(at + 12) == 0xFFFF && r.u16(at + 10) == RT_BITMAP &&
            r.u16(at + header_size - 10) == RESOURCE_LANGUAGE) {
            bitmaps[r.u16(at + 14)] = Bytes(res.begin() + long(at + header_size),
                                            res.begin() + long(at + header_size + data_size));
        }
        // Entries start on 4-byte boundaries: a 32-byte header with 41 bytes of data takes 73,
        // rounded up to 76.
        at += (header_size + data_size + 3) & ~size_t(3);
    }
    return bitmaps;
}

void check_version(const Bytes& block)
{
    Reader r{block};
    // VS_VERSIONINFO: length, value length, type, "VS_VERSION_INFO", padding, VS_FIXEDFILEINFO.
    const size_t fixed = (6 + 2 * 16 + 3) & ~size_t(3);
    // Paired by index with the byte offsets in fields, which count from the start of the fixed
    // block. That block starts at 40: 6 + 32 is 38, rounded up to a multiple of 4.
    const uint32_t expected[] = {0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0x3F, 0, 0x10004, 1, 0};
    const size_t fields[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40};
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (r.u32(fixed + fields[i]) != expected[i]) {
            problem("version block: fixed field at " + std::to_string(fields[i]) + " is wrong");
        }
    }
    // The strings: look for each key followed by its value, as UTF-16.
    const std::string text = utf16(r, 0, block.size() / 2);
    const std::pair<const char*, const char*> strings[] = {
        {"040904b0", ""},
        {"CompanyName", "N/A"},
        {"FileDescription", "Flight Simulator 2002 Gauge"},
        {"FileVersion", "1.0.0"},
        {"ProductName", "N/A"},
        {"ProductVersion", "1.0.0"},
    };
    for (const auto& [key, value] : strings) {
        const size_t at = text.find(key);
        if (at == std::string::npos) {
            problem(std::string("version block: no ") + key);
            continue;
        }
        size_t v = at + std::strlen(key);
        // Skips the key's terminator and any alignment padding, whose length depends on where the
        // key falls.
        while (v < text.size() && text[v] == '\0') {
            ++v;
        }
        if (*value && text.compare(v, std::strlen(value), value) != 0) {
            problem(std::string("version block: ") + key + " is not \"" + value + "\"");
        }
    }
    const size_t translation = text.find("Translation");
    if (translation == std::string::npos) {
        problem("version block: no Translation");
    } else {
        // Back from characters to bytes: 11 letters and a terminator make 12 units, then alignment
        // to 4. A key at index 201 ends at byte 426, so its value is read at 428.
        size_t v = (2 * (translation + 12) + 3) & ~size_t(3);
        if (r.u16(v) != 0x0409 || r.u16(v + 2) != 0x04B0) {
            problem("version block: Translation is not 0x0409, 0x04B0");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pe_check MODULE.gau MODULE.gau.res\n");
        return 2;
    }
    const Bytes data = read_file(argv[1]);
    const Bytes res = read_file(argv[2]);
    if (data.empty() || res.empty()) {
        std::fprintf(stderr, "pe_check: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    std::string file_name = argv[1];
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    file_name = file_name.substr(file_name.find_last_of('/') + 1);

    Image img{Reader{data}, {}};
    const uint32_t pe = img.r.u32(0x3C);
    if (img.r.u32(pe) != 0x4550 || img.r.u16(pe + 4) != MACHINE_I386) {
        problem("not a 32-bit PE file");
        return 1;
    }
    const uint16_t section_count = img.r.u16(pe + 6);
    const uint16_t optional_size = img.r.u16(pe + 20);
    if (!(img.r.u16(pe + 22) & CHARACTERISTICS_DLL)) {
        problem("not a DLL");
    }
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const size_t opt = pe + 24;
    // Has to come before the directory reads: the offsets 96, 104 and 112 hold for PE32 only, as
    // the 64-bit layout places its directories further on.
    if (img.r.u16(opt) != PE32_MAGIC) {
        problem("not PE32");
        return 1;
    }
    img.export_rva = img.r.u32(opt + 96);
    img.import_rva = img.r.u32(opt + 104);
    img.resource_rva = img.r.u32(opt + 112);
    for (uint16_t i = 0; i < section_count; ++i) {
        const size_t s = opt + optional_size + 40 * size_t(i);
        // The header stores size before address, so the reads are reordered to match Section's
        // fields.
        img.sections.push_back({img.r.u32(s + 12), img.r.u32(s + 8), img.r.u32(s + 20), img.r.u32(s + 16)});
    }

    // Exports.
    const size_t exp = img.offset(img.export_rva);
    const std::string export_name = img.r.cstring(img.offset(img.r.u32(exp + 12)));
    if (export_name != file_name) {
        problem("export table name is \"" + export_name + "\", not \"" + file_name + "\"");
    }
    std::set<std::string> exports;
    const uint32_t name_count = img.r.u32(exp + 24);
    const size_t names = img.offset(img.r.u32(exp + 32));
    for (uint32_t i = 0; i < name_count && img.r.ok; ++i) {
        exports.insert(img.r.cstring(img.offset(img.r.u32(names + 4 * i))));
    }
    // The function count is tested as well as the names, because a function exported by ordinal
    // alone has no name and would not show up in the set.
    if (exports != std::set<std::string>{"ImportTable", "Linkage"} || img.r.u32(exp + 20) != 2) {
        std::string list;
        for (const auto& e : exports) {
            list += " " + e;
        }
        problem("exports are" + list + ", not exactly ImportTable and Linkage");
    }

    // Imports.
    for (size_t d = img.offset(img.import_rva); img.r.ok && img.r.u32(d + 12) != 0; d += 20) {
        const std::string library = lower(img.r.cstring(img.offset(img.r.u32(d + 12))));
        if (!SYSTEM_LIBRARIES.count(library)) {
            problem("imports " + library + ", which is not a Windows system library");
        }
    }

    // Resources.
    std::map<ResourceKey, Bytes> resources;
    walk_resources(img, resources);
    std::map<uint32_t, Bytes> pe_bitmaps;
    int versions = 0;
    for (const auto& [key, bytes] : resources) {
        const auto [type, id, lang] = key;
        if (lang != RESOURCE_LANGUAGE) {
            problem("resource " + std::to_string(type) + "/" + std::to_string(id) + " has language " +
                    std::to_string(lang));
        }
        if (type == RT_BITMAP) {
            pe_bitmaps[id] = bytes;
        } else if (type == RT_VERSION) {
            ++versions;
            check_version(bytes);
        }
    }
    if (versions != 1) {
        problem("there are " + std::to_string(versions) + " version blocks, not one");
    }
    const std::map<uint32_t, Bytes> res_bitmaps = read_res_bitmaps(res);
    // The loop below goes through the native ids only, so an extra bitmap in the module shows up
    // just in this count.
    if (pe_bitmaps.size() != res_bitmaps.size()) {
        problem("the module has " + std::to_string(pe_bitmaps.size()) + " bitmaps, the native resources " +
                std::to_string(res_bitmaps.size()));
    }
    for (const auto& [id, bytes] : res_bitmaps) {
        const auto it = pe_bitmaps.find(id);
        if (it == pe_bitmaps.end()) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", id);
            problem(std::string("bitmap ") + hex + " is missing");
        } else if (it->second != bytes) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", id);
            problem(std::string("bitmap ") + hex + " differs from the native module's");
        }
    }
    // Tested last because a failed read anywhere above leaves ok false. Earlier messages may then
    // stem from the zeros such reads return.
    if (!img.r.ok) {
        problem("the file is truncated or its tables point outside it");
    }
    return problems == 0 ? 0 : 1;
}
