/*
 * Keeps the interface's single UiContext and a table of game view callbacks. Creating, destroying
 * and changing the account pass on to the district counts and to the matching callback, which is
 * skipped when unset. UiContextGet and UiContextSetAccount assert that UiContextCreate has run;
 * UiContextDestroy and UiContextExists may be called without a context.
 */
#include "Game/Ui/UiContext.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Time.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/UiGameView.h"

#include <cstring>

namespace {
UiContext* s_context;
}  // namespace

void UiContextCreate() {
    ASSERT(!s_context);
    s_context = NEW(UiContext);
    memset(s_context, 0, sizeof(*s_context));
    s_context->playStart = TimeGetMinutes2001();
    s_context->lastReminder = s_context->playStart;
    DistrictCountsCreate();
    if (UiGameView().contextCreate)
        UiGameView().contextCreate();
}

void UiContextDestroy() {
    if (!s_context)
        return;
    DistrictCountsDestroy();
    if (UiGameView().contextDestroy)
        UiGameView().contextDestroy();
    DEL(s_context);
    // Cleared so that UiContextExists reports false and a second UiContextDestroy returns at once.
    s_context = nullptr;
}

void UiContextSetAccount(const uint8_t (&key)[16]) {
    ASSERT(s_context);
    if (!memcmp(s_context->accountKey, key, sizeof(key)))
        return;
    DistrictCountsReset();
    if (UiGameView().contextReset)
        UiGameView().contextReset();
    memcpy(s_context->accountKey, key, sizeof(key));
    s_context->playStart = TimeGetMinutes2001();
    s_context->lastReminder = s_context->playStart;
}

UiContext* UiContextGet() {
    ASSERT(s_context);
    return s_context;
}

bool UiContextExists() {
    return s_context != nullptr;
}

namespace {
UiGameViewApi s_uiContextGameView;
}  // namespace

void UiSetGameViewApi(const UiGameViewApi* api) {
    // Copies the table, so the caller's need not outlive the call; null puts back an empty one.
    s_uiContextGameView = api ? *api : UiGameViewApi{};
}

const UiGameViewApi& UiGameView() {
    return s_uiContextGameView;
}
