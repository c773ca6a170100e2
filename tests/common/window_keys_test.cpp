// A panel file's window keys: every key the warning about an unknown key
// lists is one the reader reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/panel_config.h"

namespace {

std::vector<velko::PanelWarning> warnings_of(const std::string& window_lines)
{
    return velko::parse_panel_config("[Window00]\nsize_mm=100\n" + window_lines, "panel.cfg").warnings;
}

// The keys between the parentheses of "unknown key 'x' (file, ..., gaugeNN)".
std::vector<std::string> listed_keys()
{
    const std::vector<velko::PanelWarning> warnings = warnings_of("no_such_key=1\n");
    EXPECT_EQ(warnings.size(), 1u);
    if (warnings.empty()) {
        return {};
    }
    const std::string& message = warnings[0].message;
    const size_t open = message.find('(');
    const size_t close = message.find(')', open);
    EXPECT_NE(close, std::string::npos) << message;
    std::vector<std::string> keys;
    std::string list = message.substr(open + 1, close - open - 1);
    for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(", ", at), list.size());
        keys.push_back(list.substr(at, comma - at));
        at = comma + 2;
    }
    return keys;
}

TEST(WindowKeys, EveryListedKeyIsRead)
{
    const std::vector<std::string> keys = listed_keys();
    // The list names the keys users write most, and the gauges' lines.
    for (const char* key : {"file", "size_mm", "position", "visible", "ident", "gaugeNN"}) {
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    }
    for (std::string key : keys) {
        if (key == "gaugeNN") {
            key = "gauge07";
        }
        if (key == "size_mm") {
            continue; // the window has one already
        }
        // A value of the wrong form is refused as a bad value, never as an unknown key.
        for (const std::string& line : {key + "=1\n", key + "=?\n"}) {
            for (const velko::PanelWarning& warning : warnings_of(line)) {
                EXPECT_EQ(warning.message.find("unknown key"), std::string::npos) << line << warning.message;
            }
        }
    }
}

// The host's own keys that change nothing drawn here are no fault of the
// file: read without a word, even strictly.
TEST(WindowKeys, TheHostsKeysThatChangeNothingDrawnAreReadWithoutAWord)
{
    const std::string lines = "nomenu=1\nalpha_blend=1\nwindowsize_ratio=1.000\nWindow_Size_Ratio=1.000\n"
                              "pixel_size=1024,768\nchild_3d=0\nrender_3d_window=0\ntype=MINIPANEL\n";
    EXPECT_TRUE(warnings_of(lines).empty());
    EXPECT_NO_THROW(velko::parse_panel_config("[Window00]\nsize_mm=100\n" + lines, "panel.cfg", velko::PanelReading{true}));
    // A key nobody knows still is one.
    EXPECT_NE(warnings_of("pixel_sise=1\n").at(0).message.find("unknown key 'pixel_sise'"), std::string::npos);
}

} // namespace
