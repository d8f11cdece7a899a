#include "Game/Ui/Ui.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Event/Event.h"
#include "Engine/Model/Model.h"
#include "Game/Param/LoginInfo.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"

namespace {
LoginInfo s_loginInfo;
bool s_initialized;
// The screens that give the mapped values their meaning are not here yet: each client value
// stands for itself, over the range every such row uses.
const PrefMapping s_identityMapping[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
// The archive file of the models' layer effects and effect materials.
constexpr uint32_t UI_MODEL_EFFECTS_FILE_ID = 206255;
}  // namespace

void UiGetPrefMapping(uint32_t, const PrefMapping** table, uint32_t* count) {
    *table = s_identityMapping;
    *count = sizeof(s_identityMapping) / sizeof(s_identityMapping[0]);
}

// No window or graphics device can be made yet: the interface keeps its record and runs headless.
// The models' effect table is loaded all the same, for the models the game makes.
uint32_t UiInit(LogQueue**, const LoginInfo* info) {
    if (info)
        s_loginInfo = *info;
    ModelEffectsLoad(UI_MODEL_EFFECTS_FILE_ID, nullptr);
    s_initialized = true;
    return 1;
}

void UiCreateRoot() {}

void UiShutdown() {
    // The interface's shared art goes before the frame system it was made for.
    DlgMsgReleaseImageList();
    CtlTextMlSetBullet(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    s_loginInfo = LoginInfo{};
    s_initialized = false;
}

// The FpsLimit preference does not cap it yet.
void UiSetFrameRateLimit(uint32_t fps) {
    uint32_t limit = fps ? fps : UI_FRAME_RATE_UNLIMITED;
    if (limit < UI_FRAME_RATE_MIN)
        limit = UI_FRAME_RATE_MIN;
    if (limit > UI_FRAME_RATE_UNLIMITED)
        limit = UI_FRAME_RATE_UNLIMITED;
    if (const uint32_t forced = ParamGetValue(PARAM_VALUE_FPS))
        limit = forced;
    if (EvtGetFrameRate() != limit)
        EvtSetFrameRate(limit);
}
