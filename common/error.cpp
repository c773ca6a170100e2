#include "common/error.h"

#include "common/text.h"

namespace velko {

namespace {

// The file as a message names it: a path the user gave, cut where it is
// absurdly long, its control characters escaped.
std::string located(const std::string& file, int line, const std::string& message)
{
    if (file.empty()) {
        return message;
    }
    const std::string shown = quoted_word(file, "", QUOTED_PATH_MOST_BYTES);
    if (line == 0) {
        return shown + ": " + message;
    }
    return shown + ":" + std::to_string(line) + ": " + message;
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
