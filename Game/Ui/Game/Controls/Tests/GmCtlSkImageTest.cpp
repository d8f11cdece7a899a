// The skill image as a frame: overlays made and removed by their messages, the state overlays'
// priority and the highlight, the icon reference following the skill, the download placeholder,
// the recharge clock ending itself and the capture effect's life.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Drives a live skill image frame by messages and reads the result back from its child frames:
// whether a child exists, whether it is shown, its opacity, its drawn texels and the icon cache's
// reference counts. The fixture swaps in two plain skill rows, and a test that needs a link, a
// requirement or its own icon edits its row before setting the skill. Time moves either through
// Tick, which steps the whole interface, or through update messages sent straight to one child,
// which give that child exact seconds. The icon cache and the archive outlive a single image, so
// references and file ids must not collide between tests.
constexpr uint32_t kSkillA = 21;
constexpr uint32_t kSkillB = 22;

// Owns the substitute skill rows. Tests edit m_rows after SetUp without registering the rows again
// and count on the change being seen, so the array has to stay alive while the rows are installed.
class GmCtlSkImageTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Each row starts as a copy of the real one, so untouched fields stay plausible. Clearing
        // the two flag words and the selector leaves no requirement and no combo link, hence no
        // stipulations child unless a test asks for one.
        for (uint32_t i = 0; i < 2; ++i) {
            m_rows[i] = *ConstSkillGet(kSkillA + i);
            m_rows[i].type = 4;
            m_rows[i].flagWords[0] = 0;
            m_rows[i].flagWords[3] = 0;
            m_rows[i].selector[0] = 0;
            // Gives 900001 for skill 21 and 900002 for skill 22: two different ids, so the cache's
            // counts for the two icons can be told apart.
            m_rows[i].fileId = 900001 + i;  // no such file: the icons are still to come
            m_rows[i].images[0] = m_rows[i].images[1] = 0;
            ConstSkillSetRowForTest(kSkillA + i, &m_rows[i]);
        }
    }
    // The base teardown runs first, while the substitute rows are still installed. The null rows
    // then drop them before m_rows is destroyed with the fixture.
    void TearDown() override {
        UiTest::TearDown();
        for (uint32_t i = 0; i < 2; ++i)
            ConstSkillSetRowForTest(kSkillA + i, nullptr);
    }
    HFrame Image(uint32_t styles = 0) { return Control(GmCtlSkImageProc, styles, {0, 0, 64, 64}); }
    HFrame Child(HFrame image, uint32_t code) { return FrameGetChild(image, code); }
    // False both for a child that does not exist and for one that is hidden. Where the difference
    // matters, a test checks Child as well.
    bool Shown(HFrame image, uint32_t code) {
        const HFrame child = Child(image, code);
        return child && FrameIsShown(child);
    }
    ConstSkill m_rows[2]{};
};

TEST_F(GmCtlSkImageTest, OverlaysComeAndGoWithTheirMessages) {
    const HFrame image = Image();
    // The pair is the current amount and the amount needed, so this is 1 of 4, an unfinished
    // charge that shows the overlay.
    const uint32_t quarter[2] = {1, 4};
    Send(image, GM_CTL_SK_IMAGE_MSG_ADRENALINE, const_cast<uint32_t*>(quarter));
    EXPECT_TRUE(Shown(image, GM_SK_CHILD_ADRENALINE));
    // Two ways to remove the overlay: null data on the first pass, a full charge of 3 of 3 on the
    // second. The non-null list entry merely selects the second way; its own values are not sent.
    for (const uint32_t* full : {static_cast<const uint32_t*>(nullptr), quarter + 0}) {
        const uint32_t values[2] = {3, 3};
        Send(image, GM_CTL_SK_IMAGE_MSG_ADRENALINE, const_cast<uint32_t*>(full ? values : nullptr));
        EXPECT_FALSE(Child(image, GM_SK_CHILD_ADRENALINE));
        // Puts the overlay back so that the next pass has something to remove. After the last pass
        // it stays on the image.
        Send(image, GM_CTL_SK_IMAGE_MSG_ADRENALINE, const_cast<uint32_t*>(quarter));
    }
    struct Toggle {
        uint32_t message;
        uint32_t child;
    };
    // Pairs of a switch message and the code of the child it makes, written as plain numbers, so
    // the test also pins the values behind the names.
    const Toggle toggles[] = {{91, 0}, {95, 5}, {97, 8}, {99, 10}, {101, 14}};
    for (const Toggle& t : toggles) {
        SendValue(image, t.message, 1);
        const HFrame child = Child(image, t.child);
        ASSERT_TRUE(child) << t.message;
        // An overlay lies over the image, so it must claim no mouse input of its own.
        EXPECT_EQ(FrameGetMouseFlags(child), 0u);
        SendValue(image, t.message, 1);
        // Comparing the handles shows that a repeated set does not destroy and rebuild the child,
        // which would restart whatever state it had.
        EXPECT_EQ(Child(image, t.child), child) << "a second set keeps the child";
        SendValue(image, t.message, 0);
        EXPECT_FALSE(Child(image, t.child)) << t.message;
    }
    SendValue(image, GM_CTL_SK_IMAGE_MSG_KEY, 130);
    EXPECT_TRUE(Child(image, GM_SK_CHILD_KEY));
    SendValue(image, GM_CTL_SK_IMAGE_MSG_KEY, 0);
    EXPECT_FALSE(Child(image, GM_SK_CHILD_KEY));
    const char* keyText = "(actionId >= CONST_KEY_FIRST && actionId < CONST_KEY_TERM) || actionId == 0";
    // Both values lie just outside the accepted range: 130 passed above, so 127 can fail only by
    // being below the first key, and 298 only by reaching the end bound. Zero is the separate
    // value that clears the label.
    EXPECT_ASSERT(SendValue(image, GM_CTL_SK_IMAGE_MSG_KEY, 127), keyText);
    EXPECT_ASSERT(SendValue(image, GM_CTL_SK_IMAGE_MSG_KEY, 298), keyText);
    EXPECT_ASSERT(Send(image, GM_CTL_SK_IMAGE_MSG_ADRENALINE_TIMER),
                  "data (a skill image's adrenaline timer is set, never cleared)");
    EXPECT_ASSERT(Send(image, GM_CTL_SK_IMAGE_MSG_GET_MODEL), "iconModel");
    // SKILL_COUNT is the first id past the table, so this checks the exact edge of the range.
    EXPECT_ASSERT(SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, SKILL_COUNT), "skillId < SKILLS");
    const float bar[2] = {2.0f, 4.0f};
    Send(image, GM_CTL_SK_IMAGE_MSG_BAR, const_cast<float*>(bar));
    EXPECT_TRUE(Child(image, GM_SK_CHILD_BAR));
    Send(image, GM_CTL_SK_IMAGE_MSG_BAR, nullptr);
    EXPECT_FALSE(Child(image, GM_SK_CHILD_BAR));
}

// The rules checked here: the veil hides the rest, the clock hides the glow, the glow hides the
// adrenaline, and the adrenaline may show together with the clock. The highlight yields by being
// removed, while the others are kept and hidden so that they can return without a new message.
TEST_F(GmCtlSkImageTest, TheVeilHidesTheOtherStatesAndTheHighlightShowsOnlyAlone) {
    const HFrame image = Image();
    SendValue(image, GM_CTL_SK_IMAGE_MSG_HIGHLIGHT, 1);
    EXPECT_TRUE(Child(image, GM_SK_CHILD_HIGHLIGHT));
    const uint32_t adrenaline[2] = {1, 4};
    const float recharge[2] = {5.0f, 10.0f};
    Send(image, GM_CTL_SK_IMAGE_MSG_ADRENALINE, const_cast<uint32_t*>(adrenaline));
    EXPECT_FALSE(Child(image, GM_SK_CHILD_HIGHLIGHT));
    SendValue(image, GM_CTL_SK_IMAGE_MSG_GLOW, 1);
    EXPECT_TRUE(Shown(image, GM_SK_CHILD_GLOW));
    EXPECT_FALSE(Shown(image, GM_SK_CHILD_ADRENALINE));
    Send(image, GM_CTL_SK_IMAGE_MSG_RECHARGE, const_cast<float*>(recharge));
    EXPECT_TRUE(Shown(image, GM_SK_CHILD_RECHARGE));
    EXPECT_FALSE(Shown(image, GM_SK_CHILD_GLOW));
    // The clock hides the glow, and it was the glow that kept the adrenaline hidden, so the
    // adrenaline reappears although no message about it was sent.
    EXPECT_TRUE(Shown(image, GM_SK_CHILD_ADRENALINE));  // with the clock, not with the glow
    SendValue(image, GM_CTL_SK_IMAGE_MSG_VEIL, 1);
    for (const uint32_t code : {GM_SK_CHILD_RECHARGE, GM_SK_CHILD_GLOW, GM_SK_CHILD_ADRENALINE}) {
        EXPECT_TRUE(Child(image, code)) << code;  // kept, only hidden
        EXPECT_FALSE(Shown(image, code)) << code;
    }
    EXPECT_TRUE(Shown(image, GM_SK_CHILD_VEIL));
    SendValue(image, GM_CTL_SK_IMAGE_MSG_VEIL, 0);
    EXPECT_TRUE(Shown(image, GM_SK_CHILD_RECHARGE));
    EXPECT_TRUE(Shown(image, GM_SK_CHILD_ADRENALINE));
    EXPECT_FALSE(Shown(image, GM_SK_CHILD_GLOW));
    // With the veil already gone, the remaining three states are cleared one by one. The highlight
    // then returns without being asked for again, so the image must remember the request made at
    // the start.
    Send(image, GM_CTL_SK_IMAGE_MSG_RECHARGE, nullptr);
    SendValue(image, GM_CTL_SK_IMAGE_MSG_GLOW, 0);
    Send(image, GM_CTL_SK_IMAGE_MSG_ADRENALINE, nullptr);
    EXPECT_TRUE(Child(image, GM_SK_CHILD_HIGHLIGHT));
}

TEST_F(GmCtlSkImageTest, TheIconReferenceFollowsTheSkillAndAMissingIconShowsThePlaceholder) {
    const HFrame image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME);
    GmCtlTextureCache* cache = Controls::SkillImage::IconTextureCache();
    ASSERT_TRUE(cache);
    const uint32_t iconA = UiSkillGetIconFileId(kSkillA, true);
    const uint32_t iconB = UiSkillGetIconFileId(kSkillB, true);
    SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, kSkillA);
    EXPECT_EQ(cache->ReferenceCount(iconA), 1u);
    // Setting the same skill again must not take a second reference, or the later switch to
    // another skill would leave one behind.
    SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, kSkillA);
    EXPECT_EQ(cache->ReferenceCount(iconA), 1u);
    // The missing icon is noticed on a frame step, not while the message is handled, so the
    // placeholder needs this tick.
    Tick();
    EXPECT_TRUE(Child(image, GM_SK_CHILD_DOWNLOAD));
    GmCtlSkImageModel model{};
    Send(image, GM_CTL_SK_IMAGE_MSG_GET_MODEL, nullptr, &model);
    ASSERT_TRUE(model.model);
    EXPECT_EQ(model.x1, 1.0f);
    // The model handed out carries a reference that belongs to the caller, and it has to be closed
    // here.
    HandleClose(reinterpret_cast<HandleRec*>(model.model));
    SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, kSkillB);
    EXPECT_EQ(cache->ReferenceCount(iconA), 0u);
    EXPECT_EQ(cache->ReferenceCount(iconB), 1u);
    // Checked before any tick: changing the skill removes the old placeholder at once, and the new
    // icon has not yet had a step in which to ask for its own.
    EXPECT_FALSE(Child(image, GM_SK_CHILD_DOWNLOAD));
    SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, 0);
    EXPECT_EQ(cache->ReferenceCount(iconB), 0u);
    Tick();
    EXPECT_FALSE(Child(image, GM_SK_CHILD_DOWNLOAD));  // the empty icon is always there
    // Takes a reference again so that destroying the frame is tested as a way of releasing it,
    // apart from setting skill 0.
    SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, kSkillB);
    FrameDestroy(image);
    EXPECT_EQ(cache->ReferenceCount(iconB), 0u);
}

// The key label pictures the key its action is bound to: both rows' digit keys share their
// picture, a key without a picture shows nothing.
TEST_F(GmCtlSkImageTest, TheKeyLabelPicturesTheBoundKey) {
    constexpr uint32_t ACTION = 166;
    // Builds a fresh table on each call, which drops the previous binding. Entries below 32 map to
    // themselves and the rest to 1032 and up, so none but the chosen key yields 166; binding 51,
    // for example, leaves 98 at 1098.
    const auto bind = [](uint32_t key) {
        uint32_t remap[FRAME_KEYS];
        for (uint32_t k = 0; k < FRAME_KEYS; ++k)
            remap[k] = k < 32 ? k : 1000 + k;  // no other key names an action
        remap[key] = ACTION;
        FrameSetKeyRemapTable(FRAME_KEYS, remap);
    };
    const HFrame image = Image();
    SendValue(image, GM_CTL_SK_IMAGE_MSG_KEY, ACTION);
    const HFrame label = Child(image, GM_SK_CHILD_KEY);
    ASSERT_TRUE(label);
    const auto drawn = [&](uint32_t key) {
        bind(key);
        // Forces the label to rebuild its content, so that the layer read after the tick reflects
        // the new binding and not the picture drawn for the last one.
        FrameInvalidateContent(label);
        Tick();
        return Layer(label, 0);
    };
    const std::vector<UiTesting::Drawn> three = drawn(51);
    ASSERT_EQ(1u, three.size());
    EXPECT_EQ(1.0f, FrameGetOpacity(label));
    const std::vector<UiTesting::Drawn> padThree = drawn(98);
    ASSERT_EQ(1u, padThree.size());
    EXPECT_EQ(three[0].texel, padThree[0].texel);
    const std::vector<UiTesting::Drawn> five = drawn(53);
    ASSERT_EQ(1u, five.size());
    EXPECT_NE(three[0].texel, five[0].texel);
    EXPECT_TRUE(drawn(66).empty()) << "a letter key has no picture";
    FrameDestroy(image);
}

// The placeholder asks after the icon's file each second and, once it is there, fades out over
// 1.5 s and goes.
TEST_F(GmCtlSkImageTest, TheDownloadPlaceholderFadesOnceTheIconArrives) {
    m_rows[0].fileId = 900101;  // this test's own: the suite's archive is shared
    const uint32_t icon = UiSkillGetIconFileId(kSkillA, true);
    // Guards the test's premise: if the shared archive already held this file, no placeholder
    // would appear and the fade could not be seen.
    ASSERT_FALSE(ArchiveFileExists(nullptr, icon, 0));
    const HFrame image = Image();
    SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, kSkillA);
    Tick();
    const HFrame placeholder = Child(image, GM_SK_CHILD_DOWNLOAD);
    ASSERT_TRUE(placeholder);
    // Three seconds cover several of the once-a-second checks, and with the file still absent none
    // of them may start the fade.
    for (int i = 0; i < 3; ++i)
        Tick(1.0f);
    EXPECT_EQ(1.0f, FrameGetOpacity(placeholder));
    s_archive->Put(icon, UiArt::IconFile(icon, 64));
    uint32_t steps = 0;
    // Steps in quarters of a second until the opacity first drops. The bound of 8 steps ends the
    // loop if the fade never starts; the check after it demands at most 4 steps, which is one
    // second.
    while (FrameGetOpacity(placeholder) == 1.0f && steps < 8) {
        Tick(0.25f);
        ++steps;
    }
    EXPECT_LE(steps, 4u) << "asked again within the second";
    Tick(0.75f);  // well inside the fade's 1.5 s
    ASSERT_EQ(placeholder, Child(image, GM_SK_CHILD_DOWNLOAD));
    EXPECT_LT(0.3f, FrameGetOpacity(placeholder));
    EXPECT_GT(0.9f, FrameGetOpacity(placeholder));
    // At least 1.75 s have now passed since the fade began, beyond its 1.5 s.
    Tick(1.0f);
    Tick();  // the faded frame goes at the next step
    EXPECT_FALSE(Child(image, GM_SK_CHILD_DOWNLOAD));
    FrameDestroy(image);
}

// The draining bar flashes when it fills up again (a renewed duration), not when it drops.
TEST_F(GmCtlSkImageTest, TheBarFlashesOnlyWhenItRises) {
    const HFrame image = Image();
    SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, kSkillA);
    const auto times = [&](float remaining, float total) {
        const float t[2] = {remaining, total};
        Send(image, GM_CTL_SK_IMAGE_MSG_BAR, const_cast<float*>(t));
        Tick();
    };
    // Infinity for both times means a full bar without an end. Dividing the two would give NaN, so
    // the control has to treat this pair as full and not compute a ratio.
    constexpr float ENDLESS = std::numeric_limits<float>::infinity();
    times(ENDLESS, ENDLESS);
    const HFrame progress = FrameGetChild(Child(image, GM_SK_CHILD_BAR), 0);
    ASSERT_TRUE(progress);
    // Reads the colour of the first model on the progress frame's layer 1, or 0 when the layer is
    // empty, so that no element is read from an empty array.
    const auto foreground = [&] {
        TArray<HGrModel> models;
        FrameContentCollect(progress, 1, &models);
        return models.Count() ? Testing::GrSubmodelColorForTest(models[0], 0) : GrColor(0);
    };
    // Gives the progress frame 60 steps of 0.05 s, 3 s in all, so that a running flash dies away
    // before the plain colour is compared.
    const auto settle = [&] {
        for (int i = 0; i < 60; ++i) {
            float update[2] = {0.05f, 0.05f};
            Send(progress, FRAME_MSG_UPDATE, update);
        }
    };
    const GrColor plain = UiCtlProgressThinColor(GmCtlSkImageBarColor(0, kSkillA), 0.0f, 1.0f);
    EXPECT_NE(plain, foreground()) << "risen from empty";
    settle();  // an endless bar does not drain
    EXPECT_EQ(plain, foreground());
    // Falls from full to 2 of 4. The following rise back to full then starts from a known lower
    // level, which is what must set off the flash.
    times(2.0f, 4.0f);
    EXPECT_EQ(plain, foreground()) << "dropped to half";
    times(ENDLESS, ENDLESS);
    EXPECT_NE(plain, foreground()) << "full again";
    FrameDestroy(image);
}

TEST_F(GmCtlSkImageTest, WithoutTheWarningStyleOnlyTheProvidedLinkShows) {
    // The row provides a link and also has a combo and a weapon requirement, so the stipulations
    // child exists under both styles and there is something that could fail.
    m_rows[0].selector[0] = 2;
    m_rows[0].flagWords[0] = 0x4;
    m_rows[0].flagWords[3] = 0x02;
    for (const uint32_t styles : {0u, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS}) {
        const HFrame image = Image(styles);
        SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, kSkillA);
        const HFrame stipulations = Child(image, GM_SK_CHILD_STIPULATIONS);
        ASSERT_TRUE(stipulations);
        // The 7 is a value the reply cannot be mistaken for, so reading 0 proves that the message
        // was answered.
        uint32_t failed = 7;
        Send(stipulations, 86, nullptr, &failed);
        EXPECT_EQ(failed, 0u) << styles;  // no owner: nothing is checked
        SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, 0);
        EXPECT_FALSE(Child(image, GM_SK_CHILD_STIPULATIONS));
        FrameDestroy(image);
    }
}

TEST_F(GmCtlSkImageTest, ANewStipulationsEffectReportsFailedUntilItIsTold) {
    const HFrame effect = Control(GmCtlSkImageEffectStipulationsProc, 128, {0, 0, 64, 64});
    uint32_t failed = 0;
    Send(effect, 86, nullptr, &failed);
    EXPECT_EQ(failed, 1u);
    SkillImageStipulationsMsg msg{3, 6, 9, 0};
    uint32_t changed = 0;
    // The reply tells whether the message altered anything: the first send differs from the fresh
    // state and gives 1, the same values again give 0.
    Send(effect, 87, &msg, &changed);
    EXPECT_EQ(changed, 1u);
    Send(effect, 87, &msg, &changed);
    EXPECT_EQ(changed, 0u);
    Send(effect, 86, nullptr, &failed);
    EXPECT_EQ(failed, 0u);
    // The query has nowhere to put its answer without a reply pointer, so that is an assertion and
    // not a silent return.
    EXPECT_ASSERT(Send(effect, 86), "requirementsFailed");
    msg.requiredWeaponType = 10;
    EXPECT_ASSERT(Send(effect, 87, &msg), "requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
}

TEST_F(GmCtlSkImageTest, TheRechargeClockEndsItselfAndTheCaptureEffectLastsThreeSeconds) {
    const HFrame image = Image();
    const float recharge[2] = {1.0f, 4.0f};
    Send(image, GM_CTL_SK_IMAGE_MSG_RECHARGE, const_cast<float*>(recharge));
    const HFrame clock = Child(image, GM_SK_CHILD_RECHARGE);
    ASSERT_TRUE(clock);
    // The clock starts with 1 s left of 4, so two updates of 0.5 s bring it exactly to zero. It
    // must survive the first and remove itself on the second.
    FrameUpdateMsg update{0.5f, 0.5f};
    Send(clock, FRAME_MSG_UPDATE, &update);
    EXPECT_TRUE(Child(image, GM_SK_CHILD_RECHARGE));
    Send(clock, FRAME_MSG_UPDATE, &update);
    EXPECT_FALSE(Child(image, GM_SK_CHILD_RECHARGE));

    Send(image, GM_CTL_SK_IMAGE_MSG_CAPTURE);
    const HFrame capture = Child(image, GM_SK_CHILD_CAPTURE);
    ASSERT_TRUE(capture);
    float seconds = 1.5f;
    // Two steps of 1.5 s reach exactly 3 s, at which the effect is still alive; the extra 0.01 s
    // then carries it past the limit and ends it.
    Send(capture, FRAME_MSG_PREPARE, &seconds);
    Send(capture, FRAME_MSG_PREPARE, &seconds);
    EXPECT_TRUE(FrameIsValid(capture) && !FrameIsDestroying(capture));
    seconds = 0.01f;
    Send(capture, FRAME_MSG_PREPARE, &seconds);
    EXPECT_FALSE(Child(image, GM_SK_CHILD_CAPTURE));
}

// The game interface's calls on the icon cache, as the interface's state driver makes them: a
// reference while the game view lives, the icons a map's manifest names preloaded, the cache
// trimmed to 100 when the game link closes, the oldest preloads first.
TEST_F(GmCtlSkImageTest, TheGameInterfaceHoldsTheCachePreloadsAndTrimsIt) {
    GmSkillIconsAcquire();
    GmCtlTextureCache* cache = Controls::SkillImage::IconTextureCache();
    ASSERT_TRUE(cache);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 130; ++i)
        ids.push_back(700000 + i);
    GmSkillIconsPreload(uint32_t(ids.size()), ids.data());
    // Exactly 130 entries also means that the cache was empty beforehand, so icons left behind by
    // an earlier user would show up here.
    EXPECT_EQ(cache->Count(), 130u);
    EXPECT_EQ(cache->FileIdAt(0), 700000u);
    const HFrame image = Image();
    SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, kSkillA);
    const uint32_t held = cache->Count();  // the preloads and the icons controls hold
    GmSkillIconsFlush();
    EXPECT_EQ(cache->Count(), 100u);
    // Trimming removes held minus 100 entries from the front. If held were 132, the ids 700000 to
    // 700031 would go and 700032 would come first. The image's icon is in use and must survive, as
    // the next check shows.
    EXPECT_EQ(cache->FileIdAt(0), 700000u + (held - 100));  // the oldest preloads went first
    EXPECT_EQ(cache->ReferenceCount(UiSkillGetIconFileId(kSkillA, true)), 1u);
    FrameDestroy(image);
    GmSkillIconsRelease();
    EXPECT_TRUE(Controls::SkillImage::IconTextureCache());  // the class still holds its own
}

}  // namespace
