/*
 * Reports the family of the gamepad in use and turns a link id, a UTF-8 address or a UTF-16
 * address into one narrow string, which goes out to the frames as UI_MSG_OPEN_URL.
 */
#include "Game/Ui/UiApi.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsGamepad.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Url.h"
#include "Engine/Frame/Frame.h"
#include "Game/Ui/UiMsg.h"

uint32_t UiGetPadFamily() {
    const int32_t pad = FrameGetGamepadIndex();
    if (pad < 0)
        return 0;
    // An index beyond the input layer's range still counts as a pad, with family 1.
    if (uint32_t(pad) >= OS_INPUT_MAX_GAMEPADS)
        return 1;
    return OsInputGetGamepadFamily(uint32_t(pad));
}

namespace {
// Long enough for every address a link id or a page name builds.
constexpr uint32_t UI_URL_CHARS = 256;
}  // namespace

void UiOpenUrl(uint32_t urlId) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < URL_IDS);
    char url[UI_URL_CHARS];
    UrlBuildPage(urlId, UI_URL_CHARS, url);
    ASSERT(url[0]);
    FrameBroadcastMsg(UI_MSG_OPEN_URL, url, nullptr);
}

void UiOpenUrlString(const char* url) {
    ASSERT(url);
    ASSERT(url[0]);
    FrameBroadcastMsg(UI_MSG_OPEN_URL, url, nullptr);
}

void UiOpenUrlWide(const char16_t* url) {
    ASSERT(url);
    ASSERT(url[0]);
    // One UTF-16 unit needs at most three UTF-8 bytes.
    char utf8[UI_URL_CHARS * 3];
    StrWideToUtf8(utf8, url, sizeof(utf8));
    ASSERT(utf8[0]);
    FrameBroadcastMsg(UI_MSG_OPEN_URL, utf8, nullptr);
}
