// Every file a command writes goes through here: a PNG, an animated PNG, a
// frame of --frames, a video's container. The bytes go to a temporary file
// beside the output, and only a whole file is renamed over it, so a run that
// fails, or is stopped by Ctrl-C or SIGTERM, leaves the file that was there
// as it was, and no temporary behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velko {

// An output being written. Its temporary, "<folder>/.<name>.<pid>-<n>.part",
// is removed when the object goes without commit(), and by the handler of
// SIGINT and SIGTERM that the first output installs (where the program has
// none of its own for them).
class OutputFile {
public:
    // Creates the temporary. Throws velko::Error:
    //   "PATH: cannot be written (Permission denied)"
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    // The temporary's name, for a writer that is not this process (ffmpeg).
    const std::string& temporary() const { return temporary_; }

    // Throws as the constructor does, with the system's reason (disk full).
    void write(const void* data, size_t size);
    // Writes over bytes written before, from `offset` (a count a writer
    // learns only at the end); the next write() goes on at the end.
    void write_at(uint64_t offset, const void* data, size_t size);
    // Closes the temporary and renames it over the output; throws as write().
    void commit();

private:
    void fail(int error);
    void discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1; // in the signal handler's table
};

// Before a run's work, so that nothing is drawn for an output that cannot be
// had. Throws velko::Error:
//   "OUT: is the same file as the input IN; name another output"
//      (Error::BAD_INPUT) when OUT is one of the run's inputs, however
//      named (the same device and inode, links followed);
//   "OUT: cannot be written (Permission denied)" when no file can be made
//      beside it (its folder missing or not writable, OUT a folder).
void check_output(const std::string& path, const std::vector<std::string>& inputs);

// The whole file at once.
void write_output_file(const std::string& path, const void* data, size_t size);

} // namespace velko
