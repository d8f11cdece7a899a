#include "Game/Ui/Game/GmApi.h"

#include "Game/Ui/Game/AgentText/AgentText.h"
#include "Game/Ui/Game/Attrib/AttribFrame.h"
#include "Game/Ui/Game/Compass/Compass.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmBundle.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Game/Ui/Game/Controls/GmDmgMonitor.h"
#include "Game/Ui/Game/Controls/GmLevelProgress.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmSkMonitor.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmSkDialogs.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/UiGameView.h"

void GmSkillIconsAcquire() {
    Controls::SkillImage::AcquireIconTextureCache();
}

void GmSkillIconsRelease() {
    Controls::SkillImage::ReleaseIconTextureCache();
}

void GmSkillIconsFlush() {
    Controls::SkillImage::TrimIconTextureCache();
}

void GmSkillIconsPreload(uint32_t count, const uint32_t* fileIds) {
    Controls::SkillImage::PreloadIcons(count, fileIds);
}

namespace {

// The skill lists' remembered group states end with the game interface.
void GmGameContextDestroy() {
    SkillListContext::Clear();
    GmContextDestroy();
}

}  // namespace

void GmApiRegister() {
    static const UiGameViewApi API = {
        GmContextCreate,       GmGameContextDestroy, GmContextReset,      GmCamSetFov,
        GmCamSetRotationSpeed, GmCamSpawnView,       GmSkillIconsAcquire, GmSkillIconsRelease,
        GmSkillIconsFlush,     GmSkillIconsPreload,  GmViewProc,          GmSkGetDescriptionRangeEx,
    };
    UiSetGameViewApi(&API);
    static const GmViewAgentTextOps AGENT_TEXTS = {AgentTextInit, AgentTextUpdate, AgentTextDestroy,
                                                   AgentTextOnViewMsg};
    GmViewSetAgentTextOps(&AGENT_TEXTS);
    GmViewSetHudProc(113, GmSkBarProc);
    GmViewSetHudProc(114, GmSkMonitorProc);
    GmViewSetHudProc(116, GmSkWarmupProc);
    GmViewSetHudProc(126, GmWeaponBarProc);
    GmViewSetHudProc(120, GmAgentStatusProc);
    GmViewSetHudProc(121, GmAgentStatusProc);
    GmViewSetHudProc(123, GmAgentSelectionProc);
    GmViewSetHudProc(85, GmLevelProgressProc);
    GmViewSetHudProc(11, GmBundleProc);
    GmViewSetHudProc(15, GmDmgMonitorProc);
    GmViewSetHudQueueEntry(106, GmBundleBlurbBuilder);
    GmViewSetHudProc(COMPASS_HUD_CHILD, CompassFrameProc);
    GmViewSetDialogProc(GM_DLG_ATTRIBUTES, AttribFrameProc);
    GmViewSetHudProc(124, QuestTaskTrackerProc);
    GmViewSetDialogProc(GM_DLG_QUEST, QuestLogProc);
    GmViewSetDialogProc(GM_DLG_SKILL_CAPTURE, DlgSkillCaptureProc);
    GmViewSetDialogProc(GM_DLG_SKILL_PLACE, DlgSkillPlaceProc);
    GmViewSetDialogProc(GM_DLG_SKILL_TOME, SkillTomeProc);
    static const GmWeaponSlotTipProcs WEAPON_TIPS = {GmTipItemProc, GmTipItemPairProc};
    GmWeaponSlotSetTipProcs(&WEAPON_TIPS);
    static const GmViewMissionOps MISSION = {GmMissionStatusProc, GmNotifyTextProc,  GmOverlayProc,
                                             GmQuestCompleteProc, ScoreSummaryProc, GmMatchShow};
    GmViewSetMissionOps(&MISSION);
    GmViewSetHudProc(90, GmMissionProgressProc);
    GmViewSetHudProc(7, GmPerfProc);
    ScoreSetHighlightProc(CompassQuestEffectProc);
}

void GmApiUnregister() {
    UiSetGameViewApi(nullptr);
    GmViewSetAgentTextOps(nullptr);
    for (const uint32_t code :
         {113u, 114u, 116u, 124u, 126u, 120u, 121u, 123u, 85u, 11u, 15u, COMPASS_HUD_CHILD})
        GmViewSetHudProc(code, nullptr);
    GmViewSetHudQueueEntry(106, nullptr);
    GmViewSetDialogProc(GM_DLG_ATTRIBUTES, nullptr);
    GmViewSetDialogProc(GM_DLG_QUEST, nullptr);
    for (const uint32_t dialog : {GM_DLG_SKILL_CAPTURE, GM_DLG_SKILL_PLACE, GM_DLG_SKILL_TOME})
        GmViewSetDialogProc(dialog, nullptr);
    GmWeaponSlotSetTipProcs(nullptr);
    GmViewSetMissionOps(nullptr);
    GmViewSetHudProc(90, nullptr);
    GmViewSetHudProc(7, nullptr);
    ScoreSetHighlightProc(nullptr);
}
