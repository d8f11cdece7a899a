#include "Game/Ui/Game/GmApi.h"

#include "Game/Ui/Game/AgentText/AgentText.h"
#include "Game/Ui/Game/Attrib/AttribFrame.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmSkMonitor.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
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

void GmApiRegister() {
    static const UiGameViewApi API = {
        GmContextCreate,       GmContextDestroy,    GmContextReset,      GmCamSetFov,
        GmCamSetRotationSpeed, GmCamSpawnView,      GmSkillIconsAcquire, GmSkillIconsRelease,
        GmSkillIconsFlush,     GmSkillIconsPreload, GmViewProc,
    };
    UiSetGameViewApi(&API);
    static const GmViewAgentTextOps AGENT_TEXTS = {AgentTextInit, AgentTextUpdate, AgentTextDestroy,
                                                   AgentTextOnViewMsg};
    GmViewSetAgentTextOps(&AGENT_TEXTS);
    GmViewSetHudProc(113, GmSkBarProc);
    GmViewSetHudProc(114, GmSkMonitorProc);
    GmViewSetHudProc(116, GmSkWarmupProc);
    GmViewSetHudProc(126, GmWeaponBarProc);
    GmViewSetDialogProc(GM_DLG_ATTRIBUTES, AttribFrameProc);
    static const GmWeaponSlotTipProcs WEAPON_TIPS = {GmTipItemProc, GmTipItemPairProc};
    GmWeaponSlotSetTipProcs(&WEAPON_TIPS);
}

void GmApiUnregister() {
    UiSetGameViewApi(nullptr);
    GmViewSetAgentTextOps(nullptr);
    for (const uint32_t code : {113u, 114u, 116u, 126u})
        GmViewSetHudProc(code, nullptr);
    GmViewSetDialogProc(GM_DLG_ATTRIBUTES, nullptr);
    GmWeaponSlotSetTipProcs(nullptr);
}
