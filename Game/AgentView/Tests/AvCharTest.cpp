// The per-agent character records and the character view: construction and teardown as call
// logs, names and colours, the filter test, the health bar's geometry and its rebuilds, water,
// the resolution switch and the drawing's guard against bad animation scales.
#include "Base/Rtl/Time.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Game/Const/Const.h"

#include <cmath>
#include <limits>

using AvTest::Lines;
using IAgentView::CChar;

namespace {

CharInfo Info(uint32_t flags, uint32_t level = 0, uint32_t appearance = 0) {
    return CharInfo{0, 0, 0, appearance, flags, 1, 2, level};
}

// ---- Per-agent records ----

class AvCharData : public AvTest::AvWorld {
protected:
    void TearDown() override {
        AvCharDataShutdown();
        AvWorld::TearDown();
    }
};

// Reads never create and answer the neutral values; ids past the agent table are refused by the
// setters (logged) and read as neutral.
TEST_F(AvCharData, UnknownAgentsReadNeutralAndRefusedIdsChangeNothing) {
    AvCharStatInfo stat;
    for (AgentId agent : {7u, AGENT_MAX_ID, 0xFFFFFFFFu}) {
        AvCharDataSetLevel(agent == 7 ? 0 : agent, 20);  // agent 0 exists, 7 does not
        EXPECT_EQ(AvCharDataGetLevel(agent), 0xFFu) << agent;
        EXPECT_EQ(AvCharDataIsKnown(agent), 0u);
        EXPECT_EQ(AvCharDataGetStatus(agent), 0u);
        EXPECT_EQ(AvCharDataGetProfession(agent, 1), 0u);
        AvCharDataGetStat(agent, IAgentView::AV_CHAR_STAT_HEALTH, &stat);
        EXPECT_EQ(stat.value, 1.0f);
        EXPECT_EQ(stat.max, 0u);
    }
    EXPECT_LE(AvCharDataCount(), 1u) << "reads and refused ids grew the store";
    EXPECT_TRUE(log.Contains("no such agent"));
    AvCharDataSetStat(3, 2, 0.5f, 0);
    EXPECT_TRUE(log.Contains("names stat 2"));
}

// A record starts {guild 0, professions 0, level 0xFF, team 0, pose 0, stats {0, 0, 1, 1, 0},
// status 0}; a reset keeps the unused byte and the pose; level and professions tell the interface.
TEST_F(AvCharData, RecordsStartResetAndAnnounceAsTheyShould) {
    sink.Listen(UI_MSG_AGENT_LEVEL, 2);
    sink.Listen(UI_MSG_AGENT_PROFESSIONS, 3);
    sink.Listen(UI_MSG_AGENT_STATUS, 3);
    const IAgentView::CCharData* d = AvCharDataGet(9);
    EXPECT_EQ(d->level, 0xFF);
    EXPECT_EQ(d->stat[1].target, 1.0f);
    EXPECT_EQ(d->stat[1].current, 1.0f);
    AvCharDataSetLevel(9, 12);
    AvCharDataSetProfessions(9, 3, 5);
    AvCharDataSetGuild(9, 44);
    AvCharDataSetPose(9, 2);
    AvCharDataSetTeamColor(9, 4);
    AvCharDataGet(9)->unused = 7;
    AvCharDataSetStatus(9, 0x1 | 0x10, true);
    AvCharDataSetStatus(9, 0x1 | 0x10 | 0x1, true);  // unchanged: no notice
    ASSERT_EQ(sink.Heard().size(), 3u);
    EXPECT_EQ(sink.Heard()[0].words, (std::vector<uint32_t>{9, 12}));
    EXPECT_EQ(sink.Heard()[1].words, (std::vector<uint32_t>{9, 3, 5}));
    EXPECT_EQ(sink.Heard()[2].words, (std::vector<uint32_t>{9, 0x10, 0x10}));
    AvCharStatInfo stat;
    AvCharDataGetStat(9, 1, &stat);
    EXPECT_EQ(stat.value, 0.0f) << "dead";
    AvCharDataReset(9);
    d = AvCharDataGet(9);
    EXPECT_EQ(d->level, 0xFF);
    EXPECT_EQ(d->guild, 0);
    EXPECT_EQ(d->primaryProfession, 0);
    EXPECT_EQ(d->teamColor, 0);
    EXPECT_EQ(d->status, 0u);
    EXPECT_EQ(d->unused, 7);
    EXPECT_EQ(d->pose, 2);
}

TEST(AvCharStat, ArithmeticClampsAndRescales) {
    struct Add {
        float base, delta, sum, applied;
    } adds[] = {{0.0f, -0.3f, 0.0f, 0.0f},
                {0.2f, -0.3f, 0.0f, -0.2f},
                {0.9f, 0.3f, 1.0f, 0.1f},
                {-0.5f, -0.1f, -0.5f, 0}};
    for (const Add& a : adds) {
        float applied = 9;
        EXPECT_FLOAT_EQ(IAgentView::AvCharStatAddClamped(a.base, a.delta, &applied), a.sum) << a.base;
        EXPECT_NEAR(applied, a.applied, 1e-6) << a.base;
    }
    IAgentView::CharStat s = {0, 0.1f, 0.5f, 0.5f, 100};
    IAgentView::AvCharStatSetMax(&s, 150);
    EXPECT_FLOAT_EQ(s.current, 100.0f / 150);
    EXPECT_FLOAT_EQ(s.currentRate, 0.1f * 100 / 150);
    s = {0, 0, 0.5f, 0.5f, 100};
    IAgentView::AvCharStatSetMax(&s, 80);
    EXPECT_FLOAT_EQ(s.current, 30.0f / 80);
    IAgentView::AvCharStatSetMax(&s, 0);
    EXPECT_EQ(s.max, 0u);
    EXPECT_EQ(s.current, 1.0f);
    s = {0.5f, -0.25f, 0.5f, 0.5f, 10};
    IAgentView::AvCharStatTick(&s, 1);
    EXPECT_FLOAT_EQ(s.current, 0.25f);
    EXPECT_FLOAT_EQ(s.target, 1.0f);
}

// ---- The view ----

class AvChar : public AvTest::AvCharWorld {};

// A second start-up of the shared resources is a programmer's error.
TEST_F(AvChar, TheSharedResourcesStartOnce) {
    EXPECT_ASSERT(AvCharInit(), "!s_material");
    ASSERT_NE(AvCharGetAgentless(), nullptr);
    EXPECT_EQ(AvCharGetAgentless()->Agent(), 0u);
    EXPECT_EQ(AvCharGetAgentless()->m_allegiance, 1);
    EXPECT_EQ(AvCharGetAgentless()->Model(), nullptr) << "the agentless character stops before its model";
}

// Construction: model, held items, idle trigger, pose or idle, link object 6; the own bit; a dead
// record aligns to the ground; the record's level fills an unreported level.
TEST_F(AvChar, ConstructionRunsItsStepsInOrder) {
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0, 17), nullptr));
    charLog.Take();
    CChar* plain = Char(5, CHAR_CLASS_MONSTER_BASE + 1);
    EXPECT_EQ(charLog.Take(),
              (Lines{"BuildModel", "SetHeldItems 0 0", "ArmIdleVariation", "PlayAnimation 1"}));
    EXPECT_EQ(plain->m_dataVisible.level, 17);
    EXPECT_EQ(plain->m_charFlags, 0u);

    AvCharDataSetStatus(6, CHAR_STATUS_DEAD | IAgentView::CHAR_STATUS_POSE | IAgentView::CHAR_STATUS_LINK6,
                        false);
    AvCharDataSetLevel(6, 3);
    CChar* dead = Char(6, CHAR_CLASS_MONSTER_BASE + 1);
    EXPECT_EQ(charLog.Take(), (Lines{"BuildModel", "SetHeldItems 0 0", "ArmIdleVariation", "EnterPose",
                                     "LinkObjectAdd 6 0 195371 1 3"}));
    EXPECT_TRUE(dead->IsDead());
    EXPECT_TRUE(dead->Flags() & AV_FLAG_ALIGN_TO_GROUND);
    EXPECT_EQ(dead->m_dataVisible.level, 3);

    MissionMap(4);
    CChar* own = Char(7, CHAR_CLASS_PLAYER_BASE + 4, 1, 4);
    EXPECT_TRUE(own->m_charFlags & IAgentView::CHAR_FLAG_OWN);
    EXPECT_TRUE(own->m_charFlags & IAgentView::CHAR_FLAG_PARTY) << "a player off explorable maps";
}

// Teardown: pending ghosts, the alert stance (trigger, count, animation), the dancer, the owner
// pairs of the dead, animation data, shadow, linked objects; a party member keeps its record, a
// stranger's is reset.
TEST_F(AvChar, TeardownRunsItsStepsAndKeepsOnlyAPartyMembersRecord) {
    Map(0, 100, MISSION_MAP_OUTPOST);
    CChar* member = Char(5, CHAR_CLASS_PLAYER_BASE + 2, 1, 2);
    CChar* stranger = Char(6, CHAR_CLASS_MONSTER_BASE + 1, 3);
    ASSERT_TRUE(member->m_charFlags & IAgentView::CHAR_FLAG_PARTY);
    AvCharDataSetLevel(5, 9);
    AvCharDataSetLevel(6, 9);
    member->m_charFlags |=
        IAgentView::CHAR_FLAG_ALERT | IAgentView::CHAR_FLAG_DANCER | IAgentView::CHAR_FLAG_DEAD;
    member->m_animation = 7;
    AvManagerAlertAdd();
    AvCharOwnerAdd(40, 5);
    AvCharOwnerAdd(41, 6);
    charLog.Take();
    AvManagerRemove(member);
    EXPECT_EQ(charLog.Take(), (Lines{"PendingGhostsRemove", "CancelTrigger 1", "PlayAnimation 2",
                                     "DancerRemove", "ReleaseAnimData", "ShadowClose", "LinkObjectsClear"}));
    EXPECT_EQ(AvManagerAlertActive(), 0u);
    EXPECT_EQ(AvCharOwnerCount(), 1u);
    EXPECT_EQ(AvCharDataGetLevel(5), 9u);
    AvManagerRemove(stranger);
    EXPECT_EQ(AvCharDataGetLevel(6), 0xFFu);
}

// Name colours by state and map, the ring's alpha and art, and the title's colour.
TEST_F(AvChar, NamesAndColoursFollowTheTables) {
    // A map with team colours.
    uint32_t teamMap = 0;
    for (uint32_t id = 1; id < MISSIONS && !teamMap; ++id)
        if (ConstMissionGetClientData(id)->flags & 0x40000)
            teamMap = id;
    ASSERT_NE(teamMap, 0u);
    CChar* ally = Char(5, CHAR_CLASS_MONSTER_BASE + 1, 1);
    CChar* foe = Char(6, CHAR_CLASS_MONSTER_BASE + 1, 3);
    CChar* critter = Char(7, CHAR_CLASS_MONSTER_BASE + 1, 6);
    CChar* player = Char(8, CHAR_CLASS_PLAYER_BASE + 3, 1, 3);
    Map(9, 100, MISSION_MAP_GAME);
    EXPECT_EQ(ally->GetNameColor(0), 0xFF00FF00u);
    EXPECT_EQ(foe->GetNameColor(0), 0xFFFF0000u);
    EXPECT_EQ(critter->GetNameColor(0), 0xFFA0FF00u);
    foe->m_charFlags |= IAgentView::CHAR_FLAG_DEAD;
    EXPECT_EQ(foe->GetNameColor(0), 0xFFA0A0A0u);
    foe->m_charFlags &= ~IAgentView::CHAR_FLAG_DEAD;
    AvSelectInfo ring;
    foe->GetSelectInfo(1, &ring);
    EXPECT_EQ(ring.colour, 0xC0FF0000u);
    EXPECT_EQ(ring.art, 1u);
    foe->GetSelectInfo(0, &ring);
    EXPECT_EQ(ring.colour, 0x60FF0000u);

    Map(9, 100, MISSION_MAP_OUTPOST);
    EXPECT_EQ(player->GetNameColor(0), 0xFF9BBEFFu);
    // In an outpost a player linked to a group whose value is above 1 is named in the group's blue.
    ASSERT_TRUE(CharCliRecvPlayerLinkValue(4, 1));
    ASSERT_TRUE(CharCliRecvPlayerLink(3, 4));
    EXPECT_EQ(player->GetNameColor(0), 0xFF9BBEFFu);
    ASSERT_TRUE(CharCliRecvPlayerLinkValue(4, 3));
    EXPECT_EQ(player->GetNameColor(0), 0xFF6060FFu);
    Map(9, 100, MISSION_MAP_GAME);
    EXPECT_EQ(player->GetNameColor(0), 0xFF00FF00u) << "the group's colour is the outpost's only";
    Map(9, 100, MISSION_MAP_OUTPOST);
    EXPECT_EQ(ally->GetNameColor(0), 0xFF00FF00u);

    Map(9, teamMap, MISSION_MAP_GAME);
    AvCharDataSetTeamColor(6, 2);
    uint32_t primary, secondary;
    ConstColorGetPrimary(&primary, 2);
    ConstColorGetSecondary(&secondary, 2);
    EXPECT_EQ(foe->GetNameColor(0), primary);
    EXPECT_EQ(foe->GetNameColor(1), secondary);
    foe->m_charFlags |= IAgentView::CHAR_FLAG_DEAD;
    const uint32_t dimmed = foe->GetNameColor(0);
    EXPECT_EQ(dimmed >> 24, primary >> 24);
    EXPECT_EQ(dimmed & 0xFF, (primary & 0xFF) * 192 / 256);
    foe->m_charFlags &= ~IAgentView::CHAR_FLAG_DEAD;
    foe->GetSelectInfo(0, &ring);
    EXPECT_EQ(ring.art, 0u) << "team colours: the dashed ring for allegiance 3";
    ally->GetSelectInfo(0, &ring);
    EXPECT_EQ(ring.art, 1u);

    // A dead non-player character is named through text 2027.
    AvNameInfo name, title;
    Map(9, 100, MISSION_MAP_GAME);
    ally->m_charFlags |= IAgentView::CHAR_FLAG_DEAD;
    ally->GetNameInfo(&name, &title);
    const std::u16string got = name.text;
    const std::u16string want = TextEncode(2027, TEXT_PARAM_CODED1, CharCliAgentGetName(5), TEXT_PARAM_END);
    EXPECT_EQ(got, want);
    EXPECT_EQ(name.colour, 0xFFA0A0A0u);
    EXPECT_EQ(name.colour2, 0xC0A0A0A0u);
    EXPECT_EQ(title.text, nullptr);
}

// The filter test as one table: candidates by kind and allegiance, exclusions dead and alive,
// the weights, and records that are never selected.
TEST_F(AvChar, TheFilterTestFollowsOneTable) {
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0), nullptr));
    ASSERT_TRUE(CharCliRecvMonsterClass(2, Info(0x8), nullptr));
    ASSERT_TRUE(CharCliRecvMonsterClass(3, Info(0x10000), nullptr));
    CChar* foe = Char(5, CHAR_CLASS_MONSTER_BASE + 1, 3);
    CChar* corpse = Char(6, CHAR_CLASS_MONSTER_BASE + 2, 3);
    corpse->m_charFlags |= IAgentView::CHAR_FLAG_DEAD;
    CChar* hidden = Char(7, CHAR_CLASS_MONSTER_BASE + 3, 3);
    CChar* critter = Char(8, CHAR_CLASS_MONSTER_BASE + 1, 6);
    struct Case {
        CChar* view;
        uint32_t filter;
        uint32_t pass;
        float weight;
    } cases[] = {
        {foe, 0x8, 1, 0},
        {foe, 0x8 | 0x100000, 0, 0},
        {foe, 0x1, 0, 0},
        {foe, 0x8 | 0x2000, 1, 0},
        {corpse, 0x8, 1, 0},
        {corpse, 0x8 | 0x2000, 0, 0},
        {corpse, 0x8 | 0x4000000, 1, 1.0f},
        {corpse, 0x8 | 0x100000, 1, 0},
        {hidden, 0x8, 0, 0},
        {critter, 0x80 | 0x8000000, 1, 1.0f},
        {critter, 0x80 | 0x800000, 0, 0},
    };
    for (const Case& c : cases) {
        float weight = 9;
        EXPECT_EQ(c.view->TestFlag(c.filter, &weight), c.pass)
            << c.view->Agent() << " " << std::hex << c.filter;
        EXPECT_EQ(weight, c.weight) << c.view->Agent() << " " << std::hex << c.filter;
    }
    foe->SetFollowed(true);
    float weight;
    EXPECT_EQ(foe->TestFlag(0x8 | 0x2000000, &weight), 0u);
}

// The bar's quads: caps of f/2 below 2/63, else 1/63; rows 2 and 3 of a 256 x 128 texture with
// a 2-texel margin; y = 27 x - 13.5.
TEST(AvCharBar, QuadsFollowTheFraction) {
    struct Case {
        float f;
        float cap;
    } cases[] = {{0.01f, 0.005f}, {0.5f, 0.015873017f}, {1.0f, 0.015873017f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        IAgentView::CharBarVertex v[16];
        IAgentView::AvCharBarGeometry(c.f, 0, v);
        EXPECT_NEAR(v[2].y - v[0].y, 27 * c.cap, 1e-5) << c.f;
        EXPECT_FLOAT_EQ(v[4].y, v[2].y) << c.f;
        EXPECT_NEAR(v[6].y - v[4].y, 27 * (c.f - 2 * c.cap), 1e-4) << c.f;
        EXPECT_FLOAT_EQ(v[12].y, 27 * c.f - 13.5f) << c.f;
        EXPECT_FLOAT_EQ(v[14].y, 13.5f) << c.f;
        EXPECT_FLOAT_EQ(v[0].v0, 66.0f / 128) << c.f;
        EXPECT_FLOAT_EQ(v[1].v0, 66.0f / 128 + 0.21875f) << c.f;
        EXPECT_FLOAT_EQ(v[12].v0, 98.0f / 128) << c.f;
        EXPECT_FLOAT_EQ(v[0].u0, 2.0f / 256) << c.f;
        EXPECT_FLOAT_EQ(v[8].u0, ((1 - c.cap) * 252 + 2) / 256) << c.f;
        EXPECT_FLOAT_EQ(v[0].v1, 2.0f / 128) << c.f;
        EXPECT_EQ(v[0].z, 1.5f);
        EXPECT_EQ(v[1].z, -1.5f);
    }
    IAgentView::CharBarVertex v[16];
    IAgentView::AvCharBarGeometry(0.5f, 1, v);
    EXPECT_FLOAT_EQ(v[0].v1, 34.0f / 128);
}

// The shown fraction moves only by 0.005 or more, or to 0; hovered characters at full health
// keep theirs.
TEST_F(AvChar, TheShownFractionMovesInSteps) {
    CChar* view = Char(5, CHAR_CLASS_MONSTER_BASE + 1, 3);
    auto health = [&](float value) {
        view->m_dataVisible.stat[1].current = value;
        view->Update(0.01f);
        return view->m_healthBar.fraction;
    };
    EXPECT_EQ(health(0.998f), 1.0f);
    EXPECT_EQ(health(0.994f), 0.994f);
    EXPECT_EQ(health(0.990f), 0.994f);
    EXPECT_EQ(health(0.003f), 0.003f);
    EXPECT_EQ(health(0.0f), 0.0f);
    view->SetHover(true);
    EXPECT_EQ(health(1.0f), 0.0f) << "highlighted at full health keeps its bar";
    view->SetHover(false);
    EXPECT_EQ(health(1.0f), 1.0f);
}

// Water: the followed character entering starts one entry effect and one wading effect (by the
// map's surface kind, the sequence by movement); leaving ends the wading ghost at once.
TEST_F(AvChar, EnteringAndLeavingWaterStartsAndEndsTheEffects) {
    charLog.surfaceKind = 2;
    const float level = MapGetWaterLevel();
    // The ground lies 1 above the lower of terrain and props: 30 below the surface.
    layers.terrainAltitude = layers.propAltitude = level + 31;
    AvTest::CTestChar* view = Char(5, CHAR_CLASS_MONSTER_BASE + 1);
    ASSERT_EQ(view->Position().z, level + 30);
    view->SetFollowed(true);
    view->SetAnimFlags(IAgentView::CHAR_ANIM_MOVING);
    charLog.Take();
    AvUpdate(0.01f);
    Lines lines = charLog.Take();
    std::vector<std::string> ghosts;
    for (const std::string& l : lines)
        if (l.rfind("PendingGhostAdd", 0) == 0)
            ghosts.push_back(l);
    EXPECT_EQ(ghosts, (Lines{"PendingGhostAdd 74047 1 8 0 0 0",
                             "PendingGhostAdd 74046 0 10 8 5 " +
                                 std::to_string(IAgentView::AV_CHAR_SEQ_WADE_MOVING)}));
    EXPECT_TRUE(view->m_charFlags & IAgentView::CHAR_FLAG_IN_WATER);
    EXPECT_TRUE(view->m_charFlags & IAgentView::CHAR_FLAG_DEEP_WATER);
    AvUpdate(0.01f);
    EXPECT_EQ(charLog.Take().size(), lines.size() - 2) << "entered once";

    // The wading ghost (as the pending ghosts would make it) ends at once on leaving.
    HModel model = ModelCreate(u"", Vec3{0, 0, 0});
    IAgentView::CGhost* wade = AvGhostCreate(model, 0, std::numeric_limits<float>::infinity(), Vec3{0, 0, 0},
                                             GHOST_FLAG_WATER_EFFECT);
    ModelClose(model);
    AvGhostAttach(wade, 5);
    view->SetPosition(Vec3{0, 0, level - 11});
    view->WaterStep();
    EXPECT_FALSE(view->m_charFlags & IAgentView::CHAR_FLAG_IN_WATER);
    EXPECT_EQ(AvGhostFindWaterEffect(5), nullptr);
    AvTriggerTick(0);
    uint32_t live, retired, free;
    AvGhostCounts(&live, &retired, &free);
    EXPECT_EQ(live, 0u);
}

// At most one character view changes its texture resolution in one millisecond.
TEST_F(AvChar, OneResolutionSwitchPerMillisecond) {
    Map(9, 100, MISSION_MAP_OUTPOST);
    CChar* a = Char(5, CHAR_CLASS_PLAYER_BASE + 1, 1, 1);
    CChar* b = Char(6, CHAR_CLASS_PLAYER_BASE + 2, 1, 2);
    HComposite fake = reinterpret_cast<HComposite>(uintptr_t(0x1000));
    a->m_composite = b->m_composite = fake;
    struct Unset {
        CChar* a;
        CChar* b;
        ~Unset() { a->m_composite = b->m_composite = nullptr; }
    } unset{a, b};
    // The change time is shared by every view of the process: step to a millisecond no change has
    // taken yet.
    for (int i = 0; i < 2 && a->m_detail == 2; ++i) {
        TimeContextAdvance(1);
        a->Update(0.01f);
    }
    EXPECT_EQ(a->m_detail, 1) << "another player's character takes half-size textures in an outpost";
    charLog.Take();
    b->Update(0.01f);
    EXPECT_EQ(b->m_detail, 2) << "a second switch in the same millisecond";
    TimeContextAdvance(1);
    b->Update(0.01f);
    EXPECT_EQ(b->m_detail, 1);
    Lines lines;
    for (const std::string& l : charLog.Take())
        if (l.rfind("RebuildModel", 0) == 0)
            lines.push_back(l);
    EXPECT_EQ(lines, (Lines{"RebuildModel 6"}));
}

// The drawing holds the animation for a scale the server or a model file made negative or NaN.
TEST_F(AvChar, ABadAnimationScaleIsLoggedAndHeld) {
    CChar* view = Char(5, CHAR_CLASS_MONSTER_BASE + 1);
    for (float scale : {-1.0f, std::nanf(""), 1e9f}) {
        view->m_animScale = scale;
        TArray<HGrModel> list;
        view->Render(0, 0.1f, &list);
        EXPECT_TRUE(log.Contains("scale=")) << scale;
        log.Clear();
    }
}

}  // namespace

namespace {

// Footsteps: in water the ground kind is 36 deep or 32 wading, on dry ground the map's surface
// type with 0 taken as 4 on the ground plane; the sound set is the shown profession, else the
// record's for records with 0x2030; prints by foot, 0/1 for alternative sequences, else 2/3. A
// model without armour geometry sounds as armour bit 0x8.
TEST_F(AvChar, FootstepsChooseTheirGroundSoundAndPrint) {
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0x2000), nullptr));
    AvTest::CTestChar* view = Char(5, CHAR_CLASS_MONSTER_BASE + 1);
    auto steps = [&](uint32_t foot) {
        charLog.Take();
        view->Footstep(foot);
        return charLog.Take();
    };
    EXPECT_EQ(steps(1), (Lines{"FootstepSound 1 1 1 0", "ArmorSound 8 0", "Footprint 3"}));
    view->m_charFlags |= IAgentView::CHAR_FLAG_IN_WATER;
    EXPECT_EQ(steps(0).front(), "FootstepSound 0 1 8 0");
    view->m_charFlags |= IAgentView::CHAR_FLAG_DEEP_WATER | IAgentView::CHAR_FLAG_ALT_SEQUENCES;
    view->m_dataVisible.primaryProfession = 6;
    EXPECT_EQ(steps(0), (Lines{"FootstepSound 0 6 9 0", "ArmorSound 8 0", "Footprint 0"}));
}

}  // namespace
