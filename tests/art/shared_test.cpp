// The pictures both instrument modules share: the round case and the long
// needle.
#include <gtest/gtest.h>

#include <cstdint>

#include "art.h"

namespace {

TEST(SharedPictures, SizesAndSeeThroughCorners)
{
    const art::Picture case_picture = art::round_case_picture();
    EXPECT_EQ(case_picture.width, 349);
    EXPECT_EQ(case_picture.height, 349);
    auto rgb = [](const art::Picture& p, int x, int y) {
        const uint8_t* c = &p.rgb[size_t(y * p.width + x) * 3];
        return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    };
    EXPECT_EQ(rgb(case_picture, 0, 0), 0u); // outside the radiused corner
    EXPECT_NE(rgb(case_picture, 175, 175), 0u); // the opening
    EXPECT_NE(rgb(case_picture, 175, 2), 0u); // the case's top edge

    for (art::Light light : {art::Light::day, art::Light::night}) {
        const art::Picture needle = art::long_needle_picture(light);
        EXPECT_EQ(needle.width, 180);
        EXPECT_EQ(needle.height, 20);
        EXPECT_NE(rgb(needle, 51, 10), 0u); // the pivot
        EXPECT_NE(rgb(needle, 177, 10), 0u); // the tip reaches the right end
        EXPECT_EQ(rgb(needle, 178, 0), 0u);
        EXPECT_EQ(rgb(needle, 120, 19), 0u);
    }
    EXPECT_NE(art::long_needle_picture(art::Light::day), art::long_needle_picture(art::Light::night));
}

} // namespace
