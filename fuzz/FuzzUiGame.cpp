// The state driver under the game-state clients' messages as a server's data makes them: an input
// is a run of steps, each one of the driver's twenty messages with a payload record filled from
// the bytes, sent to a "Game" frame over stand-in screens. Whatever the run, nothing asserts and
// after every step the interface answers one of its states.
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/GcInt.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/PropScope.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzUiHost.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzUiGameLocal {

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_size > 0; }
    uint32_t Byte() {
        if (!m_size)
            return 0;
        --m_size;
        return *m_data++;
    }
    uint32_t Word() { return Byte() | (Byte() << 8) | (Byte() << 16) | (Byte() << 24); }
    void Fill(void* out, size_t bytes) {
        auto* p = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < bytes; ++i)
            p[i] = uint8_t(Byte());
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// The screens only exist; the scene answers a state the bytes chose.
uint32_t s_sceneState;
uint32_t Screen(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.frameId && hdr.msgId == UI_PREGAME_MSG_GET_STATE && out) {
        *static_cast<uint32_t*>(out) = s_sceneState;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
const UiGameScreens SCREENS = {Screen, Screen, Screen, Screen, Screen, Screen, Screen};

const MissionLinkOps LINK = {
    [] {},
    [](uint32_t, uint32_t, uint32_t, uint32_t, const char16_t*, const uint8_t (&)[16], const uint8_t (&)[16],
       uint32_t) {},
    [](uint32_t, uint32_t, const NetAddr&, uint32_t, uint32_t, uint32_t) {},
    [](uint32_t) {},
    [] {},
    [](uint32_t) {},
    [](uint8_t (&guid)[16]) { memset(guid, 0, 16); },
    [](uint32_t) {},
    [](float, void (*)()) {},
    [](void (*)()) {},
    [](uint32_t* text, uint32_t* audio) { *text = *audio = 0; },
};

bool Listed(uint32_t state) {
    return state <= 5 || (state >= 7 && state <= 10);
}

void Step(Reader* r) {
    const uint32_t msg = UI_GAME_MESSAGE_IDS[r->Byte() % UI_GAME_MESSAGES];
    s_sceneState = r->Byte() % 6;
    // Every payload is a record of words from the bytes; the pointers it carries point at data
    // that lives for the call.
    uint32_t words[16];
    r->Fill(words, sizeof(words));
    std::vector<char16_t> text(r->Byte() % 24 + 1, 0);
    for (size_t i = 0; i + 1 < text.size(); ++i)
        text[i] = char16_t(r->Byte() | (r->Byte() << 8));
    uint32_t result = 0xFFFFFFFF;
    uint32_t state = 0;
    switch (msg) {
        case UI_MSG_MAP_LOAD: {
            UiGameMapLoad load = {};
            memcpy(&load.mapId, words, sizeof(uint32_t) * 6);
            load.result = &result;  // no file: the map does not load
            FrameBroadcastMsg(msg, &load, nullptr);
            FuzzCheck(result == 0);
            break;
        }
        case UI_MSG_SERVER_DIALOG:
            FrameBroadcastMsg(msg, (words[0] & 1) ? text.data() : nullptr, nullptr);
            break;
        case UI_MSG_PARTY_PROMPT: {
            UiGamePartyPrompt prompt = {words[0], (words[1] & 1) ? text.data() : nullptr};
            FrameBroadcastMsg(msg, &prompt, nullptr);
            break;
        }
        case UI_MSG_SKILL_ICONS_PRELOAD: {
            UiGameSkillIcons icons = {words[0] % 8, words + 1};
            FrameBroadcastMsg(msg, &icons, nullptr);
            break;
        }
        case UI_MSG_GET_UI_STATE:
            FrameBroadcastMsg(msg, nullptr, &state);
            FuzzCheck(Listed(state));
            break;
        default:
            FrameBroadcastMsg(msg, (words[15] & 3) ? words : nullptr, nullptr);
            break;
    }
    FrameRunQueuedDeletes();
    FuzzCheck(Listed(UiGetState()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14)
        return 0;
    static Testing::PropScope s_props;
    FuzzUiLoadPrefs();
    static const bool s_ready = [] {
        TimeContextSet(132223104000000000ull, 1000);
        GcSetContext(EvtContextGet());
        MissionCliSetLinkOps(&LINK);
        UiGameSetScreens(&SCREENS);
        DistrictCountsCreate();
        return true;
    }();
    (void)s_ready;
    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    const HFrame game = FrameCreate(root, 0, 2, UiGameProc, nullptr, u"Game");
    Reader r(data, size);
    for (int steps = 0; r.More() && steps < 200; ++steps)
        Step(&r);
    FrameDestroy(game);
    FrameDestroyRoot();
    FrameRunQueuedDeletes();
    FrameReleaseDeadIds();
    FuzzCheck(FrameLiveCount() == 0);
    TextReleaseBuffers();
    return 0;
}

}  // namespace FuzzUiGameLocal
