/*
 * Starts and ends the interface over a graphics device and keeps the services that go with it:
 * display mode, frame rate, tuning, fonts and small lookups. UiInit copies the login record,
 * creates and checks the device, starts the frame system and then applies preferences, fonts and
 * tuning to it. UiCreateRoot comes after that, because it needs the running frame system and the
 * loaded tuning. UiShutdown may follow a start that stopped half way: one flag tells it whether
 * the frame system ran. The record, the mock device and the tuning are file-level state that the
 * getters hand out by pointer.
 */
#include "Game/Ui/Ui.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/UiError.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc.h"
#include "Engine/Sound/Sound.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Alert/Alert.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Param/LoginInfo.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiTabard.h"
#include "Game/Ui/UiContext.h"
#include "Game/Ui/UiDump.h"
#include "Game/Ui/UiGameView.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiRoot.h"

#include <cmath>

namespace UiDetail {

// Preferences the start reads, by number.
enum : uint32_t {
    // The prefix tells which accessor a number belongs to: FLAG_ goes with PrefGetFlag, VALUE_
    // with PrefGetValue and ENUM_ with PrefGetEnum.
    FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,
    FLAG_WINDOWED = 46,
    FLAG_VERTICAL_SYNC = 65,
    FLAG_WINDOWED_FULLSCREEN = 83,
    FLAG_ENABLE_GAMEPAD = 93,
    FLAG_DPI_SCALING = 94,
    FLAG_HD_UI = 97,
    VALUE_FULLSCREEN_GAMMA = 8,
    VALUE_LANGUAGE = 10,
    VALUE_LANGUAGE_AUDIO = 11,
    VALUE_LAST_DEVICE = 12,
    VALUE_REFRESH = 13,
    VALUE_SCREEN_SIZE_X = 14,
    VALUE_SCREEN_SIZE_Y = 15,
    VALUE_TEXTURE_LOD = 21,
    VALUE_TEX_FILTER_MODE = 22,
    VALUE_WINDOW_POS_X = 29,
    VALUE_WINDOW_POS_Y = 30,
    VALUE_WINDOW_SIZE_X = 31,
    VALUE_WINDOW_SIZE_Y = 32,
    VALUE_CAMERA_FOV = 35,
    VALUE_CAMERA_ROTATION_SPEED = 36,
    VALUE_SCREEN_BORDERLESS = 37,
    VALUE_MOBILE_UI_SCALE = 40,
    VALUE_GAMEPAD_CURSOR_SPEED = 41,
    ENUM_MULTISAMPLE = 1,
    ENUM_SHADER_QUALITY = 3,
    ENUM_UI_SCALE = 6,
    ENUM_FPS_LIMIT = 7,
};

// Device metrics beside the named ones.
constexpr uint32_t METRIC_DEVICE_ID = 17;
constexpr uint32_t METRIC_VENDOR_ID = 18;
constexpr uint32_t METRIC_DISPLAY_REFRESH = 22;
constexpr uint32_t EVENT_DRIVER_ERROR = 8;
constexpr uint32_t NOSHADERS_CAPS = 0x3008000;
// The full-screen size used when the saved one is not among the display's modes or a safe display
// is asked for.
constexpr uint32_t SAFE_WIDTH = 800;
constexpr uint32_t SAFE_HEIGHT = 600;
// Used both to look up the saved size in the mode table and as the full-screen colour depth, so
// the two must stay the same number. The fallback modes bring their own depths.
constexpr uint32_t MODE_DEPTH = 24;
constexpr uint32_t UI_TEXT_STYLES = 15;

// Built-in texts and link ids of the start's alerts.
constexpr uint32_t TEXT_NO_DEVICE = 59;
constexpr uint32_t TEXT_DRIVER_ERROR = 58;
constexpr uint32_t TEXT_ADAPTER_WARNING = 57;
constexpr uint32_t TEXT_ADAPTER_DETAIL = 56;
constexpr uint32_t URL_NO_DEVICE = 1;
constexpr uint32_t URL_ADAPTER = 2;
constexpr uint32_t URL_DRIVER = 6;

// A row picked by name at the start takes the place of the saved window size, the DPI setting, the
// interface size and the text scale.
const UiMockDevice s_mockDevices[] = {
    {u"SteamDeck", 1280, 800, 96, 2, 1, nullptr},
};

// Both ends belong to the range, so a single adapter has the same number twice, and 0x7120 to
// 0x712A covers eleven.
struct AdapterRange {
    uint32_t vendor;
    uint32_t first;
    uint32_t last;
};
// Adapters known to draw wrongly: warned of at every start.
const AdapterRange s_adapterAlways[] = {
    {0x10DE, 0x0020, 0x0020}, {0x10DE, 0x0028, 0x002D}, {0x10DE, 0x002E, 0x002F},
    {0x10DE, 0x00A0, 0x00A0}, {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04},
};
// Adapters too weak for the game: warned of once per adapter.
const AdapterRange s_adapterOnce[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4C59, 0x4C5A}, {0x1002, 0x4C57, 0x4C57}, {0x1002, 0x5159, 0x515A},
    {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157}, {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A},
    {0x8086, 0x1132, 0x1132}, {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x0100, 0x010F}, {0x10DE, 0x0110, 0x011F}, {0x10DE, 0x0150, 0x015F},
};

// The table's length is part of its type, so a row added to either list is searched without a
// count to update. Vendor and device must match in the same row.
template <size_t N>
bool AdapterListed(const AdapterRange (&table)[N], uint32_t vendor, uint32_t device) {
    for (const AdapterRange& r : table) {
        if (r.vendor == vendor && device >= r.first && device <= r.last)
            return true;
    }
    return false;
}

// Fallback full-screen modes, tried in order when neither saved mode validates.
struct FallbackMode {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};
const FallbackMode s_fallbackModes[] = {
    {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16},
};

LoginInfo s_record;
// Null or a row of the static table above, so there is nothing to free.
const UiMockDevice* s_mock;
UiTuning s_tuning;
// Set once the frame system is up. While it is false UiCreateRoot does nothing, and UiShutdown
// leaves out the parts that need the frames.
bool s_initialized;


// Takes null, so the failed start can call it whether or not a device was made.
void CloseDevice(HGrDevice device) {
    if (device)
        HandleClose(reinterpret_cast<HandleRec*>(device));
}

HOsWnd DeviceWindow(HGrDevice device) {
    return static_cast<HOsWnd>(GrDeviceGetWindow(device));
}

// The display modes of adapter 0 by (width, height) at the one colour depth the saved modes use,
// each with its refresh rates ascending and without duplicates.
struct ModeNode {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    TArray<uint32_t> rates;
};

// Owns its nodes and deletes them at its end. Nodes are allocated one by one, so a pointer from
// Find stays good while the list grows.
class CModeTable {
public:
    ~CModeTable() {
        for (ModeNode* node : m_nodes)
            DEL(node);
    }
    void Add(uint32_t width, uint32_t height, uint32_t depth, uint32_t rate) {
        ModeNode* node = Find(width, height, depth);
        if (!node) {
            node = NEW(ModeNode);
            node->width = width;
            node->height = height;
            node->depth = depth;
            m_nodes.Add(node);
        }
        // Finds the first rate that is not below the new one. With 60, 75, 120 and a new 100, the
        // middle 75 is too low, then 120 is not, so the search ends at index 2 and 100 goes in
        // before 120. A second 75 ends at index 1, on its equal, and is dropped.
        uint32_t lo = 0, hi = node->rates.Count();
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (node->rates[mid] < rate)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The count is tested first because the search ends one past the last rate when the new
        // one is the highest.
        if (lo < node->rates.Count() && node->rates[lo] == rate)
            return;
        node->rates.Insert(lo, rate);
    }
    ModeNode* Find(uint32_t width, uint32_t height, uint32_t depth) {
        for (ModeNode* node : m_nodes) {
            if (node->width == width && node->height == height && node->depth == depth)
                return node;
        }
        return nullptr;
    }

private:
    TArray<ModeNode*> m_nodes;
};

bool RateListed(const ModeNode* node, uint32_t rate) {
    for (uint32_t r : node->rates) {
        if (r == rate)
            return true;
    }
    return false;
}

// Runs as an event handler: it tells the player, logs, and asks the event loop to quit, leaving
// the device for UiShutdown to deal with.
void UiDriverErrorHandler(const EvtHeader*, const void*) {
    AlertShow(ConstTxtEmbGet(TEXT_DRIVER_ERROR), URL_DRIVER);
    LogMsg(LOG_ERROR, "Driver internal error encountered.");
    EvtPostQuit();
}

// Warns of an adapter on a list; false when the player declines or the device then fails.
bool CheckAdapter(HGrDevice device) {
    const uint32_t vendor = GrDeviceGetMetric(device, METRIC_VENDOR_ID);
    const uint32_t id = GrDeviceGetMetric(device, METRIC_DEVICE_ID);
    bool warn = AdapterListed(s_adapterAlways, vendor, id);
    // The new id is stored before its list is searched, so the same adapter is not asked about at
    // the next start. One id is remembered: going from adapter A to B and back to A asks about A
    // again.
    if (!warn && id != PrefGetValue(VALUE_LAST_DEVICE)) {
        PrefSetValue(VALUE_LAST_DEVICE, id);
        warn = AdapterListed(s_adapterOnce, vendor, id);
    }
    if (!warn)
        return true;
    const HOsWnd window = DeviceWindow(device);
    // The window is out of the way while the question is up. It comes back only if the player goes
    // on, because after a refusal UiInit closes the device.
    if (window)
        OsWindowMinimize(window);
    if (!AlertAsk(ConstTxtEmbGet(TEXT_ADAPTER_WARNING), ConstTxtEmbGet(TEXT_ADAPTER_DETAIL), URL_ADAPTER))
        return false;
    if (window)
        OsWindowRestore(window);
    // The device is validated after the window has been minimised and restored, and a failure here
    // ends the start just as a refusal does.
    return GrDeviceValidate(device);
}

// The glyph file that the interface's first font takes a character from, once the fonts are
// loaded: the source of fonts that the interface makes for itself (the score graph's labels).
const char16_t* s_fontSource[CONST_FONT_RANGES];

// The character ranges and each font's files are parallel arrays: file i serves range i. The first
// font's files are also kept for UiGetFontSource.
void LoadFonts() {
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    for (uint32_t i = 0; i < CONST_FONT_RANGES; ++i)
        s_fontSource[i] = ConstFontGet(0)->files[i];
    FrameCharRange frameRanges[CONST_FONT_RANGES];
    for (uint32_t i = 0; i < CONST_FONT_RANGES; ++i)
        frameRanges[i] = {ranges[i].first, ranges[i].end};
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFont* row = ConstFontGet(i);
        FrameFontLoad(row->selector[0], row->selector[1], row->selector[2], row->selector[3],
                      int32_t(row->size[0]), int32_t(row->size[1]), CONST_FONT_RANGES, row->files,
                      frameRanges, row->flag);
    }
    for (uint32_t i = 0; i < UI_TEXT_STYLES; ++i) {
        const ConstTextStyle* style = ConstTxtStyleGet(i);
        // Packs an opaque colour with red in the high byte of the three: red 0x12, green 0x34 and
        // blue 0x56 give 0xFF123456. The masks keep a larger component from spilling into its
        // neighbour.
        const uint32_t color =
            0xFF000000u | (style->red & 0xFF) << 16 | (style->green & 0xFF) << 8 | (style->blue & 0xFF);
        FrameTextStyleDefine(style->id, style->font, style->flags, &color,
                             style->name && style->name[0] ? style->name : nullptr);
    }
}

// The record holds volumes in percent and the sound system takes fractions, so 75 becomes 0.75.
// The type numbers do not follow the order of the lines.
void ApplySound(const LoginInfo& r) {
    SndSetMasterScale(float(r.volMaster) / 100.0f);
    SndSetTypeVolume(3, float(r.volMusic) / 100.0f);
    SndSetTypeVolume(0, float(r.volBackground) / 100.0f);
    SndSetTypeVolume(1, float(r.volEffect) / 100.0f);
    SndSetTypeVolume(4, float(r.volDialog) / 100.0f);
    SndSetTypeVolume(2, float(r.volUi) / 100.0f);
    SndSetQualityPreset(int32_t(r.soundQuality));
    SndSetForceStereo(r.optimizeStereo != 0);
    SndSetHardware3d(r.hardware3dSound != 0);
    SndSetEaxEnabled(r.soundEax != 0);
    SndSetOpenAL(r.software3dSound != 0);
    SndSetPlayInBackground(r.globalSoundFocus != 0);
}

void SetupLanguages() {
    // Tries the wanted language, then 0 to 10 in order until one is accepted, and turns to the
    // start-up fallback when they are all refused.
    const auto pick = [](uint32_t first, uint32_t use) {
        if (UiLanguageSet(int32_t(first), use, nullptr))
            return;
        for (int32_t language = 0; language <= 10; ++language) {
            if (UiLanguageSet(language, use, nullptr))
                return;
        }
        return UiLanguageStartupFallback(use);
    };
    pick(PrefGetValue(VALUE_LANGUAGE), UI_LANGUAGE_USE_TEXT);
    // The text language must be settled first: when audio is to match it, the language really in
    // use is read back, which can differ from the preference if that one was refused.
    const uint32_t audio = PrefGetFlag(FLAG_LANGUAGE_AUDIO_MATCH_TEXT)
                               ? uint32_t(UiLanguageGet(UI_LANGUAGE_USE_TEXT))
                               : PrefGetValue(VALUE_LANGUAGE_AUDIO);
    pick(audio, UI_LANGUAGE_USE_AUDIO);
    UiLanguageRegisterTextFiles();
}

// A tuning value that is missing or no finite number takes its default.
float TuningFloat(HProfile profile, const char16_t* key, float value, uint32_t index = 0) {
    // The default also goes to the profile, which covers a missing key; the test below covers a
    // value such as nan or inf that was read.
    const float read = ProfileGetFloat(profile, u"", key, value, index);
    return std::isfinite(read) ? read : value;
}

// A five-float configuration, or false when the key does not hold exactly five finite values.
bool TuningFive(HProfile profile, const char16_t* key, float (&out)[UI_SWIPE_VALUES]) {
    if (ProfileGetValueCount(profile, u"", key) != UI_SWIPE_VALUES)
        return false;
    // The values are gathered in a local array and copied out once the last has passed, so a
    // failure leaves the caller's array as it was.
    float values[UI_SWIPE_VALUES];
    for (uint32_t i = 0; i < UI_SWIPE_VALUES; ++i) {
        // NAN as the default makes an entry that cannot be read fail the same test as one that is
        // not finite.
        values[i] = ProfileGetFloat(profile, u"", key, NAN, i);
        if (!std::isfinite(values[i]))
            return false;
    }
    memcpy(out, values, sizeof(values));
    return true;
}

// The last value moves to the front and the others shift by one: 1, 2, 3, 4, 5 becomes 5, 1, 2, 3,
// 4. The trailing 1 marks the configuration as present.
UiSwipeConfig SwipeConfigOf(const float (&v)[UI_SWIPE_VALUES]) {
    return {{v[4], v[0], v[1], v[2], v[3]}, 1};
}

}  // namespace UiDetail

void UiLoadFonts() {
    UiDetail::LoadFonts();
}

// The sources are cleared along with the fonts, so UiGetFontSource answers null until the fonts
// are loaded again.
void UiUnloadFonts() {
    FrameFontsReset();
    for (const char16_t*& source : UiDetail::s_fontSource)
        source = nullptr;
}

// One range must hold the whole request: with a range from 32 to 256, a request for 48 to 58 gets
// that file and the limits 32 and 256. A request that spans two ranges gets null, and then the
// optional limits are not written.
const char16_t* UiGetFontSource(uint32_t first, uint32_t end, uint32_t* fileFirst, uint32_t* fileEnd) {
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    for (uint32_t i = 0; i < CONST_FONT_RANGES; ++i) {
        const char16_t* source = UiDetail::s_fontSource[i];
        if (source && source[0] && ranges[i].first <= first && end <= ranges[i].end) {
            if (fileFirst)
                *fileFirst = ranges[i].first;
            if (fileEnd)
                *fileEnd = ranges[i].end;
            return source;
        }
    }
    return nullptr;
}

// ---- Small services ----

void UiGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* count) {
    // The login screen owns its last method's values; the game's windows own the rest.
    if (pref == PREF_VALUE_LAST_LOGIN_METHOD) {
        *table = ActFrLoginGetPrefMapping(count);
        return;
    }
    // The pairs are handed on in place, without a copy, by treating each as a PrefMapping; the
    // size check below stops the build if that struct stops being two 32-bit numbers.
    const uint32_t(*pairs)[2] = nullptr;
    GmApiGetPrefMapping(pref, &pairs, count);
    static_assert(sizeof(PrefMapping) == sizeof(uint32_t[2]));
    *table = reinterpret_cast<const PrefMapping*>(pairs);
}

void UiPrefBroadcast(uint32_t message, uint32_t pref, uintptr_t value) {
    // The window message carries a pointer-sized value in record, and other messages a 32-bit one
    // in value. The data lives on this stack, so a listener must copy what it wants to keep.
    PrefChangeMsg data = {pref, 0, 0};
    if (message == PREF_MSG_WINDOW)
        data.record = value;
    else
        data.value = uint32_t(value);
    FrameBroadcastMsg(message, &data, nullptr);
}

// The game windows' mapped values. They live with the interface's mapping procedure because the
// preferences read them at load, before any game window exists. The first pair is the default.
void GmApiGetPrefMapping(uint32_t pref, const uint32_t (**table)[2], uint32_t* count) {
    // The automated tournament's party list: paired or flat.
    static constexpr uint32_t TOURNAMENT_SORT[][2] = {{0, 0}, {1, 1}};
    // The tables are static because the caller gets a pointer into them. The counts below are
    // written by hand and must change with the rows.
    static constexpr uint32_t RARITY[][2] = {{2, 2}, {0, 0}, {1, 1}};
    // The two columns part from the fourth pair on: 3 goes with 7, and 4 to 7 go with 3 to 6.
    static constexpr uint32_t SORT[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
    static constexpr uint32_t SCENE[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    switch (pref) {
        case 0:
            *table = TOURNAMENT_SORT;
            *count = 2;
            return;
        case 16:
        case 18:
            *table = RARITY;
            *count = 3;
            return;
        case 17:
            *table = SORT;
            *count = 8;
            return;
        case 43:
            *table = SCENE;
            *count = 4;
            return;
        // A preference without a table gets null and a count of 0, so a loop over the pairs does
        // nothing.
        default:
            *table = nullptr;
            *count = 0;
            return;
    }
}

const UiMockDevice* UiFindMockDevice(const char16_t* name) {
    // A missing name means that no mock is wanted, so UiInit can pass the command-line string on
    // without looking at it.
    if (!name || !name[0])
        return nullptr;
    for (const UiMockDevice& row : UiDetail::s_mockDevices) {
        if (!StrCmpI(row.name, name, 0xFFFFFFFFu))
            return &row;
    }
    return nullptr;
}

const UiMockDevice* UiGetMockDevice() {
    return UiDetail::s_mock;
}

// The pointer stays good for the whole run, but the contents follow the start: empty before
// UiInit, and empty again after UiShutdown.
const LoginInfo* UiGetStartupRecord() {
    return &UiDetail::s_record;
}

const UiTuning* UiGetTuning() {
    return &UiDetail::s_tuning;
}

void UiGetSwipeZoneConfig(UiSwipeConfig* out) {
    ASSERT(out);
    *out = UiDetail::SwipeConfigOf(UiDetail::s_tuning.swipeZone);
}

float UiGetDefaultCursorSpeed() {
    return UiDetail::s_tuning.cursorSpeeds[1];
}

// Stores hundredths plus one, so that 0 is left to mean that no speed was saved: 1.5 becomes 151
// and a speed of 0 becomes 1. Rounding keeps a product just under a whole number from losing a
// hundredth.
uint32_t UiCursorSpeedToPref(float speed) {
    return uint32_t(std::lround(speed * 100.0f)) + 1;
}

// Undoes UiCursorSpeedToPref, 201 giving 2. Callers must test for 0 first, since it is not a
// stored speed and would come out as -0.01.
float UiCursorSpeedFromPref(uint32_t value) {
    return float(int32_t(value) - 1) / 100.0f;
}

uint32_t UiPlaySound(const char16_t* soundName, bool variant) {
    return uint32_t(reinterpret_cast<uintptr_t>(SndPlay(soundName, variant ? 0x2062 : 0x2042)));
}

bool UiIsWikiUrl(const char* url) {
    ASSERT(url);
    return StrStrA(url, "wiki.") != nullptr;
}

// Asks by broadcast: a listener writes its state through the second pointer, and when nobody does
// the answer stays UI_STATE_NONE.
uint32_t UiGetState() {
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_UI_STATE, nullptr, &state);
    return state;
}

uint32_t UiGetNearestAnchor(const float position[2], const float size[2], const float containerSize[2],
                            bool noCentre) {
    static const uint32_t NEAR_FLAGS[2] = {2, 4};
    static const uint32_t FAR_FLAGS[2] = {8, 16};
    uint32_t flags = 0;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        // Each axis is decided alone. With position 80, size 10 and container 100 the near gap is
        // 80 and the far gap 10, so the far flag is taken; equal gaps go to the near side.
        const float nearGap = position[axis];
        const float farGap = containerSize[axis] - (position[axis] + size[axis]);
        uint32_t flag = nearGap > farGap ? FAR_FLAGS[axis] : NEAR_FLAGS[axis];
        if (!noCentre) {
            // The centre wins only when strictly closer than both edges, and is expressed by no
            // flag on that axis. At position 20, size 20 and container 100 the near gap and the
            // centre distance are both 20, so the near edge stays.
            const float centreGap = std::fabs((position[axis] + size[axis] / 2) - containerSize[axis] / 2);
            if (centreGap < std::min(nearGap, farGap))
                flag = 0;
        }
        flags |= flag;
    }
    return flags;
}

uint32_t UiGetTextIdForType(int32_t territory) {
    switch (territory) {
        case 0:
            return 2576;
        case 1:
            return 2580;
        case 2:
            return 2578;
        case 3:
            return 2581;
        case 4:
            return 2579;
        case 5:
        case 6:
            return 2577;
        case -2:
            return 2575;
        default:
            return 100298;
    }
}

// An image id of 0 means that the skill has no such variant, and the icon chosen so far stays.
uint32_t UiSkillGetIconFileId(uint32_t skillId, bool wantHd) {
    const ConstSkill* skill = ConstSkillGet(skillId);
    uint32_t fileId = skill->fileId;
    if (MissionCliIsAltTerritory() && skill->images[0])
        fileId = skill->images[0];
    // The high-resolution icon is asked last, so it wins over the territory's.
    if (wantHd && PrefGetFlag(UiDetail::FLAG_HD_UI) && skill->images[1])
        fileId = skill->images[1];
    return fileId;
}

// ---- Frame rate ----

uint32_t UiFrameRateFor(uint32_t fps) {
    using namespace UiDetail;
    // A request of 0 means no request, so it starts from the upper bound and the preference can
    // still cut it.
    if (!fps)
        fps = UI_FRAME_RATE_UNLIMITED;
    // Without a device no metric is asked for: the refresh rate falls back to 60 and the
    // vertical-sync step below is skipped.
    const bool device = GrDeviceGetStatus(nullptr) != GR_DEVICE_STATUS_NONE;
    uint32_t refresh = device ? GrDeviceGetMetric(nullptr, METRIC_DISPLAY_REFRESH) : 0;
    if (!refresh)
        refresh = 60;
    switch (PrefGetEnum(ENUM_FPS_LIMIT)) {
        case 1:
            fps = std::min(fps, 30u);
            break;
        case 2:
            fps = std::min(fps, 60u);
            break;
        case 3:
            // On a 144 Hz display an open request of 400 becomes 144 here.
            fps = std::min(fps, refresh);
            break;
        default:
            break;
    }
    // The bounds must come before the vertical-sync step, whose 0 means that the loop does not
    // pace itself; here that 0 would be turned back into the upper bound.
    if (!fps || fps > UI_FRAME_RATE_UNLIMITED)
        fps = UI_FRAME_RATE_UNLIMITED;
    if (fps < UI_FRAME_RATE_MIN)
        fps = UI_FRAME_RATE_MIN;
    // The display paces a vertically synchronised device at its own rate.
    if (device && fps >= refresh && GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC))
        fps = 0;
    // Read last, so the command line passes over the bounds and over vertical sync: a switch of 5
    // gives 5, below the usual minimum.
    if (const uint32_t forced = ParamGetValue(PARAM_VALUE_FPS))
        fps = forced;
    return fps;
}

void UiSetFrameRateLimit(uint32_t fps) {
    const uint32_t rate = UiFrameRateFor(fps);
    if (EvtGetFrameRate() != rate)
        EvtSetFrameRate(rate);
}

// ---- Tuning ----

bool UiTuningRead(HProfile profile, UiTuning* out, UiSwipeConfig* viewSwipe) {
    using namespace UiDetail;
    ASSERT(out);
    ASSERT(viewSwipe);
    UiTuning& t = *out;
    memset(&t, 0, sizeof(t));
    constexpr float PI = 3.1415927f;
    // The profile gives degrees, and the record keeps the cosine: 45 is stored as about 0.707.
    t.autorunCancelCos = std::cos(TuningFloat(profile, u"GamepadAutorunCancelAngle", 45.0f) * PI / 180.0f);
    t.cursorAccelerationTime = TuningFloat(profile, u"GamepadCursorAccelerationTime", 0.5f);
    t.cursorMaxSnapArea = TuningFloat(profile, u"GamepadCursorMaxSnapArea", 10000.0f);
    t.cursorDiameter = ProfileGetUnsigned(profile, u"", u"GamepadCursorDiameter", 40, 0);
    t.cursorOverlaySize = ProfileGetUnsigned(profile, u"", u"GamepadCursorOverlaySize", 14, 0);
    // Each of the three speeds falls back to 1 by itself, unlike the swipe values below, which are
    // taken together or not at all.
    for (uint32_t i = 0; i < 3; ++i)
        t.cursorSpeeds[i] = TuningFloat(profile, u"GamepadCursorSpeeds", 1.0f, i);
    t.cursorDeadZoneX = TuningFloat(profile, u"GamepadCursorXDeadzone", 0.05f);
    t.cursorDeadZoneY = TuningFloat(profile, u"GamepadCursorYDeadzone", 0.05f);
    t.flickThreshold = TuningFloat(profile, u"GamepadFlickThreshold", 0.8f);
    t.flickTimeout = TuningFloat(profile, u"GamepadFlickTimeout", 0.3f);
    t.touchMouseDeltaScale = TuningFloat(profile, u"TouchSynthMouseDeltaScale", 1.0f);
    t.missionStartGlowSpeed = TuningFloat(profile, u"GameViewMissionStartGlowSpeed", 0.3f);
    t.missionStartGlowMin = TuningFloat(profile, u"GameViewMissionStartGlowIntensityMin", 0.0f);
    t.missionStartGlowMax = TuningFloat(profile, u"GameViewMissionStartGlowIntensityMax", 0.8f);
    t.tapHoldTime = TuningFloat(profile, u"GameViewTapHoldTime", 0.2f);
    t.tapDragDistance = TuningFloat(profile, u"GameViewTapDragDistance", 3.0f);
    if (!TuningFive(profile, u"GameViewSwipeZoneUnitConfig", t.swipeZone)) {
        const float defaults[UI_SWIPE_VALUES] = {3.0f, 0.75f, 6.0f, 1.25f, 1.0f};
        memcpy(t.swipeZone, defaults, sizeof(defaults));
    }
    // This configuration has no defaults. The false result tells the caller to leave the view
    // control's own settings alone, and the output is cleared in that case.
    float view[UI_SWIPE_VALUES];
    *viewSwipe = {};
    if (!TuningFive(profile, u"CtlViewSwipeUnitConfig", view))
        return false;
    *viewSwipe = SwipeConfigOf(view);
    return true;
}

void UiLoadTuning(const char16_t* path) {
    using namespace UiDetail;
    ASSERT(path);
    // Cleared before the file is opened, so a failed load leaves zeros and not the values of an
    // earlier profile. UiCreateRoot reads a cursor size of 0 as no profile.
    memset(&s_tuning, 0, sizeof(s_tuning));
    const HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        ProfileClose(profile);
        // A path made from an archive id is not readable text, so the id itself is logged; other
        // paths are logged as they are.
        if (const FileId id = ExtractArchiveFileId(path))
            LogMsg(LOG_ERROR, "Frame: Failed to load form file %#08x", uint32_t(id));
        else
            LogMsgW(LOG_ERROR, u"Frame: Failed to load form file %s", path);
        return;
    }
    UiSwipeConfig viewSwipe;
    const bool viewSwipePresent = UiTuningRead(profile, &s_tuning, &viewSwipe);
    // The values have been copied into the record by now, so the profile can go before they are
    // handed on.
    ProfileClose(profile);

    const UiTuning& t = s_tuning;
    FrameGamepadSetSize(t.cursorDeadZoneX, t.cursorDeadZoneY);
    const uint32_t speedPref = PrefGetValue(VALUE_GAMEPAD_CURSOR_SPEED);
    // A stored preference of 0 means that the player has set no speed, and the second of the
    // profile's speeds is used.
    const float speed = speedPref ? UiCursorSpeedFromPref(speedPref) : t.cursorSpeeds[1];
    // The second argument is the speed gained per second: a speed of 2 with a time of 0.5 gives 4.
    // A time of 0 or less would not divide sensibly and gives 0.
    FrameGamepadSetTiming(speed, t.cursorAccelerationTime > 0 ? speed / t.cursorAccelerationTime : 0.0f);
    FrameGamepadSetTuning(t.flickThreshold, t.flickTimeout, t.cursorMaxSnapArea);
    FrameSetFloatSetting(t.touchMouseDeltaScale);
    CtlViewSetTapTuning(t.tapHoldTime, t.tapDragDistance);
    if (viewSwipePresent)
        CtlViewSetSwipeConfig(viewSwipe.values, viewSwipe.present);
}

// ---- Device ----

bool UiCreateDevice(HGrDevice* out, bool safeDisplay, const UiMockDevice* mock) {
    using namespace UiDetail;
    ASSERT(out);
    // The device is handed out before a mode is tried, so a false result can still leave one in
    // *out, which the caller has to close.
    const HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    *out = device;
    if (!device)
        return false;

    CModeTable modes;
    // The adapter's modes are asked for by index until the device has no more; the table merges
    // those that differ only in their rate.
    for (uint32_t i = 0;; ++i) {
        uint32_t width, height, depth, rate;
        if (!GrDeviceEnumModes(GrDeviceGetInterface(device), 0, i, &width, &height, &depth, &rate))
            break;
        modes.Add(width, height, depth, rate);
    }
    uint32_t width = PrefGetValue(VALUE_SCREEN_SIZE_X);
    uint32_t height = PrefGetValue(VALUE_SCREEN_SIZE_Y);
    uint32_t refresh = 0;
    const ModeNode* node = modes.Find(width, height, MODE_DEPTH);
    // An unlisted size or a safe display gives 800 by 600 with refresh 0. A listed size keeps its
    // saved rate only if that is listed too: with 60 and 120 on offer, a saved 75 leaves the size
    // and sets the rate to 0.
    if (!node || safeDisplay) {
        width = SAFE_WIDTH;
        height = SAFE_HEIGHT;
    } else if (RateListed(node, PrefGetValue(VALUE_REFRESH))) {
        refresh = PrefGetValue(VALUE_REFRESH);
    }

    // The metrics of both modes are filled in before either is set, so a failed full-screen
    // attempt can go on to the window.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, PrefGetValue(VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, PrefGetValue(VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH,
                          mock ? mock->windowedWidth : PrefGetValue(VALUE_WINDOW_SIZE_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT,
                          mock ? mock->windowedHeight : PrefGetValue(VALUE_WINDOW_SIZE_Y));
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, MODE_DEPTH);
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED}) {
        GrDeviceSetModeMetric(device, mode, GR_METRIC_GAMMA, PrefGetValue(VALUE_FULLSCREEN_GAMMA));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_VSYNC, PrefGetFlag(FLAG_VERTICAL_SYNC));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_MULTISAMPLE, uint32_t(PrefGetEnum(ENUM_MULTISAMPLE)));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_SHADER_QUALITY,
                              uint32_t(PrefGetEnum(ENUM_SHADER_QUALITY)));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_TEXTURE_FILTER, PrefGetValue(VALUE_TEX_FILTER_MODE));
    }
    GrDeviceSetTitle(device, u"Varnholt Ostrel");

    // The MCE switch overrules the mock device, the preference and the windowed switch alike.
    const bool windowedFirst = !ParamGetFlag(PARAM_FLAG_MCE) &&
                               (mock || PrefGetFlag(FLAG_WINDOWED) || ParamGetFlag(PARAM_FLAG_WINDOWED));
    // Setting a mode is not enough: the device must also validate in it, or the window is tried
    // next.
    if (!windowedFirst && GrDeviceSetMode(device, GR_MODE_FULLSCREEN) && GrDeviceValidate(device))
        return true;

    // The old borderless flag becomes the borderless value once.
    if (PrefGetFlag(FLAG_WINDOWED_FULLSCREEN)) {
        // Converted before the value is read for the windowed mode just below. Clearing the flag
        // keeps a later start from overwriting a value chosen since.
        PrefSetValue(VALUE_SCREEN_BORDERLESS, 2);
        PrefSetFlag(FLAG_WINDOWED_FULLSCREEN, false);
    }
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS,
                          PrefGetValue(VALUE_SCREEN_BORDERLESS));
    if (GrDeviceSetMode(device, GR_MODE_WINDOWED) && GrDeviceValidate(device))
        return true;

    // The last resort drops multisampling and the refresh rate, which were chosen for other modes.
    // Full screen is set once, and each fallback size then changes its metrics and is validated.
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 0);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, 0);
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    for (const FallbackMode& mode : s_fallbackModes) {
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, mode.width);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, mode.height);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, mode.depth);
        if (GrDeviceValidate(device))
            return true;
    }
    return false;
}

// ---- Start and end ----

bool UiCheckAdapter(HGrDevice device) {
    return UiDetail::CheckAdapter(device);
}

bool UiInit(LogQueue**, const LoginInfo* info) {
    using namespace UiDetail;
    ASSERT(info);
    // Made before anything can fail; UiShutdown destroys it whether or not the start got further.
    UiContextCreate();
    // Copied, so the interface does not depend on the caller's record afterwards. The device
    // creation just below already reads the copy.
    s_record = *info;
    s_mock = UiFindMockDevice(ParamGetString(PARAM_STRING_MOCK));

    HGrDevice device = nullptr;
    if (!UiCreateDevice(&device, s_record.modifierKeys != 0, s_mock)) {
        // The player is told before the device is closed and the quit is posted. Returning here
        // leaves s_initialized false.
        AlertShow(ConstTxtEmbGet(TEXT_NO_DEVICE), URL_NO_DEVICE);
        CloseDevice(device);
        EvtPostQuit();
        return false;
    }
    if (!CheckAdapter(device)) {
        CloseDevice(device);
        EvtPostQuit();
        return false;
    }

    EvtRegister(EVENT_DRIVER_ERROR, UiDriverErrorHandler, 0);
    // A request refused for want of authentication asks for the password again.
    UiErrorSetAuthDialogProc(ActDlgAuthProc);
    GrDeviceSetCurrent(device);
    // The capabilities are taken away before the frame system receives the device.
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        GrDeviceDisableCaps(device, NOSHADERS_CAPS);
    FrameInit(device);
    s_initialized = true;
    UiDumpStart();

    // A mock device forces scaling on with its own DPI; otherwise the preference decides and the
    // DPI is passed as 0.
    if (s_mock)
        FrameSetDpiScaling(true, s_mock->screenDpi);
    else
        FrameSetDpiScaling(PrefGetFlag(FLAG_DPI_SCALING), 0);

    SetupLanguages();

    // The mock device comes first, then a real Steam Deck with its own scale preference, then the
    // desktop setting.
    if (s_mock) {
        FrameSetUiSize(int32_t(s_mock->uiSize));
        FrameSetTextScale(int32_t(s_mock->textScale));
    } else if (GcPlatformIsSteamDeck()) {
        FrameSetUiSize(int32_t(PrefGetValue(VALUE_MOBILE_UI_SCALE)));
        FrameSetTextScale(1);
    } else {
        FrameSetUiSize(PrefGetEnum(ENUM_UI_SCALE));
        FrameSetTextScale(0);
    }

    // The window is asked for while this function still holds the device.
    SndSetWindow(GrDeviceGetWindow(device));
    // The frame system holds the device from here on.
    CloseDevice(device);

    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameSetRenderOverride(false);
        AvDisable();
    }

    FrameSetKeyRemapTable(FRAME_KEYS, ConstKeyGetDefaultBindings());
    FrameGamepadEnable();
    UiInputInstallDefaultMaps();
    FrameGamepadSetOption(PrefGetFlag(FLAG_ENABLE_GAMEPAD));

    if (s_record.postProcess)
        PostProcInit(PrefGetPostProcessMask());

    MapSetPref(1, s_record.reflections);
    MapSetPref(2, s_record.terrainQuality);
    MapSetPref(3, s_record.noLod != 0);
    MapApplyTerrainPrefs();

    // The game view's hooks are optional, so each is tested before it is called.
    if (UiGameView().setViewAngle)
        UiGameView().setViewAngle(float(PrefGetValue(VALUE_CAMERA_FOV)));
    // The preference is in percent: 150 becomes a rate of 1.5.
    if (UiGameView().setTurnRate)
        UiGameView().setTurnRate(float(PrefGetValue(VALUE_CAMERA_ROTATION_SPEED)) / 100.0f);
    AvPrefsSet(0, s_record.shadowQuality);

    ApplySound(s_record);

    // The local handle was closed above, so the metrics go in with a null device.
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_DETAIL, s_record.textureLod);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DETAIL, s_record.textureLod);

    ModelImpostorsInit();
    ModelEffectsLoad(UI_MODEL_EFFECTS_FILE_ID, nullptr);

    LoadFonts();
    char16_t inlineArt[3];
    MakeArchiveFilePath(UI_INLINE_ART_ID, inlineArt);
    CtlTextMlSetBullet(inlineArt, {16, 16}, {0, 0}, {16, 16}, {0, 3});

    char16_t path[3];
    MakeArchiveFilePath(UI_TUNING_FILE_ID, path);
    // Needs the frame system and the pad, both started above, because the loaded values are handed
    // straight on to them. UiCreateRoot later takes the cursor size from the same record.
    UiLoadTuning(path);
    MakeArchiveFilePath(UI_FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    return true;
}

void UiCreateRoot() {
    using namespace UiDetail;
    if (!s_initialized)
        return;
    // Without a tuning profile there is no cursor size: the pad keeps the frame system's own
    // cursor rather than one of no size.
    if (s_tuning.cursorDiameter && s_tuning.cursorOverlaySize) {
        const float d = float(s_tuning.cursorDiameter);
        // Halved as a whole number, so an odd diameter of 41 gives 20 and not 20.5.
        const float half = float(s_tuning.cursorDiameter / 2);
        char16_t art[3];
        MakeArchiveFilePath(UI_GAMEPAD_CURSOR_ART_ID, art);
        FrameGamepadConfigure(art, d, d, half, half, float(s_tuning.cursorOverlaySize));
    }
    CtlEditEnableOsk(true);
    // The mock device, or null, is the root's create parameter. The frame must exist under this
    // name before the form is applied, because the form finds it by that name.
    FrameCreate(0, 0, 0, UiRootProc, const_cast<UiMockDevice*>(s_mock), u"Root");
    // The screen's form places "Root" among the frame system's top frames.
    FrameApplyForm(0, u"SCREEN");
}

void UiShutdown() {
    using namespace UiDetail;
    // The shared art goes whatever part of the start ran.
    CtlTextMlSetBullet(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    UiInputReleaseArt();
    DlgMsgReleaseImageList();
    // These steps undo what UiInit does once the frame system runs, so a start that stopped
    // earlier skips them. FrameShutdown comes last of them, and clearing the flag keeps a second
    // call from running them again.
    if (s_initialized) {
        UiErrorSetAuthDialogProc(nullptr);
        EvtUnregister(EVENT_DRIVER_ERROR, UiDriverErrorHandler);
        SndSetWindow(nullptr);
        PostProcShutdown();
        ModelImpostorsShutdown();
        UiDumpStop();
        FrameShutdown();
        s_initialized = false;
    }
    // After the frames: tabard controls let their emblems go as they are destroyed.
    UiIconShutdown();
    UiTabardShutdown();
    UiContextDestroy();
    UiLanguageReset();
    // Puts the shared state back to what it was before UiInit, so the getters answer with empty
    // values.
    s_record = LoginInfo{};
    s_mock = nullptr;
    memset(&s_tuning, 0, sizeof(s_tuning));
}
