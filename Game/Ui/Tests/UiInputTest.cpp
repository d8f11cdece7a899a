// Input art: the default pad maps as data, the key caps of bound keys, and the pad button pictures
// of the pad in use (a virtual pad through SDL makes one active).
#include "Base/Os/Input/OsGamepad.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiApi.h"
#include "Testing/SdlInput.h"

#include <SDL.h>

namespace {

class UiInputTest : public UiTesting::UiTest {
protected:
    void TearDown() override {
        FrameSetGamepadMode(false, -1);
        UiTest::TearDown();
    }
    // Binds the action to one physical key only.
    void BindKey(uint32_t key, uint32_t action) {
        uint32_t remap[FRAME_KEYS];
        for (uint32_t k = 0; k < FRAME_KEYS; ++k)
            remap[k] = k < 32 ? k : 1000 + k;  // no key number names an action by accident
        remap[key] = action;
        FrameSetKeyRemapTable(FRAME_KEYS, remap);
    }
};

TEST_F(UiInputTest, TheDefaultMapsHoldTheirTablesAsData) {
    const FrameGamepadButtonEntry* plain = UiInputDefaultButtons(0);
    const FrameGamepadButtonEntry* first = UiInputDefaultButtons(1);
    const FrameGamepadButtonEntry* second = UiInputDefaultButtons(2);
    const auto same = [](const FrameGamepadButtonEntry& e, uint32_t a, uint32_t b, uint32_t c) {
        return e.key == a && e.tapKey == b && e.holdKey == c;
    };
    EXPECT_TRUE(same(plain[7], 0, 306, 147));
    EXPECT_TRUE(same(plain[2], 302, 0, 0));
    EXPECT_TRUE(same(first[13], 0, 159, 0));
    EXPECT_TRUE(same(first[15], 0, 160, 253));
    EXPECT_TRUE(same(second[13], 310, 0, 0));
    EXPECT_TRUE(same(second[5], 0, 0, 0));
    for (const FrameGamepadButtonEntry* map : {plain, first, second}) {
        EXPECT_TRUE(same(map[0], 0, 0, 0)) << "button 0 is empty";
        for (uint32_t b = 17; b < FRAME_GAMEPAD_BUTTONS; ++b)
            EXPECT_TRUE(same(map[b], 0, 0, 0)) << b;
    }
    const uint32_t keys[3] = {0, 307, 308};
    const uint32_t axes[6] = {1, 2, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(keys, keys + 3, UiInputDefaultModifierKeys()));
    EXPECT_TRUE(std::equal(axes, axes + 6, UiInputDefaultAxes()));
}

// Digits on either row share their picture; the twelve function keys follow; other keys have a
// binding but no picture.
TEST_F(UiInputTest, KeyCapsCoverDigitsAndFunctionKeysOnly) {
    constexpr uint32_t ACTION = 200;
    struct Case {
        uint32_t key;
        bool pictured;
        uint32_t image;
    };
    const Case cases[] = {
        {49, true, 0}, {51, true, 2}, {57, true, 8},  {96, true, 0},  {98, true, 2},  {104, true, 8},
        {48, true, 9}, {95, true, 9}, {32, true, 10}, {43, true, 21}, {66, false, 0}, {58, false, 0},
    };
    for (const Case& c : cases) {
        BindKey(c.key, ACTION);
        HFrameImageList list = reinterpret_cast<HFrameImageList>(uintptr_t(1));
        uint32_t index = 99, key = 0;
        uint8_t kind = 99;
        FrameGamepadBinding binding = {1, 1, 1, 1};
        EXPECT_EQ(c.pictured, UiInputGetActionButtonArt(ACTION, &list, &index, &key, &binding, &kind))
            << c.key;
        EXPECT_EQ(c.key, key);
        EXPECT_EQ(c.pictured ? UI_INPUT_KIND_KEYBOARD : UI_INPUT_KIND_NONE, kind);
        EXPECT_EQ(c.image, index);
        EXPECT_EQ(c.pictured, list != nullptr);
        EXPECT_EQ(0u, binding.key + binding.modifier + binding.button + binding.slot) << "cleared";
    }
    // An action bound to nothing.
    BindKey(60, ACTION + 1);
    HFrameImageList list = nullptr;
    uint32_t index = 0;
    uint8_t kind = 0;
    EXPECT_FALSE(UiInputGetActionButtonArt(ACTION, &list, &index, nullptr, nullptr, &kind));
    EXPECT_EQ(UI_INPUT_KIND_NONE, kind);
}

TEST_F(UiInputTest, WithoutAPadButtonArtUsesTheFirstFamilyAndButtonZeroTheLastImage) {
    ASSERT_EQ(0u, UiGetPadFamily());
    HFrameImageList list = nullptr;
    uint32_t index = 0;
    UiInputGetButtonArt(0, &list, &index);
    EXPECT_EQ(31u, index);
    ASSERT_NE(nullptr, list);
    HFrameImageList again = nullptr;
    UiInputGetButtonArt(1, &again, &index);
    EXPECT_EQ(0u, index);
    EXPECT_EQ(list, again);
    EXPECT_ASSERT(UiInputGetButtonArt(FRAME_GAMEPAD_BUTTONS, &list, &index),
                  "buttonId >= GAMEPAD_BUTTON_NONE && buttonId < GAMEPAD_BUTTON_COUNT");
    UiInputReleaseArt();
    UiInputGetButtonArt(5, &again, &index);
    EXPECT_NE(nullptr, again) << "made again after the release";
}

// With a pad in use the search runs modifier, then button, then slot: modifier 0 wins over 1,
// the lower button over the higher, and the picture is button - 1.
TEST_F(UiInputTest, WithAPadInUseTheFirstBindingInModifierButtonSlotOrderIsPictured) {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(2u, OsInputGamepadSupport(0)) << SDL_GetError();
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    {
        Testing::VirtualPad pad;
        ASSERT_TRUE(pad.Ok()) << SDL_GetError();
        FrameSetGamepadMode(true, 0);
        ASSERT_EQ(1u, UiGetPadFamily());
        UiInputInstallDefaultMaps();
        struct Case {
            uint32_t action;
            FrameGamepadBinding binding;
        };
        const Case cases[] = {
            {302, {302, 0, 2, 0}},   // the close action: pad button 2
            {183, {183, 0, 11, 0}},  // bound under every modifier
            {160, {160, 0, 15, 2}},  // a hold under modifier 0, a tap under modifier 1
            {147, {147, 0, 7, 2}},   // two buttons hold it
            {159, {159, 1, 13, 1}},  // modifier 1 only
        };
        for (const Case& c : cases) {
            HFrameImageList list = nullptr;
            uint32_t index = 0;
            uint8_t kind = 0;
            FrameGamepadBinding binding = {};
            ASSERT_TRUE(UiInputGetActionButtonArt(c.action, &list, &index, nullptr, &binding, &kind))
                << c.action;
            EXPECT_EQ(UI_INPUT_KIND_GAMEPAD, kind);
            EXPECT_EQ(c.binding.modifier, binding.modifier) << c.action;
            EXPECT_EQ(c.binding.button, binding.button) << c.action;
            EXPECT_EQ(c.binding.slot, binding.slot) << c.action;
            EXPECT_EQ(c.binding.button - 1, index) << c.action;
            EXPECT_NE(nullptr, list);
        }
        FrameSetGamepadMode(false, -1);
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
