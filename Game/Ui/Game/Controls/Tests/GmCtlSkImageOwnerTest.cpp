// The skill image's requirement warning against its owner's world: the character client names the
// controlled character, the agent view's selection the target, the item client the weapon in the
// owner's hand. A combo requirement is checked only for the controlled character's skills and
// only against a foe; a weapon requirement against the held weapon's type.
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Game/Ui/Game/Controls/Tests/GmSkOwnerFixture.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Testing/AvProbe.h"

namespace {

using GmSkOwnerTesting::EQUIP_BAG;
using GmSkOwnerTesting::ME;
constexpr AgentId FOE = 41, STRANGER = 42;
constexpr uint32_t SKILL = 21;

uint32_t s_allegiance = 0, s_combo = 0, s_status = 0;

class GmCtlSkImageOwnerTest : public GmSkOwnerTesting::GmSkOwnerTest {
protected:
    void SetUp() override {
        GmSkOwnerTest::SetUp();
        if (HasFatalFailure())
            return;
        m_row = *ConstSkillGet(SKILL);
        m_row.type = 4;
        m_row.selector[0] = 0;
        m_row.flagWords[0] = m_row.flagWords[3] = 0;
        ConstSkillSetRowForTest(SKILL, &m_row);
        ASSERT_TRUE(m_char->Add(FOE, CHAR_CLASS_MONSTER_BASE | 1, 1100, 1000, 0x1234));
        ASSERT_TRUE(m_char->Add(STRANGER, CHAR_CLASS_MONSTER_BASE | 1, 1200, 1000));
        AvManagerAdd(new Testing::CProbeView(FOE, AV_VIEW_CHAR));
        // The target's allegiance, combo state and status as the test sets them; the owner's
        // inventory as the item helpers find it.
        static const GmCtlSkImageHooks kHooks = {[](AgentId) { return s_allegiance; },
                                                 [](AgentId) { return s_combo; },
                                                 [](AgentId) { return s_status; }, GmItemGetAgentGold};
        GmCtlSkImageSetHooks(&kHooks);
    }
    void TearDown() override {
        GmCtlSkImageSetHooks(nullptr);
        GmSkOwnerTest::TearDown();
        ConstSkillSetRowForTest(SKILL, nullptr);
    }
    // Whether a warning image of the owner's skill shows a failed requirement; -1 when it shows
    // no requirement at all (neither a provided link nor a failed one).
    int32_t Failed(AgentId owner) {
        const HFrame image =
            Control(GmCtlSkImageProc, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, {0, 0, 64, 64});
        SendValue(image, GM_CTL_SK_IMAGE_MSG_OWNER, owner);
        SendValue(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, SKILL);
        int32_t failed = -1;
        if (const HFrame stipulations = FrameGetChild(image, GM_SK_CHILD_STIPULATIONS)) {
            uint32_t value = 7;
            Send(stipulations, 86, nullptr, &value);
            failed = int32_t(value);
        }
        FrameDestroy(image);
        return failed;
    }
    void Hold(uint32_t itemId, uint32_t itemType) {
        MakeItem(itemId, 0, 1, GmItemTesting::ICON_FILE, itemType);
        ASSERT_TRUE(m_items->Deliver({318, GmItemTesting::INV, itemId, EQUIP_BAG, 0}));
    }

    ConstSkill m_row{};
};

TEST_F(GmCtlSkImageOwnerTest, AComboRequirementIsMetOnlyByAFoeInTheRightState) {
    struct Case {
        const char* name;
        uint32_t bits;  // the skill's combo requirement
        AgentId owner;
        AgentId target;
        uint32_t allegiance, combo, status;
        int32_t failed;
    };
    const Case cases[] = {
        {"MetByAFoeInTheState", 0x2, ME, FOE, 3, 1, 0, 0},
        {"MetByAFoeOfTheOtherSide", 0x2, ME, FOE, 2, 1, 0, 0},
        {"AnotherState", 0x2, ME, FOE, 3, 2, 0, 1},
        {"AFriendNeverMeetsIt", 0x2, ME, FOE, 1, 1, 0, 1},
        {"NoTarget", 0x2, ME, 0, 3, 1, 0, 1},
        {"AnotherOwnersSkillIsNotChecked", 0x2, STRANGER, FOE, 1, 0, 0, 0},
        {"AStatusRequirementMet", 0x8, ME, FOE, 2, 0, 0x80, 0},
        {"AStatusRequirementMissed", 0x10, ME, FOE, 2, 0, 0x80, 1},
        {"BothOfTwoRequirements", 0x9, ME, FOE, 2, 3, 0x80, 0},
        {"OneOfTwoRequirements", 0x9, ME, FOE, 2, 0, 0x80, 1},
    };
    for (const Case& c : cases) {
        m_row.flagWords[0] = c.bits;
        s_allegiance = c.allegiance, s_combo = c.combo, s_status = c.status;
        AvSelectSetTargets(c.target, 0);
        EXPECT_EQ(c.failed, Failed(c.owner)) << c.name;
    }
}

TEST_F(GmCtlSkImageOwnerTest, AWeaponRequirementIsMetByTheHeldWeaponsType) {
    m_row.type = 12;            // provides no combo link
    m_row.flagWords[3] = 0x02;  // the weapon of item type 5
    EXPECT_EQ(1, Failed(ME)) << "nothing held";
    // A met requirement shows nothing.
    Hold(GmItemTesting::ITEM_B, 5);
    EXPECT_EQ(-1, Failed(ME));
    m_row.flagWords[3] = 0x01;  // the weapon of item type 2
    EXPECT_EQ(1, Failed(ME));
    m_row.flagWords[3] = 0x03;  // either
    EXPECT_EQ(-1, Failed(ME));
    // A mask no row names shows no requirement and never fails.
    m_row.flagWords[3] = 0x04;
    EXPECT_EQ(-1, Failed(ME));
    // Without a style warning the image shows only what the skill provides.
    m_row.flagWords[3] = 0x01;
    m_row.selector[0] = 1;
    EXPECT_EQ(1, Failed(ME));
    const HFrame plain = Control(GmCtlSkImageProc, 0, {0, 0, 64, 64});
    SendValue(plain, GM_CTL_SK_IMAGE_MSG_OWNER, ME);
    SendValue(plain, GM_CTL_SK_IMAGE_MSG_SET_SKILL, SKILL);
    uint32_t failed = 7;
    Send(FrameGetChild(plain, GM_SK_CHILD_STIPULATIONS), 86, nullptr, &failed);
    EXPECT_EQ(0u, failed);
}

}  // namespace
