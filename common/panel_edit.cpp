// A panel file rewritten with only its moved gauges' lines changed.
//
// The lines are found by the reader itself (parse_config): its line numbers
// are those of the file's own bytes, whatever they are in (UTF-16 and the
// code page keep their line ends as they become UTF-8), so the gauge lines
// changed are the ones the panel is drawn from, and the line changed is
// then edited in the file's own units: bytes for UTF-8 and the code page
// (only ASCII is looked at and written: code-page letters are never
// touched), 16-bit units for UTF-16, written back in the byte order read.
// What is written is read back before it is given out: every gauge must
// read as moved, every other one as before.
#include "common/panel_edit.h"

#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/error.h"
#include "common/files.h"
#include "common/lines.h"
#include "common/output_file.h"
#include "common/panel_config.h"
#include "common/panel_reader.h"
#include "common/text.h"

namespace velko {

namespace {

// A window's section and a gauge's number in it.
using GaugeKey = std::pair<int, int>;

bool is_blank(int unit) { return unit == ' ' || unit == '\t'; }

// The fields of a gauge line's value: where each starts and ends in the
// line, and where its text (without the spaces around it) does.
struct Field {
    size_t start = 0, end = 0; // the whole field, between commas
    size_t text_start = 0, text_end = 0; // without its spaces and tabs
};

// One gauge line (without its line end) with the move's numbers written in.
template <typename Text> Text moved_line(const Text& line, const GaugeMove& move)
{
    using Unit = typename Text::value_type;
    const Unit EQUALS = Unit('='), COMMA = Unit(','), SLASH = Unit('/');
    // The reader cuts a comment at the first "//", then reads KEY=VALUE.
    size_t comment = line.size();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == SLASH && line[i + 1] == SLASH) {
            comment = i;
            break;
        }
    }
    size_t equals = 0;
    while (equals < comment && line[equals] != EQUALS) {
        ++equals;
    }
    std::vector<Field> fields;
    for (size_t at = equals + 1;;) {
        size_t next = at;
        while (next < comment && line[next] != COMMA) {
            ++next;
        }
        Field field{at, next, at, next};
        while (field.text_start < field.text_end && is_blank(line[field.text_start])) {
            ++field.text_start;
        }
        while (field.text_end > field.text_start && is_blank(line[field.text_end - 1])) {
            --field.text_end;
        }
        fields.push_back(field);
        if (next >= comment) {
            break;
        }
        at = next + 1;
    }
    // The numbers to write, by field: x, y, width, height.
    std::map<size_t, int> numbers{{1, move.x}, {2, move.y}};
    if (move.width) {
        numbers[3] = *move.width;
    }
    if (move.height) {
        numbers[4] = *move.height;
    }
    const auto units = [](const std::string& ascii) {
        Text text;
        for (char c : ascii) {
            text += Unit(c);
        }
        return text;
    };
    // Fields the line lacks come after its last one's text, each after a
    // comma and the spaces the line writes after its commas (those before
    // y, else x; one space where they line the numbers up in columns).
    Text spacing;
    if (fields.size() > 1) {
        const Field& last = fields[std::min<size_t>(fields.size() - 1, 2)];
        spacing.assign(line.begin() + std::ptrdiff_t(last.start), line.begin() + std::ptrdiff_t(last.text_start));
        if (spacing.size() > 1 && spacing.find_first_not_of(Unit(' ')) == Text::npos) {
            spacing.resize(1);
        }
    }
    Text added;
    for (size_t i = fields.size(); i <= numbers.rbegin()->first; ++i) {
        added += COMMA;
        added += spacing;
        const auto number = numbers.find(i);
        if (number != numbers.end()) {
            added += units(std::to_string(number->second));
        }
    }
    Text out = line;
    out.insert(fields.back().text_end, added);
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
        if (it->first >= fields.size()) {
            continue;
        }
        // A number lined up in a column ("222,   4,  96") keeps the column:
        // its spaces before it give way to a longer number or grow for a
        // shorter one, keeping at least one.
        const Field& field = fields[it->first];
        const Text text = units(std::to_string(it->second));
        size_t start = field.text_start;
        Text padding;
        const size_t lead = field.text_start - field.start;
        const size_t width = field.text_end - field.start;
        bool spaces = lead > 1;
        for (size_t k = field.start; spaces && k < field.text_start; ++k) {
            spaces = line[k] == Unit(' ');
        }
        if (spaces) {
            start = field.start;
            padding.assign(std::max<size_t>(1, width > text.size() ? width - text.size() : 1), Unit(' '));
        }
        out.replace(start, field.text_end - start, padding + text);
    }
    return out;
}

// The text with the moved lines rewritten, line by line; every line end
// (LF, CR LF, none on the last line) stays as it was.
template <typename Text> Text with_lines_moved(const Text& text, const std::map<int, const GaugeMove*>& lines)
{
    using Unit = typename Text::value_type;
    Text out;
    out.reserve(text.size() + 32 * lines.size());
    size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
        size_t end = text.find(Unit('\n'), at);
        if (end == Text::npos) {
            end = text.size();
        }
        size_t length = end - at;
        if (length != 0 && text[end - 1] == Unit('\r')) {
            --length;
        }
        const auto moved = lines.find(number);
        if (moved == lines.end()) {
            out.append(text, at, length);
        } else {
            out += moved_line(text.substr(at, length), *moved->second);
        }
        out.append(text, at + length, end - at - length + (end < text.size() ? 1 : 0));
        at = end + 1;
    }
    return out;
}

PanelConfig read_windows(const std::string& bytes, const std::string& file_name)
{
    panel_file::PanelAlias alias;
    PanelConfig config = panel_file::parse_config(bytes, file_name, PanelReading{}, alias);
    if (config.windows.empty()) {
        throw Error(file_name, alias.line,
                    "cannot be saved: the panel is another's (alias=" + alias.folder + "), with no windows of its own",
                    Error::BAD_INPUT);
    }
    return config;
}

// The window a move's section names.
const PanelWindow& moved_window(const PanelConfig& config, const GaugeMove& move, const std::string& file_name)
{
    std::string name(trimmed(move.section));
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    const auto number = panel_file::numbered(lower_case(panel_file::squeezed(name)), "window");
    if (number) {
        for (const PanelWindow& window : config.windows) {
            if (window.number == *number) {
                return window;
            }
        }
    }
    throw Error(file_name, "cannot be saved: there is no section [" + quoted_word(name, "") + "] in it",
                Error::BAD_INPUT);
}

void check_range(const std::string& file_name, const std::string& what, int value, int least)
{
    if (value < least || value > MAX_PANEL_SIDE) {
        throw Error(file_name,
                    "cannot be saved: " + what + " " + std::to_string(value) + " is beyond " + std::to_string(least) +
                        " to " + std::to_string(MAX_PANEL_SIDE),
                    Error::BAD_INPUT);
    }
}

std::u16string utf16_units(const std::string& bytes, bool big_endian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
        units += char16_t(big_endian ? (a << 8 | b) : (b << 8 | a));
    }
    return units;
}

std::string utf16_bytes(const std::u16string& units, bool big_endian)
{
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

uint64_t fnv1a(const std::string& bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return hash;
}

// Size and time as the file system has them now; nothing where it has none.
std::optional<std::pair<uint64_t, int64_t>> size_and_time(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    return std::make_pair(uint64_t(size), int64_t(time.time_since_epoch().count()));
}

} // namespace

std::string moved_gauges(const std::string& file_bytes, const std::vector<GaugeMove>& moves,
                         const std::string& file_name)
{
    const PanelConfig before = read_windows(file_bytes, file_name);

    // Each gauge's last move, by its line in the file.
    std::map<GaugeKey, const GaugeMove*> last;
    std::map<int, const GaugeMove*> lines;
    for (const GaugeMove& move : moves) {
        const PanelWindow& window = moved_window(before, move, file_name);
        const PanelGaugeEntry* entry = nullptr;
        for (const PanelGaugeEntry& gauge : window.gauges) {
            if (gauge.number == move.number) {
                entry = &gauge;
                break;
            }
        }
        const std::string gauge_name =
            "gauge" + std::string(move.number < 10 && move.number >= 0 ? "0" : "") + std::to_string(move.number);
        if (entry == nullptr) {
            throw Error(file_name,
                        "cannot be saved: there is no " + gauge_name + " the panel reads in " + window.label(),
                        Error::BAD_INPUT);
        }
        check_range(file_name, gauge_name + "'s x", move.x, -MAX_PANEL_SIDE);
        check_range(file_name, gauge_name + "'s y", move.y, -MAX_PANEL_SIDE);
        if (move.width) {
            check_range(file_name, gauge_name + "'s width", *move.width, 1);
        }
        if (move.height) {
            check_range(file_name, gauge_name + "'s height", *move.height, 1);
        }
        const GaugeKey key{window.number, move.number};
        last[key] = &move;
        lines[entry->line] = &move;
    }
    if (moves.empty()) {
        return file_bytes;
    }

    std::string after;
    const std::string_view mark = std::string_view(file_bytes).substr(0, 2);
    if (mark == "\xFF\xFE" || mark == "\xFE\xFF") {
        const bool big_endian = mark == "\xFE\xFF";
        after = utf16_bytes(with_lines_moved(utf16_units(file_bytes, big_endian), lines), big_endian);
        if (file_bytes.size() % 2 != 0) {
            after += file_bytes.back(); // a stray last byte, as it was
        }
    } else {
        after = with_lines_moved(file_bytes, lines);
    }

    // Saved, it must still be a file the reader takes.
    if (after.size() > max_file_bytes(FileKind::panel)) {
        throw Error(file_name,
                    "cannot be saved: rewritten it would have " + std::to_string(after.size()) +
                        " bytes, more than the " + std::to_string(max_file_bytes(FileKind::panel)) + " a " +
                        file_kind_name(FileKind::panel) + " may have",
                    Error::BAD_INPUT);
    }
    // Read back: the moved gauges where they were moved, the rest as they were.
    const PanelConfig check = read_windows(after, file_name);
    bool same = check.windows.size() == before.windows.size();
    for (size_t w = 0; same && w < before.windows.size(); ++w) {
        const PanelWindow& was = before.windows[w];
        const PanelWindow& is = check.windows[w];
        same = was.number == is.number && was.gauges.size() == is.gauges.size();
        for (size_t g = 0; same && g < was.gauges.size(); ++g) {
            PanelGaugeEntry expected = was.gauges[g];
            const auto moved = last.find({was.number, expected.number});
            if (moved != last.end()) {
                expected.x = moved->second->x;
                expected.y = moved->second->y;
                if (moved->second->width) {
                    expected.width = moved->second->width;
                }
                if (moved->second->height) {
                    expected.height = moved->second->height;
                }
            }
            const PanelGaugeEntry& got = is.gauges[g];
            same = got.line == expected.line && got.number == expected.number && got.module == expected.module &&
                got.gauge == expected.gauge && got.parameter == expected.parameter && got.x == expected.x &&
                got.y == expected.y && got.width == expected.width && got.height == expected.height;
            if (!same) {
                throw Error(file_name, expected.line,
                            "cannot be saved: the gauge line, rewritten, would not read as the gauge moved",
                            Error::FAILED);
            }
        }
    }
    if (!same) {
        throw Error(file_name, "cannot be saved: rewritten, its windows would not read as before", Error::FAILED);
    }
    return after;
}

std::string FileStamp::text() const
{
    const auto hex = [](uint64_t value) {
        static const char DIGITS[] = "0123456789abcdef";
        std::string digits(16, '0');
        for (size_t i = 0; i < 16; ++i, value >>= 4) {
            digits[15 - i] = DIGITS[value & 0xF];
        }
        return digits;
    };
    return std::to_string(size) + "-" + hex(uint64_t(modified)) + "-" + hex(hash);
}

FileStamp FileStamp::of(const std::string& path)
{
    std::string bytes;
    return of(path, bytes);
}

FileStamp FileStamp::of(const std::string& path, std::string& bytes)
{
    // The size and time around the read: a file changed while it was read
    // is read again, so the bytes are those the size and time are of.
    for (int attempt = 0;; ++attempt) {
        const auto first = size_and_time(path);
        bytes = read_file(path, FileKind::panel);
        const auto then = size_and_time(path);
        if ((first && then && *first == *then && then->first == bytes.size()) || attempt >= 4) {
            FileStamp stamp;
            stamp.size = bytes.size();
            stamp.modified = then ? then->second : 0;
            stamp.hash = fnv1a(bytes);
            return stamp;
        }
    }
}

FileStamp save_moved_gauges(const std::string& path, const FileStamp& stamp, const std::vector<GaugeMove>& moves)
{
    namespace fs = std::filesystem;
    const auto refuse_changed = [&] {
        return Error(path, "changed on disk since it was read; read it again before saving", Error::FAILED);
    };
    std::string bytes;
    if (FileStamp::of(path, bytes) != stamp) {
        throw refuse_changed();
    }
    const std::string after = moved_gauges(bytes, moves, path);
    if (after == bytes) {
        return stamp;
    }
    // A link stays a link: the file it leads to is the one replaced.
    std::error_code error;
    std::string target = path;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        const fs::path resolved = fs::canonical(path, error);
        if (!error) {
            target = resolved.string();
        }
    }
    // A file its owner made read-only, or one this user may not write, is
    // not replaced, though its folder would let a new one be put there.
    const fs::perms permissions = fs::status(target, error).permissions();
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    bool read_only = permissions != fs::perms::unknown && (permissions & writable) == fs::perms::none;
#ifndef _WIN32
    read_only = read_only || ::access(target.c_str(), W_OK) != 0;
#endif
    if (read_only) {
        throw Error(path, "is read-only; it is not saved over", Error::FAILED);
    }
    OutputFile output(target);
    output.write(after.data(), after.size());
    if (permissions != fs::perms::unknown) {
        fs::permissions(output.temporary(), permissions, error);
    }
    if (FileStamp::of(path) != stamp) {
        throw refuse_changed(); // changed while it was rewritten: the temporary goes
    }
    output.commit();
    return FileStamp::of(path);
}

} // namespace velko
