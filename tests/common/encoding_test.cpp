// Text as Windows programs save it, read as UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/encoding.h"

namespace {

// Runs a table of byte strings through to_utf8 and utf8_text and checks both against one expected
// value. An empty optional marks input that needs no conversion: to_utf8 must then give nothing,
// while utf8_text must give the input bytes. Inputs that contain zero bytes carry an explicit
// length, since a plain literal would end at the first zero.
TEST(Encoding, UnicodeFilesAndTheCodePageBecomeUtf8AndUtf8StandsAsItIs)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> utf8; // nothing: already UTF-8
    };
    const Case cases[] = {
        {"UTF-8", "Fen\xC3\xAAtre \xE2\x82\xAC", std::nullopt},
        {"plain ASCII", "[Window00]\r\n", std::nullopt},
        {"the code page", "Fen\xEAtre \x80 \x9F", "Fen\xC3\xAAtre \xE2\x82\xAC \xC5\xB8"},
        {"UTF-16, little-endian", std::string("\xFF\xFE" "A\0\xEA\0", 6), "A\xC3\xAA"},
        {"UTF-16, big-endian", std::string("\xFE\xFF\0A\0\xEA", 6), "A\xC3\xAA"},
        {"a surrogate pair", std::string("\xFF\xFE\x3D\xD8\xE9\xDE", 6), "\xF0\x9F\x9B\xA9"},
        {"a high surrogate alone", std::string("\xFF\xFE\x3D\xD8" "A\0", 6), "\xEF\xBF\xBD" "A"},
        {"a low surrogate alone", std::string("\xFF\xFE\xE9\xDE", 4), "\xEF\xBF\xBD"},
        {"an odd byte at the end", std::string("\xFF\xFE" "A\0B", 5), "A"},
        {"only the byte order mark", "\xFF\xFE", ""},
        // Each side of the UTF-8 writer's lengths: 1 byte up to U+007F, 2 up
        // to U+07FF, 3 up to U+FFFF, 4 beyond.
        {"U+007F, U+0080", std::string("\xFF\xFE\x7F\0\x80\0", 6), "\x7F\xC2\x80"},
        {"U+07FF, U+0800", std::string("\xFF\xFE\xFF\x07\x00\x08", 6), "\xDF\xBF\xE0\xA0\x80"},
        {"U+FFFF, U+10000", std::string("\xFF\xFE\xFF\xFF\x00\xD8\x00\xDC", 8), "\xEF\xBF\xBF\xF0\x90\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(velko::to_utf8(c.bytes), c.utf8);
        // A lone byte order mark expects an optional that holds an empty string, which is not the
        // same as nothing, so value_or does not fall back to the input there.
        EXPECT_EQ(velko::utf8_text(c.bytes), c.utf8.value_or(c.bytes));
    }
}

} // namespace
