/*
 * Takes a screenshot in two calls with a rendered frame between them. UiScreenPrepare saves the
 * player's settings in the statics, raises them and sets s_waitComplete; UiScreenCapture, which
 * asserts that flag, picks a path, copies the back buffer, writes it and ends in Restore. Restore
 * puts the saved values back and clears the flag, so that the next UiScreenPrepare can run. The
 * statics hold a single pending screenshot, so the two calls must pair up.
 */
#include "Game/Ui/UiScreen.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Comm/CommCli.h"
#include "Game/Param/Param.h"

namespace UiScreenDetail {

constexpr uint32_t TEXT_SAVED = 1862;
constexpr uint32_t TEXT_FAILED = 1863;
// Numbers have three digits; the file pattern, the parsing of a name's last three characters and
// the "%03u" format in UiScreenMakePath all depend on this limit.
constexpr uint32_t NUMBERS = 1000;
constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t SHADOW_DETAIL = 3;

uint32_t s_waitComplete;
// Set only when UiScreenPrepare hid the interface, so Restore does not enable one that was never
// disabled.
uint32_t s_interfaceHidden;
uint32_t s_savedReflections;
uint32_t s_savedShadow;
uint32_t s_savedTextureLod;
uint32_t s_savedTerrain;

void Restore() {
    if (s_interfaceHidden) {
        s_interfaceHidden = 0;
        FrameSetRenderOverride(true);
        AvEnable();
    }
    FrameShowCursor(true);
    ModelSuppressImpostors(false);
    MapSetPref(2, s_savedTerrain);
    MapSetPref(1, s_savedReflections);
    AvPrefsSet(0, s_savedShadow);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DETAIL, s_savedTextureLod);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_DETAIL, s_savedTextureLod);
    MapApplyTerrainPrefs();
    s_waitComplete = 0;
}

void Report(const char16_t* path) {
    CommCliAddMessage(COMM_TYPE_NOTICE, TextEncode(TEXT_SAVED, TEXT_PARAM_LITERAL1, path, TEXT_PARAM_END));
}

// Writes the captured picture; true when a file was written.
bool Write(char16_t* path, const uint8_t* const* source, Coord2u dims) {
    if (!ParamGetFlag(PARAM_FLAG_BMP) &&
        GrImageSaveFile(path, source, nullptr, GR_FORMAT_XRGB_8888, dims, 1)) {
        Report(path);
        return true;
    }
    // Without JPEG (asked for or failed) the picture is a 24-bit BMP.
    char16_t bmp[PATH_CHARS];
    // The extension changes in the caller's own buffer, so Report names the file really written;
    // path must therefore have room for PATH_CHARS characters.
    PathSetExtension(bmp, path, u".bmp", PATH_CHARS);
    StrCopy(path, bmp, PATH_CHARS);
    uint8_t** target = GrImageAlloc(GR_FORMAT_RGB_888, dims, 1, nullptr);
    if (!target || !target[0])
        AssertFailed("dstBits && dstBits[0]", __FILE__, __LINE__);
    GrImageBlt(target, nullptr, GR_FORMAT_RGB_888, source, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);
    const bool written = GrImageSaveFile(path, target, nullptr, GR_FORMAT_RGB_888, dims, 1);
    GrImageFree(target);
    if (written)
        Report(path);
    return written;
}

}  // namespace UiScreenDetail

bool UiScreenIsWaiting() {
    return UiScreenDetail::s_waitComplete != 0;
}

void UiScreenPrepare(bool showInterface) {
    using namespace UiScreenDetail;
    // A second request before the capture would save the raised values as the player's own, and
    // Restore would then leave them raised.
    if (s_waitComplete)
        return;
    if (!showInterface) {
        s_interfaceHidden = 1;
        FrameSetRenderOverride(false);
        AvDisable();
    }
    FrameShowCursor(false);
    // The capture reads the back buffer after the next render: that render must draw.
    FrameRedrawScreen();
    ModelSuppressImpostors(true);
    s_savedReflections = MapGetPref(1);
    s_savedShadow = AvPrefsGet(0);
    s_savedTextureLod = GrDeviceGetModeMetric(nullptr, GrDeviceGetMode(nullptr), GR_METRIC_DETAIL);
    s_savedTerrain = MapGetPref(2);
    MapSetPref(2, 3);
    MapSetPref(1, 3);
    // Shadows are raised to at least 3 and never lowered: a saved 1 becomes 3, a saved 4 stays 4.
    AvPrefsSet(0, s_savedShadow > SHADOW_DETAIL ? s_savedShadow : SHADOW_DETAIL);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DETAIL, 0);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_DETAIL, 0);
    MapApplyTerrainPrefs();
    s_waitComplete = 1;
}

bool UiScreenMakePath(uint32_t chars, char16_t* path) {
    using namespace UiScreenDetail;
    char16_t userData[PATH_CHARS];
    InstallGetUserDataPath(userData, PATH_CHARS);
    char16_t folder[PATH_CHARS];
    PathCombine(folder, userData, u"Screens", PATH_CHARS);
    if (PathCreateDirectory(folder, PATH_CREATE_PARENTS))
        return false;
    char16_t pattern[PATH_CHARS];
    // Any extension matches, so a number counts as taken whether its picture is a .jpg or a .bmp.
    PathCombine(pattern, folder, u"vh???.???", PATH_CHARS);
    TArray<OsFindEntry> entries;
    PathFindFiles(&entries, pattern, PATH_FIND_FILES);
    bool used[NUMBERS] = {};
    uint32_t largest = 0;
    for (const OsFindEntry& entry : entries) {
        char16_t name[PATH_CHARS];
        PathGetFileName(name, entry.path, PATH_CHARS);
        const char16_t* dot = StrRChr(name, u'.');
        const uint32_t stem = uint32_t(dot ? dot - name : StrLen(name));
        if (stem < 3)
            continue;
        uint32_t number = 0;
        // Reads digits from the last three characters of the stem and stops at the first other
        // one: "vh042.jpg" gives 42, "vhabc.jpg" gives 0, a number that is never handed out.
        for (const char16_t* c = name + stem - 3; c < name + stem && *c >= u'0' && *c <= u'9'; ++c)
            number = number * 10 + uint32_t(*c - u'0');
        largest = number > largest ? number : largest;
        if (number < NUMBERS)
            used[number] = true;
    }
    // Numbering goes on after the largest and leaves gaps alone: 1, 2 and 7 give 8, an empty
    // folder gives 1. Only once 999 exists does the search take the lowest free number, with 0
    // standing for none found.
    uint32_t next = largest + 1;
    if (next >= NUMBERS) {
        next = 0;
        for (uint32_t n = 1; n < NUMBERS && !next; ++n) {
            if (!used[n])
                next = n;
        }
        if (!next)
            return false;
    }
    char16_t file[16];
    StrPrintf(file, 16, u"vh%03u.jpg", next);
    PathCombine(path, folder, file, chars);
    return true;
}

void UiScreenCapture() {
    using namespace UiScreenDetail;
    if (!s_waitComplete)
        AssertFailed("s_waitComplete", __FILE__, __LINE__);
    char16_t path[PATH_CHARS];
    // Both early returns below still go through Restore, or the cursor would stay hidden and
    // s_waitComplete would block later requests.
    if (!UiScreenMakePath(PATH_CHARS, path)) {
        CommCliAddMessage(COMM_TYPE_NOTICE, TextEncodeId(TEXT_FAILED));
        return Restore();
    }
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    if (!width || !height)
        return Restore();
    const Coord2u dims = {width, height};
    uint8_t** source = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    if (!source || !source[0])
        AssertFailed("srcBits && srcBits[0]", __FILE__, __LINE__);
    GrDeviceCapture(nullptr, GR_FORMAT_ARGB_8888, {width, height}, source[0]);
    Write(path, source, dims);
    GrImageFree(source);
    Restore();
}
