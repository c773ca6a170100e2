// The project's one error type: what went wrong, where (a file and a line
// of it, when there is one) and the exit status a program ends with on it.
// The file is one the user wrote that holds the fault (a script, a panel
// file); a module or a picture that cannot be used is named in the message.
// Every error thrown in the project is one of these (or a thin subclass
// where a catch site must tell a kind apart, as the live preview's 400).
#pragma once

#include <stdexcept>
#include <string>

namespace velko {

class Error : public std::runtime_error {
public:
    static constexpr int FAILED = 1; // a command could not be carried out
    static constexpr int BAD_INPUT = 2; // bad usage, or a file that cannot be read

    // what(): "FILE:LINE: message", "FILE: message" without a line (0), the
    // bare message without a file ("").
    explicit Error(const std::string& message, int exit_status = FAILED);
    Error(const std::string& file, const std::string& message, int exit_status = FAILED);
    Error(const std::string& file, int line, const std::string& message, int exit_status = FAILED);

    const std::string& file() const { return file_; }
    int line() const { return line_; }
    int exit_status() const { return exit_status_; }
    const std::string& message() const { return message_; } // without the file and line

private:
    std::string file_;
    int line_ = 0;
    int exit_status_ = FAILED;
    std::string message_;
};

} // namespace velko
