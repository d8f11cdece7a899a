// The effect monitors and the level bar of the game view under whatever a game server sends the
// character client: buffs and upkeeps of any agents and ids, renewals and removals of ids that
// never came or belong to another agent, morale, value updates and stats. Frame updates and
// queued removals run after every chunk. Nothing asserts, and every icon keeps a code of its
// monitor's form within its range.
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmEffect.h"
#include "Game/Ui/Game/Controls/GmLevelProgress.h"
#include "Game/Ui/UiIcon.h"
#include "fuzz/FuzzCliRows.h"
#include "fuzz/FuzzUiHost.h"

namespace FuzzHudEffectsLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x7B;
// Agents the corpus names: the player and a hero.
constexpr AgentId FUZZ_EFFECT_AGENTS[2] = {1, 2};

HFrame s_fuzzEffectMonitors[4];

void CheckMonitor(HFrame monitor, bool upkeepForm) {
    FuzzCheck(FrameIsValid(monitor));
    for (HFrame child = FrameGetRelative(monitor, 1, 0); child; child = FrameGetRelative(monitor, 5, child)) {
        const uint32_t code = FrameGetChildCode(child);
        if (upkeepForm) {
            FuzzCheck(code >= CTL_EFFECT_UPKEEP_FIRST && code - CTL_EFFECT_UPKEEP_FIRST < GM_EFFECT_ID_LIMIT);
        } else {
            FuzzCheck(code >= CTL_EFFECT_MISSION && code < CTL_EFFECT_SKILL_TERM);
            if (code >= CTL_EFFECT_SKILL_FIRST)
                FuzzCheck(code - CTL_EFFECT_SKILL_FIRST < SKILL_COUNT);
        }
    }
}

void CheckAndStep() {
    for (uint32_t i = 0; i < 4; ++i)
        CheckMonitor(s_fuzzEffectMonitors[i], i >= 2);
    FrameUpdateMsg update = {0.75f, 0.75f};
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    FrameRunQueuedDeletes();
    FrameLayoutRun();
}

// Every input starts from an empty character client and freshly made monitors.
void Reset() {
    FuzzUiLoadPrefs();
    CharCliContextReset();
    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    FrameComputeUiScale(1280, 1024, 1.0f);
    FrameSetTextRenderer(FrameBuiltinTextRenderer());
    UiIconCreateSkillOverlays();
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t styles = i >= 2 ? GM_EFFECT_STYLE_UPKEEP : 0;
        s_fuzzEffectMonitors[i] = FrameCreate(root, styles, 1 + i, GmEffectProc, nullptr, nullptr);
        FrameSetRect(s_fuzzEffectMonitors[i], {i % 2 ? 700.0f : 20.0f, 20.0f + 60 * float(i)}, {400, 52});
        FrameSendMsg(s_fuzzEffectMonitors[i], GM_EFFECT_MSG_AGENT,
                     reinterpret_cast<void*>(uintptr_t(FUZZ_EFFECT_AGENTS[i % 2])), nullptr);
    }
    FrameSetRect(FrameCreate(root, 0, 5, GmLevelProgressProc, nullptr, nullptr), {20, 300}, {300, 20});
    FrameLayoutRun();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzUiDummyVideo();
    static uint32_t rowCount;
    static const MsgRecvDef* rows = CharMsgRecvRows(&rowCount);
    static const FuzzCliTarget target = {PROTOCOL, rows, rowCount, Reset, CheckAndStep};
    const int result = FuzzCliRows(target, data, size);
    // The client's state goes with the controls before the next input's; a too-short input made
    // none and has no context to reset.
    if (FuzzUiDestroyFrames()) {
        UiIconShutdown();
        CharCliContextReset();
    }
    FrameModelFreeArtCache();
    return result;
}

}  // namespace FuzzHudEffectsLocal
