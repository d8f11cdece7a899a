// The compass's minimap drawn on a GL ES device on llvmpipe: a fixture chunk whose part north of the
// centre is coloured shows at the disc's top while north is up, and on the left when the compass
// looks east. The dial's layers turn and stand as they should, the dots of characters take their
// colours from the agent view, and the command ring lies under the command buttons only.
#include "Game/Ui/Game/Compass/Compass.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Compass/Tests/CompassMapFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapViewFixture.h"
#include "Testing/AgentScript.h"
#include "Testing/FakeClock.h"
#include "Testing/PropScope.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// The mission client's receiver of the map information record, as the game link calls it.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace CompassMesa {

// The map spans 200 x 180 cells about (0, 0): the centre is cell (100, 90), world-map pixel
// (500, 490) of chunk (0, 0).
constexpr uint32_t WORLD = CompassTesting::MAP_WORLD;

CompassMap* s_map = nullptr;

uint32_t HostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && s_map) {
        CompassMapSetLayers(s_map, hdr.frameId);
    }
    return FrameDefProc(hdr, data, out);
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > 12)
            return false;
    return true;
}

// The dial over its three layers: the standing rose (143016), the turning needle layer (143015) and
// the standing shade (143017, doubled onto the rest: mid-grey leaves them as they are).
CompassModel* s_dial = nullptr;

uint32_t DialHostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && s_dial)
        CompassModelSetLayers(s_dial, hdr.frameId);
    return FrameDefProc(hdr, data, out);
}

// A 128 x 128 DDS picture without mipmaps drawn by ImageMagick's convert.
std::string Dds(const std::string& draw, const char* compression) {
    return GmMapViewTesting::MakePicture(
        "-size 128x128 " + draw + " -define dds:compression=" + compression + " -define dds:mipmaps=0",
        "dds");
}

class CompassMesaTest : public FrameMesaTesting::FrameMesaTest {
protected:
    // The test body runs outside the loop's property context: the minimap reads the mission
    // client's map in one of its own.
    static void Update(const Vec2& up) {
        Testing::PropScope props;
        // An explorable map of the table (map 100): "no map" has no row to draw from.
        const uint32_t mapInfo[] = {409, 9, 100, MISSION_MAP_GAME, 3, 2, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(mapInfo, nullptr));
        CompassMapUpdate(s_map, {0, 0}, up);
    }
    // The dial in a 128 x 128 host inside a mid-grey background, over the layers' pictures the
    // archive holds; returns the host.
    HFrame StartDial() {
        Start(128, 128);
        const HFrame background = Background(0xFF808080);
        m_unit = FrameGetScreenRect().x / float(m_width);
        const HFrame host = FrameCreate(background, 0, 1, DialHostProc, nullptr, nullptr);
        FrameSetRect(host, {0, 0}, {128 * m_unit, 128 * m_unit});
        s_dial = CompassModelCreate({0, 0, 128 * m_unit, 128 * m_unit});
        return host;
    }
    // Turns the dial to up and draws it a few times, so that its textures have arrived.
    void TurnDial(HFrame host, const Vec2& up) {
        CompassModelUpdate(s_dial, up);
        FrameInvalidateContent(host);
        for (int i = 0; i < 4; ++i)
            DrawFrame();
    }
    void EndDial(HFrame host) {
        FrameDestroy(host);
        CompassModelFree(s_dial);
        s_dial = nullptr;
    }
    // The dial's pixel at (x, y) of its 128 x 128 square.
    uint32_t AtDial(float x, float y) { return AtPoint(x * m_unit, y * m_unit); }

    Testing::TempArchive m_archive;
    float m_unit = 1;
};

TEST_F(CompassMesaTest, NorthShowsAtTheTopAndTurnsWithTheCompass) {
    CompassTesting::MapScope map({-9600, -8640});
    // Chunk (0, 0): blue, with the rows above pixel 460 (30 cells north of the centre) yellow.
    const std::string dds = GmMapViewTesting::MakePicture(
        "-size 512x512 xc:'#2040C0' -fill '#E0E020' -draw 'rectangle 0,0 511,459'"
        " -define dds:compression=dxt1 -define dds:mipmaps=0",
        "dds");
    ASSERT_EQ(128u + 128 * 128 * 8, dds.size()) << "ImageMagick's convert is needed";
    m_archive.Put(ExtractArchiveFileId(ConstWorldMapGetChunkFile(WORLD, {0, 0})), dds);

    Start(128, 128);
    // The host lies inside the background, one depth further: frames of one depth draw their
    // layers in shared batches.
    const HFrame background = Background(0xFF808080);
    const Vec2 screen = FrameGetScreenRect();
    const float unit = screen.x / float(m_width);
    const HFrame host = FrameCreate(background, 0, 1, HostProc, nullptr, nullptr);
    FrameSetRect(host, {0, 0}, {128 * unit, 128 * unit});
    s_map = CompassMapCreate({0, 0, 128 * unit, 128 * unit});
    Update({0, 1});
    FrameInvalidateContent(host);
    // The texture loads with the frame; a few frames let it arrive.
    for (int i = 0; i < 4; ++i)
        DrawFrame();
    const uint32_t YELLOW = 0xFFE0E020, BLUE = 0xFF2040C0;
    // The rim is 0.40625 of the side from the centre: 4500 units north of it the yellow rows begin
    // 30 cells (2880 units) away; 3900 units lies well inside them. Chunks (1, 0) and (0, 1) have
    // no file: the fill shows there (east and south of 1500 units).
    const float north = 64 + 0.40625f * 128 * 3900 / 4500;
    const float south = 64 - 0.40625f * 128 * 0.2f;
    EXPECT_TRUE(Near(YELLOW, AtPoint(64 * unit, north * unit)))
        << std::hex << AtPoint(64 * unit, north * unit);
    EXPECT_TRUE(Near(BLUE, AtPoint(64 * unit, south * unit))) << std::hex << AtPoint(64 * unit, south * unit);
    EXPECT_TRUE(Near(BLUE, AtPoint(64 * unit, 64 * unit)));
    // Looking east: north lies to the left.
    Update({1, 0});
    FrameInvalidateContent(host);
    DrawFrame();
    const float left = 128 - north;
    EXPECT_TRUE(Near(YELLOW, AtPoint(left * unit, 64 * unit))) << std::hex << AtPoint(left * unit, 64 * unit);
    // East of the centre lies chunk (1, 0), which has no file: no longer the yellow north.
    EXPECT_FALSE(Near(YELLOW, AtPoint(64 * unit, north * unit)))
        << std::hex << AtPoint(64 * unit, north * unit);
    // The fill's one transparent block reads as transparent black, and the opaque disc shows it
    // black, not as the white its colour endpoints name.
    EXPECT_TRUE(Near(0xFF000000, AtPoint(64 * unit, north * unit)))
        << std::hex << AtPoint(64 * unit, north * unit);
    // Outside the disc nothing is drawn.
    EXPECT_TRUE(Near(0xFF808080, AtPoint(2 * unit, 2 * unit)));
    FrameDestroy(host);
    CompassMapFree(s_map);
    s_map = nullptr;
}

// The needle layer is transparent but for a red northern mark: with north up the red shows above
// the centre; looking east it has turned to the left; the rest of the disc is the rose's black.
TEST_F(CompassMesaTest, TheDialsNeedleTurnsWithTheCompass) {
    const std::string rose = Dds("xc:black", "dxt1");
    ASSERT_EQ(128u + 128 * 128 / 2, rose.size()) << "ImageMagick's convert is needed";
    m_archive.Put(143016, rose);
    // DXT5: ImageMagick's DXT1 writes transparent pixels as opaque black.
    m_archive.Put(143015, Dds("xc:none -fill '#E02020' -draw 'rectangle 40,0 87,40'", "dxt5"));
    m_archive.Put(143017, Dds("xc:'#808080'", "dxt1"));

    const HFrame host = StartDial();
    const uint32_t RED = 0xFFE02020, BLACK = 0xFF000000;
    TurnDial(host, {0, 1});
    EXPECT_TRUE(Near(RED, AtDial(64, 110))) << std::hex << AtDial(64, 110);
    for (const Vec2& p : {Vec2{64, 18}, Vec2{10, 64}, Vec2{110, 64}, Vec2{64, 64}})
        EXPECT_TRUE(Near(BLACK, AtDial(p.x, p.y)))
            << p.x << "," << p.y << ": " << std::hex << AtDial(p.x, p.y);
    TurnDial(host, {1, 0});
    EXPECT_TRUE(Near(RED, AtDial(10, 64))) << std::hex << AtDial(10, 64);
    for (const Vec2& p : {Vec2{64, 110}, Vec2{64, 18}, Vec2{110, 64}, Vec2{64, 64}})
        EXPECT_TRUE(Near(BLACK, AtDial(p.x, p.y)))
            << p.x << "," << p.y << ": " << std::hex << AtDial(p.x, p.y);
    EndDial(host);
}

// The rose (143016) reads through the dial's standing texture transform: its green northern mark
// stays above the centre however the compass turns, while the needle layer's red mark turns over it.
// The needle layer is DXT5: ImageMagick writes a transparent picture as opaque black in DXT1, which
// would hide the rose beneath.
TEST_F(CompassMesaTest, TheDialsRoseStandsStillUnderTheTurningNeedle) {
    const std::string rose = Dds("xc:black -fill '#20C020' -draw 'rectangle 40,0 87,40'", "dxt1");
    ASSERT_EQ(128u + 128 * 128 / 2, rose.size()) << "ImageMagick's convert is needed";
    m_archive.Put(143016, rose);
    m_archive.Put(143015, Dds("xc:none -fill '#E02020' -draw 'rectangle 100,40 127,87'", "dxt5"));
    m_archive.Put(143017, Dds("xc:'#808080'", "dxt1"));

    const HFrame host = StartDial();
    const uint32_t GREEN = 0xFF20C020, RED = 0xFFE02020, BLACK = 0xFF000000;
    // The needle's mark lies east of the centre with north up; each row: the up vector, where its
    // mark then shows (never over the rose's mark, which it would cover).
    const struct {
        Vec2 up;
        Vec2 red;
    } ROWS[] = {{{0, 1}, {110, 64}}, {{0, -1}, {18, 64}}, {{-1, 0}, {64, 18}}};
    for (const auto& row : ROWS) {
        TurnDial(host, row.up);
        SCOPED_TRACE(testing::Message() << "up " << row.up.x << "," << row.up.y);
        EXPECT_TRUE(Near(GREEN, AtDial(64, 110))) << std::hex << AtDial(64, 110);
        EXPECT_TRUE(Near(RED, AtDial(row.red.x, row.red.y))) << std::hex << AtDial(row.red.x, row.red.y);
        EXPECT_TRUE(Near(BLACK, AtDial(64, 64))) << std::hex << AtDial(64, 64);
    }
    EndDial(host);
}

// The dial the local server hands out lies over the minimap: inside its rim the minimap shows as
// it is (here the background's colour stands for it), its rim is drawn round it, and its north
// mark sits on the rim above the centre while north is up and on the left when the compass looks
// east.
TEST_F(CompassMesaTest, TheServedDialShowsTheMinimapInsideItsRim) {
    for (uint32_t id : {143015u, 143016u, 143017u})
        m_archive.Put(id, UiArt::File(*UiArt::Find(id)));
    Start(128, 128);
    const uint32_t MINIMAP = 0xFF3080C0;
    const HFrame background = Background(MINIMAP);
    m_unit = FrameGetScreenRect().x / float(m_width);
    const HFrame host = FrameCreate(background, 0, 1, DialHostProc, nullptr, nullptr);
    FrameSetRect(host, {0, 0}, {128 * m_unit, 128 * m_unit});
    s_dial = CompassModelCreate({0, 0, 128 * m_unit, 128 * m_unit});
    const auto reddish = [](uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return r > 160 && g < 100 && b < 100;
    };
    const struct {
        Vec2 up;
        Vec2 north;
    } ROWS[] = {{{0, 1}, {64, 122}}, {{1, 0}, {6, 64}}};
    for (const auto& row : ROWS) {
        SCOPED_TRACE(testing::Message() << "up " << row.up.x << "," << row.up.y);
        TurnDial(host, row.up);
        // Inside the opening (radius 50 of 128): the minimap, untouched.
        for (const Vec2& p : {Vec2{64, 64}, Vec2{64, 110}, Vec2{20, 64}, Vec2{98, 98}})
            EXPECT_TRUE(Near(MINIMAP, AtDial(p.x, p.y)))
                << p.x << "," << p.y << ": " << std::hex << AtDial(p.x, p.y);
        // The rim between the opening and the edge hides it.
        for (const Vec2& p : {Vec2{64, 7}, Vec2{121, 64}, Vec2{24, 24}})
            EXPECT_FALSE(Near(MINIMAP, AtDial(p.x, p.y))) << p.x << "," << p.y;
        EXPECT_TRUE(reddish(AtDial(row.north.x, row.north.y)))
            << std::hex << AtDial(row.north.x, row.north.y);
    }
    EndDial(host);
}

// The dots of the characters about the centre: each takes its character's name colour from the
// agent view, halved for the groups that show them dimmed (the dead among them). A white dot
// picture leaves a dot its vertex colour: a live ally green, a live foe red, both dead ones their
// grey at half.
CompassTarget* s_targets = nullptr;

uint32_t TargetHostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && s_targets)
        CompassTargetSetLayers(s_targets);
    return FrameDefProc(hdr, data, out);
}

// Agents of a kind no client claims, standing on the flat map.
constexpr uint32_t STANDING_DEF = 8;

bool AddStanding(AgentId id, float x, float y) {
    const std::vector<uint32_t> add = Testing::AgentAddRecord(id, 0, STANDING_DEF, x, y, 200, 0);
    return AgentRecvRecord(add.data(), uint32_t(add.size() * 4));
}

TEST_F(CompassMesaTest, DotsTakeTheirCharactersColoursHalvedForDimmedGroups) {
    m_archive.Put(50465,
                  GmMapViewTesting::MakePicture(
                      "-size 32x32 xc:white -define dds:compression=dxt1 -define dds:mipmaps=0", "dds"));
    Start(128, 128);
    Testing::PropScope props;
    // The characters' models keep time in the context.
    TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    PrefTesting::PrefScope prefs;
    prefs.Start();
    // Whatever was started goes again, also when the test stops early; in the agents' context,
    // which the loop's frames do not leave current.
    struct Cleanup {
        Testing::PropScope& props;
        PrefTesting::PrefScope& prefs;
        HFrame host = 0;
        ~Cleanup() {
            PropContextSet(props.Context());
            CompassTargetFree(s_targets);
            s_targets = nullptr;
            if (host)
                FrameDestroy(host);
            if (AvManagerIsRunning())
                AvShutdown();
            AvTriggerShutdown();
            AvCharShutdown();
            ActionEffectPoolsDestroy();
            IAgentView::AvCharSetHooks(nullptr);
            AgentClear(1);
            if (MapIsCreated())
                MapClose();
            prefs.Stop();
        }
    };
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    AgentRegisterDef(STANDING_DEF, [](AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3],
                                      uint32_t[2]) { *func = [](const AgentNotification*) {}; });
    const float world[4] = {-8192, -8192, 8192, 8192};
    AgentSetWorldRect(world);
    AvInit();
    IAgentView::AvCharHooks hooks = {};
    hooks.BuildModel = IAgentView::AvCharBuildFixtureModel;
    IAgentView::AvCharSetHooks(&hooks);
    AvTriggerReset();
    AvCharInit();
    Cleanup cleanup{props, prefs};
    // Monster class 2 may be selected dead (record flag 8), class 1 not.
    CharInfo info = {};
    ASSERT_TRUE(CharCliRecvMonsterClass(1, info, nullptr));
    info.flags = 0x8;
    ASSERT_TRUE(CharCliRecvMonsterClass(2, info, nullptr));
    // Each row: the agent, where it stands (2000 units from the centre), its allegiance (1 ally, 3
    // foe), whether it is dead, and the dot's colour.
    const struct {
        AgentId agent;
        Vec2 at;
        uint32_t allegiance;
        bool dead;
        uint32_t colour;
    } ROWS[] = {
        {5, {2000, 0}, 1, false, 0xFF00FF00},
        {6, {0, 2000}, 3, false, 0xFFFF0000},
        {7, {-2000, 0}, 1, true, 0xFF505050},
        {8, {0, -2000}, 3, true, 0xFF505050},
    };
    for (const auto& row : ROWS) {
        ASSERT_TRUE(AddStanding(row.agent, row.at.x, row.at.y));
        auto* view = new IAgentView::CChar(row.agent, AV_VIEW_CHAR,
                                           CHAR_CLASS_MONSTER_BASE + (row.dead ? 2 : 1), row.allegiance, 0);
        if (row.dead)
            view->m_charFlags |= IAgentView::CHAR_FLAG_DEAD;
        AvManagerAdd(view);
    }

    const HFrame background = Background(0xFF000000);
    const float unit = FrameGetScreenRect().x / float(m_width);
    const HFrame host = FrameCreate(background, 0, 1, TargetHostProc, nullptr, nullptr);
    cleanup.host = host;
    FrameSetRect(host, {0, 0}, {128 * unit, 128 * unit});
    s_targets = CompassTargetCreate(host, {0, 0, 128 * unit, 128 * unit});
    CompassTargetUpdate(s_targets, {0, 0}, {0, 1}, {0, 1}, 0.016f);
    EXPECT_EQ(4u, CompassTargetGetState(s_targets).dots);
    FrameInvalidateContent(host);
    for (int i = 0; i < 4; ++i)
        DrawFrame();
    // The loop's frames leave the thread without the context the agents live in.
    PropContextSet(props.Context());
    // A dot's centre: 2000 units lie 0.1806 of the side from the disc's centre.
    const float k = 2000 * 0.000090277776f * 128;
    for (const auto& row : ROWS) {
        const float x = 64 + (row.at.x ? (row.at.x > 0 ? k : -k) : 0);
        const float y = 64 + (row.at.y ? (row.at.y > 0 ? k : -k) : 0);
        const uint32_t pixel = AtPoint(x * unit, y * unit);
        EXPECT_TRUE(Near(row.colour, pixel)) << "agent " << row.agent << ": " << std::hex << pixel;
    }
    EXPECT_TRUE(Near(0xFF000000, AtPoint(64 * unit, 64 * unit))) << "no dot at the centre";
}

// The command buttons' ring over a mid-grey background, with the served art: the band the buttons
// answer in (23/64 to 31/64 of the side from the middle, below the middle) shows the ring; the
// band's upper half, the middle and the corners leave the background as it is.
CompassAIControl* s_controls = nullptr;

uint32_t RingHostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && s_controls)
        CompassAIControlLayout(s_controls, hdr.frameId);
    return FrameDefProc(hdr, data, out);
}

TEST_F(CompassMesaTest, TheCommandRingLiesAlongTheLowerHalfOfTheBandItsButtonsAnswerIn) {
    m_archive.Put(256680, UiArt::File(*UiArt::Find(256680)));
    Start(128, 128);
    const uint32_t GREY = 0xFF808080;
    const HFrame background = Background(GREY);
    m_unit = FrameGetScreenRect().x / float(m_width);
    const HFrame host = FrameCreate(background, 0, 1, RingHostProc, nullptr, nullptr);
    FrameSetRect(host, {0, 0}, {128 * m_unit, 128 * m_unit});
    s_controls = CompassAIControlCreate({128 * m_unit, 128 * m_unit}, nullptr);
    FrameInvalidateContent(host);
    for (int i = 0; i < 4; ++i)
        DrawFrame();
    // Points of the square (y up), r from the middle in units of the side, at an angle from the
    // right-hand side: the band's middle is r = 27/64.
    const auto at = [&](float r, float degrees) {
        const float a = degrees * 3.14159265f / 180;
        return AtDial(64 + 128 * r * std::cos(a), 64 + 128 * r * std::sin(a));
    };
    constexpr float MIDDLE = 27.0f / 64;
    // The lower half of the band, under each button and past the last one.
    for (float degrees : {-150.0f, -110.0f, -80.0f, -60.0f, -40.0f, -15.0f})
        EXPECT_FALSE(Near(GREY, at(MIDDLE, degrees))) << degrees << ": " << std::hex << at(MIDDLE, degrees);
    // Its upper half, inside and outside the band, the middle and the corners.
    const std::pair<float, float> CLEAR[] = {{MIDDLE, 30},  {MIDDLE, 90}, {MIDDLE, 160}, {0.3f, -90},
                                             {0.3f, -40},   {0.0f, 0},    {0.53f, -60},  {0.53f, -20},
                                             {0.68f, -135}, {0.68f, 45}};
    for (const auto& [r, degrees] : CLEAR)
        EXPECT_TRUE(Near(GREY, at(r, degrees)))
            << r << " at " << degrees << ": " << std::hex << at(r, degrees);
    FrameDestroy(host);
    CompassAIControlFree(s_controls);
    s_controls = nullptr;
}

}  // namespace CompassMesa
