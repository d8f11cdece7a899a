// Start-up of the image library, counted from this executable, which links the library the way
// the game does.
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/ImgLibInt.h"
#include "Testing/Testing.h"

TEST(ImgLib, StartupBuildsEveryLookupWhole) {
    ImgLibStartup();
    EXPECT_EQ(ImgBltRegistryCount(), 171u);
    EXPECT_EQ(ImgAdjRegistryCount(), 17u);
    EXPECT_EQ(ImgFlipRegistryCount(), 24u);
    EXPECT_EQ(ImgMipRegistryCount(), 21u);
    EXPECT_EQ(ImgUnpackRegistryCount(), 4u);
}

// (horizontal + vertical) XOR (class << 2) XOR the high bit position of classes from 8 up.
TEST(ImgLib, FlipKeyHash) {
    struct Case {
        uint32_t flipClass, h, v, hash;
    };
    const Case cases[] = {
        {0, 1, 0, 1},
        {3, 1, 1, 14},
        {8, 0, 1, 0x20 ^ 1 ^ 3},
        {16, 1, 0, 0x40 ^ 1 ^ 4},
        {32, 1, 1, 0x80 ^ 2 ^ 5},
        {24, 1, 1, 0x60 ^ 2 ^ 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImgFlipHash(c.flipClass, c.h, c.v), c.hash) << c.flipClass << " " << c.h << c.v;
}
