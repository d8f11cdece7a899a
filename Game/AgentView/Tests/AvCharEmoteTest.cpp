// Emotes, dances and cinematic sequences on written model files: what a character plays, the
// partner that dances beside it and the effects linked to it, by the character record's
// profession and appearance; and the shadow of a character that dies and is raised.
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Game/Char/CharCli.h"

#include <algorithm>
#include <map>

namespace {

using namespace IAgentView;
using AvTest::CTestChar;
using AvTest::SeqDesc;

constexpr uint32_t EMO_DANCE = 0x43394F1D;
constexpr uint32_t EMO_PLAIN_DANCE = 0x31939CBB;
constexpr uint32_t EMO_WAVE = 0x12345678;
constexpr uint32_t EMO_SCRIPTED = 0x0BADCAFE;

uint32_t EmoSeq(int32_t animation) {
    return AvCharSequenceId(uint32_t(AvCharAnimRow(animation).baseA), 'u');
}

class AvCharEmote : public AvTest::AvCharPlayWorld {
protected:
    // A monster class of the given record and a character of it whose model holds the dances, a
    // wave, two variants of a scripted sequence, the idles and every profession emote.
    CTestChar* Dancer(AgentId id, uint32_t primary, uint32_t appearance = 0, uint32_t recordFlags = 0) {
        EXPECT_TRUE(
            CharCliRecvMonsterClass(id, CharInfo{0, 0, 0, appearance, recordFlags, primary, 0, 0}, nullptr));
        std::vector<SeqDesc> seqs = {{EMO_DANCE},          {EMO_PLAIN_DANCE},    {EMO_WAVE},
                                     {EMO_SCRIPTED, 1.0f}, {EMO_SCRIPTED, 2.0f}, {EmoSeq(1)},
                                     {EmoSeq(2)}};
        for (uint32_t seq : {0x3730E013u, 0x3730E023u, 0x4EF90442u, 0x51A96BA6u, 0x352AB742u, 0x4FA342D5u,
                             0x51A96BB6u, 0x3730E015u, 0xD18C4B39u, 0xD18C4B3Au, 0xD559E6F2u})
            seqs.push_back({seq});
        // The model finds its sequences by id.
        std::stable_sort(seqs.begin(), seqs.end(),
                         [](const SeqDesc& a, const SeqDesc& b) { return a.id < b.id; });
        if (!m_model)
            m_model = LoadSeqs("dancer.mdl", seqs);
        CTestChar* view = Char(id, CHAR_CLASS_MONSTER_BASE + id);
        view->SetModel(m_model);
        view->m_animData = AvCharAnimGet(view->Model(), false);
        view->SetFlags(AV_FLAG_MODEL_READY, true);
        return view;
    }
    static std::map<uint32_t, int> LinkTypes(CChar* view) {
        std::map<uint32_t, int> out;
        for (LinkObject* o = view->m_linkList.Head(); o; o = view->m_linkList.Next(o))
            if (!o->detaching)
                ++out[o->type];
        return out;
    }
    HModel m_model = nullptr;
};

// The dance by profession: the partner of professions 7 and 8 (flag 0x2), the dance effect of 9
// and 10 (flag 0x4), the plain dance otherwise; another emote with flag 0x1 links its effect. The
// partner leaves with the dance.
TEST_F(AvCharEmote, TheDanceBringsThePartnerOrEffectOfTheProfession) {
    // The profession is the visible one, or the record's when its flags have 0x2030.
    struct Case {
        uint32_t primary;
        bool visible;
        uint32_t recordFlags;
        uint32_t seq;
        uint32_t flags;
        uint32_t dancers;
        std::map<uint32_t, int> links;
        uint32_t played;
    };
    const Case cases[] = {
        {7, true, 0, EMO_DANCE, 0x2, 1, {}, EMO_DANCE},
        {8, false, 0x2000, EMO_DANCE, 0x2, 1, {}, EMO_DANCE},
        {9, false, 0x10, EMO_DANCE, 0x4, 0, {{1, 1}}, EMO_DANCE},
        {10, true, 0, EMO_DANCE, 0x4 | 0x1, 0, {{1, 1}}, EMO_DANCE},
        {7, true, 0, EMO_DANCE, 0x4, 0, {}, EMO_PLAIN_DANCE},
        {7, false, 0x1, EMO_DANCE, 0x2, 0, {}, EMO_PLAIN_DANCE},
        {1, false, 0x20, EMO_DANCE, 0x2 | 0x1, 0, {}, EMO_PLAIN_DANCE},
        {3, false, 0, EMO_WAVE, 0x1, 0, {{5, 1}}, EMO_WAVE},
        {3, false, 0, EMO_WAVE, 0x0, 0, {}, EMO_WAVE},
    };
    AgentId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        if (c.visible)
            AvCharDataSetProfessions(id, c.primary, 0);
        CTestChar* view = Dancer(id, c.primary, 0, c.recordFlags);
        view->QueueEmote(c.seq, c.flags, 1);
        view->Update(0);
        EXPECT_EQ(view->m_animation, 12);
        EXPECT_EQ(view->m_seqId, c.played);
        EXPECT_EQ(AvCharDancerCount(), c.dancers);
        EXPECT_EQ(LinkTypes(view), c.links);
        uint32_t live = 0, retired = 0, free = 0;
        AvGhostCounts(&live, &retired, &free);
        EXPECT_EQ(live, c.dancers);

        // A dance again with 0x8 keeps the partner: no second one.
        view->QueueEmote(EMO_PLAIN_DANCE, c.flags | 0x8, 1);
        view->Update(0);
        EXPECT_EQ(AvCharDancerCount(), c.dancers);

        // The emote ends when the character goes back to its idle: the extras go with it.
        view->PlayAnimationLookup(2);
        view->Update(0.01f);
        EXPECT_EQ(AvCharDancerCount(), 0u);
        EXPECT_EQ(LinkTypes(view), (std::map<uint32_t, int>{}));
        EXPECT_FALSE(view->m_charFlags & (CHAR_FLAG_DANCER | CHAR_FLAG_EMOTE_ONESHOT));
        AvTriggerTick(0.01f);
        AvGhostCounts(&live, &retired, &free);
        EXPECT_EQ(live, 0u);
        ++id;
    }
}

// Dancers are kept by agent whatever the order they start in, and one leaves without the others.
TEST_F(AvCharEmote, DancersLeaveOneByOne) {
    std::vector<CTestChar*> views;
    for (AgentId id : {5u, 2u, 9u})
        views.push_back(Dancer(id, 7, 0, 0x2000));
    for (CTestChar* view : views) {
        view->QueueEmote(EMO_DANCE, 0x2, 0);
        view->Update(0);
    }
    EXPECT_EQ(AvCharDancerCount(), 3u);
    AvCharReleaseDancer(5);
    AvCharReleaseDancer(5);
    AvCharReleaseDancer(7);
    EXPECT_EQ(AvCharDancerCount(), 2u);
    AvManagerRemove(views[1]);  // agent 2's view goes with its partner
    EXPECT_EQ(AvCharDancerCount(), 1u);
}

// The profession emote's sequence by profession and appearance field 6 (the record's lowest bit).
TEST_F(AvCharEmote, TheProfessionEmoteFollowsAppearanceField6) {
    struct Case {
        uint32_t primary;
        uint32_t appearance;
        uint32_t seq;
    };
    const Case cases[] = {
        {1, 1, 0x3730E013}, {1, 0, 0x3730E023},  {3, 1, 0x4EF90442},   {3, 0, 0x51A96BA6},
        {5, 1, 0x4FA342D5}, {5, 0, 0x352AB742},  {9, 1, 0xD18C4B39},   {9, 0, 0xD18C4B3A},
        {0, 1, 0x3730E023}, {12, 0, 0x3730E023}, {6, 0x3, 0x51A96BB6},
    };
    AgentId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        CTestChar* view = Dancer(id++, c.primary, c.appearance);
        view->QueueAction(6);
        view->Update(0);
        EXPECT_EQ(view->m_animation, 12);
        EXPECT_EQ(view->m_seqId, c.seq);
    }
}

// A cinematic's sequence plays as 60 (held) or 59, by variant; it ends at the script's word only
// when held; the dead and sequences the model lacks play nothing.
TEST_F(AvCharEmote, AScriptedSequencePlaysByVariantAndEndsWhenHeld) {
    CTestChar* view = Dancer(1, 1);
    const uint32_t first = AvSeqChooseIndex(m_model, EMO_SCRIPTED, 1);
    EXPECT_EQ(AvCharScriptedSequence(1, EMO_SCRIPTED, 1, 2), 1);
    EXPECT_EQ(view->m_animation, 60);
    EXPECT_EQ(view->m_seqIndex, int32_t(first + 1));
    EXPECT_EQ(AvCharScriptedSequence(1, EMO_SCRIPTED, 1, 3), 1);  // variants wrap
    EXPECT_EQ(view->m_seqIndex, int32_t(first));
    AvCharEndScriptedSequence(1);
    EXPECT_NE(view->m_animation, 60);

    EXPECT_EQ(AvCharScriptedSequence(1, EMO_SCRIPTED, 0, 1), 1);
    EXPECT_EQ(view->m_animation, 59);
    AvCharEndScriptedSequence(1);
    EXPECT_EQ(view->m_animation, 59);

    EXPECT_EQ(AvCharScriptedSequence(1, 0x0DDBA11, 1, 0), 0);
    EXPECT_EQ(view->m_animation, 59);
    EXPECT_EQ(AvCharScriptedSequence(77, EMO_SCRIPTED, 1, 0), 0);  // no view
    view->PlayAnimationLookup(61);
    EXPECT_EQ(AvCharScriptedSequence(1, EMO_SCRIPTED, 1, 0), 0);
    EXPECT_EQ(view->m_animation, 61);
}

// The shadow of a character that dies fades once the death animation has played, is then kept
// away, and comes back when the character is raised.
TEST_F(AvCharEmote, TheShadowFadesAfterDeathAndReturnsOnResurrection) {
    AvCharHooks h = AvCharGetHooks();
    static void* const kShadow = reinterpret_cast<void*>(uintptr_t(0x5AD0));
    h.ShadowUpdate = [](CChar* view, bool, float, float) {
        AvTest::CharHookLog::Line("ShadowUpdate");
        view->m_shadow = kShadow;
        return false;
    };
    h.ShadowClose = [](CChar* view) {
        if (view->m_shadow)
            AvTest::CharHookLog::Line("ShadowClose");
        view->m_shadow = nullptr;
    };
    h.ShadowFadeOut = [](CChar*, float seconds) { AvTest::CharHookLog::Line("ShadowFadeOut", seconds); };
    AvCharSetHooks(&h);
    hooks.shadowSetting = 1;
    AvSetCamera(Vec3{0, -100, 0}, Vec3{0, 0, 0});
    // The player's own character: no bar to draw beside the shadow.
    CTestChar* view = Dancer(1, 1);
    view->m_charFlags |= CHAR_FLAG_OWN;
    TArray<HGrModel> list;
    // What the frames did to the shadow (the other neighbours' lines before them are dropped).
    auto frames = [&](int n) {
        charLog.Take();
        for (int i = 0; i < n; ++i)
            view->Render(0, 0.25f, &list);
        return charLog.Take();
    };
    frames(1);
    view->SetStatus(CHAR_STATUS_DEAD);
    view->ProcessEffects();
    view->RunScheduler();
    ASSERT_EQ(view->m_animation, 62);
    EXPECT_EQ(frames(1), (std::vector<std::string>{"ShadowUpdate"})) << "it stays while the body falls";
    view->PlayFollowUp(62);
    const std::vector<std::string> fade = charLog.Take();
    EXPECT_EQ(std::count(fade.begin(), fade.end(), "ShadowFadeOut 1"), 1);
    EXPECT_EQ(frames(3), (std::vector<std::string>{"ShadowUpdate", "ShadowUpdate", "ShadowUpdate"}));
    EXPECT_EQ(frames(3), (std::vector<std::string>{"ShadowClose"}));

    view->SetStatus(0);
    view->ProcessEffects();
    EXPECT_FALSE(view->IsDead());
    EXPECT_EQ(frames(1), (std::vector<std::string>{"ShadowUpdate"}));

    // A character first seen dead casts none.
    AvCharDataSetStatus(2, CHAR_STATUS_DEAD, false);
    CTestChar* corpse = Dancer(2, 1);
    corpse->m_charFlags |= CHAR_FLAG_OWN;
    charLog.Take();
    corpse->Render(0, 0.25f, &list);
    const std::vector<std::string> lines = charLog.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ShadowUpdate"), 0);
}

}  // namespace
