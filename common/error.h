// The one error type of the host's readers: a message with the file and line
// where the fault was found and the exit status it ends the program with.
// what() is "FILE:LINE: message", "FILE: message" without a line, or the bare
// message without a file.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace velko {

class Error : public std::runtime_error {
public:
    explicit Error(std::string message, std::string file = {}, int line = 0, int status = 2)
        : std::runtime_error(compose(message, file, line)), file_(std::move(file)), line_(line), status_(status)
    {
    }

    const std::string& file() const { return file_; }
    int line() const { return line_; }
    int status() const { return status_; }

private:
    static std::string compose(const std::string& message, const std::string& file, int line)
    {
        if (file.empty()) {
            return message;
        }
        if (line <= 0) {
            return file + ": " + message;
        }
        return file + ":" + std::to_string(line) + ": " + message;
    }

    std::string file_;
    int line_;
    int status_;
};

} // namespace velko
