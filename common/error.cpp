/*
 * Puts the optional file and line in front of the message to make the text what() returns; the
 * shorter constructors delegate to the longest, so this happens in one place and message() still
 * gives the bare words.
 */
#include "common/error.h"

namespace velko {

namespace {

std::string located(const std::string& file, int line, const std::string& message)
{
    if (file.empty()) {
        return message;
    }
    // A line of 0 means none.
    if (line == 0) {
        return file + ": " + message;
    }
    return file + ":" + std::to_string(line) + ": " + message;
}

} // namespace

Error::Error(const std::string& message, int exit_status) : Error(std::string(), 0, message, exit_status) {}

Error::Error(const std::string& file, const std::string& message, int exit_status)
    : Error(file, 0, message, exit_status)
{
}

Error::Error(const std::string& file, int line, const std::string& message, int exit_status)
    : std::runtime_error(located(file, line, message)), file_(file), line_(line), exit_status_(exit_status),
      message_(message)
{
}

} // namespace velko
