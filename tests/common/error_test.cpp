// velko::Error: the message as the programs print it, with what it carries.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/error.h"

namespace {

// Checks how an error's text is put together from its optional file, line and message, and that
// the parts stay readable on their own. The rows run through the constructor forms, and the second
// test throws one to see it arrive as its standard base class.
TEST(Error, PrintsFileAndLineAsThePrograms)
{
    struct Row {
        velko::Error error;
        const char* what;
        const char* file;
        int line;
        int status;
    };
    const Row rows[] = {
        {velko::Error("panel.cfg", 12, "unknown key 'fil'", velko::Error::BAD_INPUT), "panel.cfg:12: unknown key 'fil'",
         "panel.cfg", 12, 2},
        {velko::Error("panel.cfg", 0, "no [WindowNN] section", velko::Error::BAD_INPUT), "panel.cfg: no [WindowNN] section",
         "panel.cfg", 0, 2},
        {velko::Error("out.png", "cannot be written"), "out.png: cannot be written", "out.png", 0, 1},
        {velko::Error("a gauge name is taken twice"), "a gauge name is taken twice", "", 0, 1},
        {velko::Error("", 7, "a line without a file", velko::Error::BAD_INPUT), "a line without a file", "", 7, 2},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(row.error.what(), row.what);
        EXPECT_EQ(row.error.file(), row.file) << row.what;
        EXPECT_EQ(row.error.line(), row.line) << row.what;
        EXPECT_EQ(row.error.exit_status(), row.status) << row.what;
    }
    // message() leaves out the "panel.cfg:12: " prefix that what() carries.
    EXPECT_EQ(velko::Error("panel.cfg", 12, "unknown key 'fil'").message(), "unknown key 'fil'");
}

TEST(Error, IsCaughtAsARuntimeError)
{
    try {
        throw velko::Error("script.txt", 3, "unknown command 'flap'", velko::Error::BAD_INPUT);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "script.txt:3: unknown command 'flap'");
        return;
    }
    FAIL() << "not caught";
}

} // namespace
