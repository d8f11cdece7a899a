#include "Game/Ui/Game/GmApi.h"

#include "Game/Ui/Game/Attrib/AttribFrame.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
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
    GmViewSetDialogProc(GM_DLG_ATTRIBUTES, AttribFrameProc);
}

void GmApiUnregister() {
    UiSetGameViewApi(nullptr);
    GmViewSetDialogProc(GM_DLG_ATTRIBUTES, nullptr);
}
