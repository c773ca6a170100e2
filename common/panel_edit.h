// A panel file written back with only some gauges moved: the lines of the
// gauges moved have their position fields changed, and every other byte of
// the file (comments, order, sections the reader passes over, line ends,
// the case of keys, the spacing, the code page or UTF-16 it is in) stays as
// it was. The file's own lines are found as the reader finds them, so the
// line changed is the one the panel is drawn from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velko {

// One gauge given a new place (and perhaps a new size).
//
// The numbers are in the pixels the file's own lines are in: those of the
// window's `file=` background, also when what is shown is its `file_1024`
// (whose pixels are file='s times the two bitmaps' ratio) or the window at
// some scale on a screen; without file=, those of the window as drawn (its
// file_1024, else its size_mm at a pixel a millimetre). The caller converts
// to these and rounds.
struct GaugeMove {
    std::string section; // the window's section name as the file writes it ("Window00"; "[Window00]" also)
    int number = 0; // the NN of gaugeNN in that section
    int x = 0, y = 0; // new top left: -8192 to 8192
    std::optional<int> width, height; // 1 to 8192: set, written; unset: the line's own (or none) kept
};

// The file's bytes (as read from disk: UTF-8, the code page, or UTF-16 with
// its byte order mark) with only the named gauge lines' position fields
// changed: x and y, and width and height where the move sets them (added
// after y where the line had none, in the spacing the line uses after its
// commas; a height set without a width where the line has none after an
// empty width field, which the reader reads as the gauge's own). A comment
// at the end of the line, a parameter after height and the module's name
// stay byte for byte; an empty field not written stays empty. The same gauge moved more than once
// in `moves`: the last one wins. A gauge whose number is there twice in a
// section: the line the reader uses (the first) is changed.
//
// Throws velko::Error naming `file_name`: a move naming a section or a
// gauge the file does not hold (or a gauge line the reader passes over), a
// position or size outside the ranges above, bytes that are no panel file
// with windows, or a file that would grow beyond the 1 MiB a panel file
// may have. Nothing is changed by a throw.
std::string moved_gauges(const std::string& file_bytes, const std::vector<GaugeMove>& moves,
                         const std::string& file_name);

// What a save checks the file on disk against: taken when the file is read,
// compared before writing. Two stamps are equal when the size, the
// modification time and a hash of the bytes all are.
struct FileStamp {
    uint64_t size = 0;
    int64_t modified = 0; // the modification time, in the file system's own ticks
    uint64_t hash = 0; // of the bytes (64-bit FNV-1a)

    // The file as it is now (read as a panel file: at most 1 MiB, a regular
    // file). Throws velko::Error as read_file does.
    static FileStamp of(const std::string& path);
    // The same, and the bytes the stamp is of: a caller that reads the file
    // to draw it takes both at once, so no change between the two goes unseen.
    static FileStamp of(const std::string& path, std::string& bytes);

    // "SIZE-MODIFIED-HASH" (the last two in 16 hexadecimal digits): the
    // same text for equal stamps, for an answer naming the file's version.
    std::string text() const;

    bool operator==(const FileStamp& other) const
    {
        return size == other.size && modified == other.modified && hash == other.hash;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// Saves the moves into the panel file at `path`: reads it, checks it is
// still the file `stamp` was taken of, rewrites it with moved_gauges and
// writes it through the one writer (common/output_file.h): whole or not at
// all, keeping the file's permissions; a path that is a symbolic link has
// the file it leads to replaced, the link kept. Returns the stamp of the
// file as written, for the next save.
//
// Throws velko::Error, nothing written:
//   "PATH: changed on disk since it was read; read it again before saving"
//   "PATH: is read-only; it is not saved over" (no write permission for
//      anyone, or none for this user)
//   and whatever moved_gauges or the writer throws.
//
// The file saved is the one named: where a panel file is another
// aircraft's (alias=), PanelConfig::path of what read_panel_config read is
// the file its windows came from, and the caller decides whether to save
// over that one.
FileStamp save_moved_gauges(const std::string& path, const FileStamp& stamp, const std::vector<GaugeMove>& moves);

} // namespace velko
