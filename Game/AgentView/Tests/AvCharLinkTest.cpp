// Linked objects and effect models on written model files: the link key of each type, the fade-out
// behind a trigger, the removals death and model changes make, the bang marker, and effect models
// linked into the character or made ghosts at it or at a recorded point.
#include "Base/Rtl/Exe/File.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"

namespace {

using namespace IAgentView;
using AvTest::CTestChar;

constexpr uint32_t MAIN = 0x5F19EA9B;
constexpr uint32_t OFF = 0x0932B878;
constexpr uint32_t FALLBACK = 0x8EBF;

float s_linkParticleLife = 0;

class AvCharLink : public AvTest::AvCharPlayWorld {
protected:
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        s_linkParticleLife = 0;
        AvGhostSetStopEmittersProc([](HModel, bool) { return s_linkParticleLife; });
    }
    void TearDown() override {
        AvGhostSetStopEmittersProc(nullptr);
        AvCharPlayWorld::TearDown();
    }
    // A character whose model has the two hand points and a point of key 77.
    CTestChar* Holder(AgentId id, float skeletonScale = 0) {
        Testing::ModelFileWriter w = AvTest::CharModelWriter({{1}});
        w.linkPoints = {{MAIN, {1, 0, 0}, 0, 0}, {OFF, {-1, 0, 0}, 0, 0}, {77, {0, 0, -9}, 0, 0}};
        w.skeletonScale = skeletonScale;
        return CharWithModel(id, Load(WriteModel("holder" + std::to_string(id) + ".mdl", w)));
    }
    // A model file hanging under a key.
    std::u16string Thing(const std::string& name, uint32_t linkKey) {
        Testing::ModelFileWriter w = AvTest::CharModelWriter({{1}});
        w.linkKey = linkKey;
        return WriteModel(name, w);
    }
    static std::vector<std::string> Objects(CChar* view) {
        std::vector<std::string> out;
        for (LinkObject* o = view->m_linkList.Head(); o; o = view->m_linkList.Next(o))
            out.push_back(std::to_string(o->type) + "/" + std::to_string(o->key) +
                          (o->detaching ? " fading" : "") + (o->models[1] ? " x2" : ""));
        return out;
    }
    static uint32_t Live() {
        uint32_t live, retired, free;
        AvGhostCounts(&live, &retired, &free);
        return live;
    }
};

TEST_F(AvCharLink, EachTypeHangsAtItsKeyOrTheFallbackPoint) {
    CTestChar* view = Holder(5);
    HModel own77 = Load(Thing("k77.mdl", 77));
    HModel own78 = Load(Thing("k78.mdl", 78));
    HModel own0 = Load(Thing("k0.mdl", 0));
    struct Case {
        uint32_t type;
        HModel model;
        uint32_t i;
        uint32_t key;
    };
    const Case cases[] = {
        {0, own0, 0, MAIN},      {9, own0, 0, MAIN}, {8, own0, 0, OFF},       {4, own0, 0, OFF},
        {5, own0, 1, MAIN},      {7, own0, 1, MAIN}, {10, own0, 0, FALLBACK}, {2, own0, 0, FALLBACK},
        {3, own77, 0, FALLBACK}, {1, own77, 0, 77},  {6, own78, 0, FALLBACK}, {11, own0, 0, FALLBACK},
        {1, own0, 0, FALLBACK},  {12, own77, 0, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->LinkKeyFor(c.type, c.model, c.i), c.key) << c.type << " " << c.i;
    // A transformed character's model decides.
    view->m_animDataAlt = AvCharAnimGet(Load(Thing("alt.mdl", 0)), false);
    EXPECT_EQ(view->LinkKeyFor(0, own0, 0), FALLBACK);
    EXPECT_EQ(view->LinkKeyFor(1, own77, 0), FALLBACK);
}

TEST_F(AvCharLink, ObjectsComeTwoModelsForPairedTypesAndTakeTheSkeletonsScale) {
    CTestChar* view = Holder(5);
    const std::u16string file = Thing("thing.mdl", 0);
    view->AddLinkObject(5, 0, file.c_str(), 2.0f, 0);
    view->AddLinkObject(9, 0, file.c_str(), 2.0f, 0);
    EXPECT_EQ(Objects(view), (std::vector<std::string>{"5/0 x2", "9/0"}));
    EXPECT_EQ(ModelGetScale(view->m_linkList.Tail()->models[0]), 2.0f);
    CTestChar* big = Holder(6, 3.0f);
    big->AddLinkObject(9, 0, file.c_str(), 2.0f, 0);
    EXPECT_EQ(ModelGetScale(big->m_linkList.Head()->models[0]), 3.0f);
    CTestChar* dead = Holder(7);
    dead->m_charFlags |= CHAR_FLAG_DEAD;
    dead->AddLinkObject(9, 0, file.c_str(), 1.0f, 0);
    EXPECT_TRUE(Objects(dead).empty());
}

// With particles still alive an object fades behind a type-21 trigger; a unique add of the same
// type and key makes a new one beside it; the trigger then takes only the fading one.
TEST_F(AvCharLink, AnObjectWithLiveParticlesFadesOutBeforeItGoes) {
    CTestChar* view = Holder(5);
    const std::u16string file = Thing("aura.mdl", 77);
    view->AddLinkObject(1, 4, file.c_str(), 1.0f, 1);
    view->AddLinkObject(1, 4, file.c_str(), 1.0f, 1);
    EXPECT_EQ(Objects(view), std::vector<std::string>{"1/4"});
    s_linkParticleLife = 0.5f;
    view->RemoveLinkObjects(1, 4);
    EXPECT_EQ(Objects(view), std::vector<std::string>{"1/4 fading"});
    ASSERT_TRUE(view->FindTrigger(21));
    view->AddLinkObject(1, 4, file.c_str(), 1.0f, 1);
    EXPECT_EQ(Objects(view), (std::vector<std::string>{"1/4 fading", "1/4"}));
    AvTriggerTick(0.6f);
    EXPECT_EQ(Objects(view), std::vector<std::string>{"1/4"});
    s_linkParticleLife = 0;
    view->RemoveLinkObjects(1, 4);
    EXPECT_TRUE(Objects(view).empty());
}

TEST_F(AvCharLink, DeathKeepsAurasAndAModelChangeTakesAllButTypeEleven) {
    CTestChar* view = Holder(5);
    const std::u16string file = Thing("obj.mdl", 0);
    for (uint32_t type : {1u, 0u, 11u, 6u})
        view->AddLinkObject(type, 0, file.c_str(), 1.0f, 0);
    s_linkParticleLife = 1.0f;
    view->RemoveAllLinkObjectsExcept(false, 1);
    EXPECT_EQ(Objects(view), (std::vector<std::string>{"1/0", "0/0 fading", "11/0 fading", "6/0 fading"}));
    view->RemoveAllLinkObjectsExcept(true, 11);
    EXPECT_EQ(Objects(view), std::vector<std::string>{"11/0 fading"});
    AvTriggerTick(1.5f);
    EXPECT_TRUE(Objects(view).empty());
}

TEST_F(AvCharLink, TheBangMarkerShowsOneIdAndAnUnknownIdKeepsIt) {
    CTestChar* view = Holder(5);
    view->SetBang(2);
    ASSERT_EQ(Objects(view), std::vector<std::string>{"3/2"});
    char16_t name[260], expected[3];
    ModelGetFileName(view->m_linkList.Head()->models[0], 260, name);
    MakeArchiveFilePath(266104, expected);
    EXPECT_EQ(std::u16string(name), std::u16string(expected, 2));
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_BANG);
    LinkObject* shown = view->m_linkList.Head();
    view->SetBang(2);
    EXPECT_EQ(view->m_linkList.Head(), shown);
    EXPECT_EQ(Objects(view), std::vector<std::string>{"3/2"});
    view->SetBang(6);
    EXPECT_EQ(Objects(view), std::vector<std::string>{"3/6"});
    view->SetBang(8);
    EXPECT_TRUE(log.Contains("bang 8 is unknown"));
    EXPECT_EQ(Objects(view), std::vector<std::string>{"3/6"});
    view->ClearBang();
    EXPECT_TRUE(Objects(view).empty());
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_BANG);
}

// A ready file builds at once: one that hangs under a key the character has is linked into its
// model, a beam or an unkeyed one becomes a ghost at the character (attached when asked) or at
// the recorded point.
TEST_F(AvCharLink, EffectModelsAreLinkedOrBecomeGhosts) {
    CTestChar* view = Holder(5);
    const std::u16string keyed = Thing("keyed.mdl", MAIN);
    const std::u16string loose = Thing("loose.mdl", 0);
    const uint32_t before = Live();
    view->PlayEffectPath(keyed.c_str(), 0);
    EXPECT_EQ(Live(), before) << "linked into the character's model";
    view->PlayEffectPath(loose.c_str(), 0);
    EXPECT_EQ(Live(), before + 1);

    PendingGhost* at = CreatePendingGhost(view, loose.c_str(), 0, 2.0f, PENDING_MODE_AT_POSITION);
    SetPendingGhost(at, 0, 0, 0, Vec3{300, 400, -7}, 0);
    SubmitPendingGhost(at);
    EXPECT_EQ(Live(), before + 2);

    PendingGhost* wade = CreatePendingGhost(view, loose.c_str(), 0, 0, PENDING_MODE_LINK);
    SetPendingGhost(wade, 0, GHOST_FLAG_WATER_EFFECT, 0, Vec3{0, 0, 0}, 0);
    SubmitPendingGhost(wade);
    CGhost* ghost = AvGhostFindWaterEffect(5);
    ASSERT_TRUE(ghost) << "a water effect follows its character";
    EXPECT_TRUE(ghost->flags & GHOST_FLAG_FOLLOW_AGENT);
    EXPECT_EQ(ghost->agent, 5u);
    EXPECT_EQ(AvCharPendingCount(), 0u);
}

}  // namespace

#include "Engine/Model/ModelPreload.h"
#include "Testing/ModelPackWriter.h"
#include "Testing/TempArchive.h"

#include <chrono>
#include <thread>

namespace AvCharLinkTestLocal {

namespace {

using namespace IAgentView;

// Files of the archive whose download has not finished: the model layer is asked only once they
// have arrived.
bool s_arrived = false;

class AvCharPending : public AvTest::AvCharPlayWorld {
protected:
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        s_arrived = false;
        AvCharPendingSetReadyProc([](const char16_t* file) { return s_arrived ? ModelPreload(file) : 0u; });
        ASSERT_TRUE(archive.Ok());
    }
    void TearDown() override {
        AvCharPendingSetReadyProc(nullptr);
        AvCharPlayWorld::TearDown();
        ModelPreloadClear();
    }
    // A packed model file put into the archive and bloated as the download does.
    void Arrive(uint32_t file) {
        const Testing::Bytes packed =
            Testing::PackContainer(2, {{3000, Testing::PackedGeometry({Testing::PackedBox(5, 10)}, 0, 0)},
                                       {3001, Testing::PackedSkeleton({{0, 0, 0}}, {})}});
        archive.Put(file, std::string(packed.begin(), packed.end()));
        ASSERT_TRUE(MdlBloat(file, uint32_t(packed.size()), packed.data(), nullptr));
    }
    static PendingGhost* Submit(CChar* owner, uint32_t file, uint32_t mode, const Vec3& at, AgentId target) {
        char16_t path[3];
        MakeArchiveFilePath(file, path);
        PendingGhost* p = CreatePendingGhost(owner, path, 0, 1.0f, mode);
        SetPendingGhost(p, 0, 0, 0, at, target);
        SubmitPendingGhost(p);
        return p;
    }
    static uint32_t Live() {
        uint32_t live, retired, free;
        AvGhostCounts(&live, &retired, &free);
        return live;
    }
    Testing::TempArchive archive;
};

// The effect waits without a time limit and is built on the first frame after its file is in.
TEST_F(AvCharPending, AnEffectWaitsForItsFileAndIsBuiltOnceItHasArrived) {
    AvTest::CTestChar* view = Char(5, 1);
    const uint32_t before = Live();
    Submit(view, 0x6105, PENDING_MODE_AT_POSITION, Vec3{250, -40, -3}, 0);
    for (uint32_t frame = 0; frame < 100; ++frame)
        AvCharPendingTick();
    EXPECT_EQ(AvCharPendingCount(), 1u);
    EXPECT_EQ(Live(), before);
    view->SetPosition(Vec3{900, 900, 0});
    Arrive(0x6105);
    s_arrived = true;
    // The model layer reads the file in the background: frames until it has, however long a
    // loaded machine takes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (AvCharPendingCount() && std::chrono::steady_clock::now() < limit) {
        ModelPreloadTick();
        AvCharPendingTick();
        if (AvCharPendingCount())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(AvCharPendingCount(), 0u);
    EXPECT_EQ(Live(), before + 1);
}

// A character's teardown takes its waiting effects and those aimed at it.
TEST_F(AvCharPending, TeardownFreesTheOwnersRecordsAndThoseAimedAtIt) {
    AvTest::CTestChar* a = Char(5, 1);
    AvTest::CTestChar* b = Char(6, 1);
    Submit(a, 0x6106, 0, a->Position(), 0);
    Submit(b, 0x6107, 0, b->Position(), 5);
    Submit(b, 0x6108, 0, b->Position(), 0);
    ASSERT_EQ(AvCharPendingCount(), 3u);
    AvCharPendingRemove(a);
    EXPECT_EQ(AvCharPendingCount(), 1u);
    AvManagerRemove(b);
    EXPECT_EQ(AvCharPendingCount(), 0u) << "the view's teardown";
}

}  // namespace

}  // namespace AvCharLinkTestLocal

#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Url.h"
#include "Game/Download/Download.h"
#include "Game/Download/DownloadBloat.h"
#include "Net/FileCli/FcProto.h"
#include "Net/FileCli/FcSrv.h"
#include "Net/FileCli/FileCli.h"
#include "Testing/FilePeer.h"

#include <arpa/inet.h>

#include <cstring>
#include <memory>

namespace AvCharLinkDownloadLocal {

namespace {

using namespace IAgentView;

constexpr uint32_t EFFECT_FILE = 0x61F0;

// The file servers' name resolves to 127.0.0.6 only.
std::string s_fileHost;
uint32_t ResolveFileHost(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
    *count = 0;
    if (s_fileHost != host || !maxAddrs)
        return 1;
    addrs[(*count)++] = htonl(0x7F000006u);
    return 0;
}

// The content download on the test archive, fetching from a loopback file server that greets
// only when the test lets it, so that the effect's file arrives in the middle of the test.
class AvCharPendingDownload : public AvTest::AvCharPlayWorld {
protected:
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        ASSERT_TRUE(m_archive.Ok());
        char16_t name[128];
        DnsNameBuild(DNS_BASE_SERVER, u"File", 1, int32_t(AppGetProgramId()), 128, name, 0);
        s_fileHost = Testing::Utf8(name);
        AddrLookupSetResolver(ResolveFileHost);
        m_profile = Testing::Wide(m_dir.File("port.ini"));
        FcSrvSetProfilePath(m_profile.c_str());
        const Testing::Bytes packed =
            Testing::PackContainer(2, {{3000, Testing::PackedGeometry({Testing::PackedBox(5, 10)}, 0, 0)},
                                       {3001, Testing::PackedSkeleton({{0, 0, 0}}, {})}});
        m_store.Add({EFFECT_FILE, EFFECT_FILE, std::string(packed.begin(), packed.end()), {}});
        m_peer = std::make_unique<Testing::FilePeer>(&m_store, 6);
        ASSERT_NE(0, m_peer->Port());
        m_peer->SetAutoHello(false);
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"File", u"ClientPort", m_peer->Port(), 0);
        ASSERT_TRUE(ProfileSave(profile, m_profile.c_str()));
        ProfileClose(profile);
        DownloadConnectFileClient();
        FileCliStart(ArchiveGetExe(m_archive.Handle()), nullptr, 0);
        m_started = true;
        DownloadEnable(true);
        ModelPreloadSetDownloadProc(DownloadModelFile);
    }
    void TearDown() override {
        ModelPreloadSetDownloadProc(nullptr);
        DownloadEnable(false);
        if (m_started) {
            FileCliQuit();
            FileCliDestroy();
        }
        FileCliSetBloaters(nullptr, nullptr);
        FileCliSetDoneProc(nullptr, nullptr);
        m_peer.reset();
        FcSrvSetProfilePath(nullptr);
        AddrLookupSetResolver(nullptr);
        AvCharPlayWorld::TearDown();
        ModelPreloadClear();
    }
    // How often the server was asked for a file.
    uint32_t TimesRequested(uint32_t fileId) {
        uint32_t times = 0;
        for (const std::string& m : m_peer->ClientLog()) {
            if (m.size() < 12 || uint8_t(m[1]) != FC_CLI_REQUEST || m.size() == FC_CONNECT_DATA_BYTES)
                continue;
            for (size_t at = 4; at + 8 <= m.size(); at += 8) {
                uint32_t id;
                memcpy(&id, m.data() + at, 4);
                times += id == fileId;
            }
        }
        return times;
    }
    static uint32_t Live() {
        uint32_t live, retired, free;
        AvGhostCounts(&live, &retired, &free);
        return live;
    }

    Testing::TempArchive m_archive;
    std::u16string m_profile;
    Testing::FilePeerStore m_store;
    std::unique_ptr<Testing::FilePeer> m_peer;
    bool m_started = false;
};

// An effect whose model file is in no archive asks the download for it, waits while the server
// stays silent, and is built on the first frame after the file has been stored and expanded.
TEST_F(AvCharPendingDownload, AnEffectWaitsForItsDownloadAndIsBuiltWhenTheFileHasArrived) {
    AvTest::CTestChar* view = Char(5, 1);
    const uint32_t before = Live();
    char16_t path[3];
    MakeArchiveFilePath(EFFECT_FILE, path);
    PendingGhost* p = CreatePendingGhost(view, path, 0, 1.0f, PENDING_MODE_AT_POSITION);
    SetPendingGhost(p, 0, 0, 0, Vec3{250, -40, -3}, 0);
    SubmitPendingGhost(p);
    ASSERT_TRUE(m_peer->WaitConnections(1, 120000)) << "the download went to the file server";
    for (uint32_t frame = 0; frame < 50; ++frame) {
        DownloadRunQueued();
        ModelPreloadTick();
        AvCharPendingTick();
        ExeSleep(1);
    }
    EXPECT_EQ(AvCharPendingCount(), 1u);
    EXPECT_EQ(Live(), before);
    EXPECT_FALSE(ArchiveFileExists(nullptr, EFFECT_FILE, 0));

    m_peer->ReleaseHello();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (AvCharPendingCount() && std::chrono::steady_clock::now() < limit) {
        DownloadRunQueued();
        ModelPreloadTick();
        AvCharPendingTick();
        if (AvCharPendingCount())
            ExeSleep(1);
    }
    ASSERT_EQ(AvCharPendingCount(), 0u);
    EXPECT_EQ(Live(), before + 1);
    EXPECT_TRUE(ArchiveFileExists(nullptr, EFFECT_FILE, 2)) << "expanded as it was stored";
    EXPECT_EQ(TimesRequested(EFFECT_FILE), 1u);
}

}  // namespace

}  // namespace AvCharLinkDownloadLocal
