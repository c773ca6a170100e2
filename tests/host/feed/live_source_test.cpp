/*
 * Checks that open_source refuses each spec in a table with an Error of status BAD_INPUT and the
 * expected wording, and that signal_text gives the words for the lost and paused signals.
 */
#include "feed/live_source.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace velko::feed {
namespace {

TEST(OpenSource, RefusesWhatNamesNoSource)
{
    struct Case {
        const char* spec;
        const char* says;
    };
    // Ports run from 1 to 65535, so 0 and 65536 test both edges, and 12x shows that digits
    // followed by a letter are no number.
    const Case cases[] = {
        {"", "not a live source"},
        {"sim", "not a live source"},
        {"udp", "not a live source"},
        {"udp:", "the port must be a number"},
        {"udp:0", "the port must be a number"},
        {"udp:65536", "the port must be a number"},
        {"udp:12x", "the port must be a number"},
        {"flightgear:", "give the simulator's host and port"},
        {"flightgear:5400", "give the simulator's host and port"},
        {"flightgear:localhost:", "the port must be a number"},
        {"flightgear:localhost:-1", "the port must be a number"},
    };
    for (const Case& c : cases) {
        try {
            open_source(c.spec, "");
            ADD_FAILURE() << c.spec << " was taken";
        } catch (const Error& e) {
            // Only a part of the message is compared, so the words around it may change.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.spec << ": " << e.what();
            EXPECT_EQ(e.exit_status(), Error::BAD_INPUT) << c.spec;
        }
    }
}

TEST(SignalText, NamesALostSignalAsThePanelShowsIt)
{
    EXPECT_EQ(signal_text(Signal::lost), "no signal");
    EXPECT_EQ(signal_text(Signal::paused), "paused");
}

} // namespace
} // namespace velko::feed
