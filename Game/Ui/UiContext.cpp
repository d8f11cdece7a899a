#include "Game/Ui/UiContext.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Time.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/UiGameView.h"

#include <cstring>

namespace {
UiContext* s_uiContext;
}  // namespace

void UiContextCreate() {
    ASSERT(!s_uiContext);
    s_uiContext = NEW(UiContext);
    memset(s_uiContext, 0, sizeof(*s_uiContext));
    s_uiContext->playStart = TimeGetMinutes2001();
    s_uiContext->lastReminder = s_uiContext->playStart;
    DistrictCountsCreate();
    if (UiGameView().contextCreate)
        UiGameView().contextCreate();
}

void UiContextDestroy() {
    if (!s_uiContext)
        return;
    DistrictCountsDestroy();
    if (UiGameView().contextDestroy)
        UiGameView().contextDestroy();
    DEL(s_uiContext);
    s_uiContext = nullptr;
}

void UiContextSetAccount(const uint8_t (&key)[16]) {
    ASSERT(s_uiContext);
    if (!memcmp(s_uiContext->accountKey, key, sizeof(key)))
        return;
    DistrictCountsReset();
    if (UiGameView().contextReset)
        UiGameView().contextReset();
    memcpy(s_uiContext->accountKey, key, sizeof(key));
    s_uiContext->playStart = TimeGetMinutes2001();
    s_uiContext->lastReminder = s_uiContext->playStart;
}

UiContext* UiContextGet() {
    ASSERT(s_uiContext);
    return s_uiContext;
}

bool UiContextExists() {
    return s_uiContext != nullptr;
}

namespace {
UiGameViewApi s_uiContextGameView;
}  // namespace

void UiSetGameViewApi(const UiGameViewApi* api) {
    s_uiContextGameView = api ? *api : UiGameViewApi{};
}

const UiGameViewApi& UiGameView() {
    return s_uiContextGameView;
}
