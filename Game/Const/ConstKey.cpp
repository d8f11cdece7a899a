// Key and action names, the default key bindings, and the coded texts of dates, clock times and
// durations.
#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/OsTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "ConstGen/KeyInfoTable.h"
#include "ConstGen/KeyTable.h"
#include "Game/Const/Const.h"

namespace ConstData {
// Turns key numbers, file times and second counts into coded texts by choosing a text id and
// filling its numbered parameters. Keys below CONST_KEY_BINDINGS are named by a typed character or
// by s_keyName; the others fall through to ConstKeyGetInfo, which reads the action table and adds
// family numbers. The calendar functions first pass through Describe and give the empty text when
// it fails, while the duration functions work on plain seconds. The functions keep no state of
// their own and rely on the generated tables having the sizes asserted here.
static_assert(arrsize(s_keyName) == CONST_KEY_BINDINGS && arrsize(s_keyDefault) == CONST_KEY_BINDINGS);
// One row per action from CONST_KEY_FIRST up to, but not including, CONST_KEY_TERM. That is why
// lookups subtract CONST_KEY_FIRST from the key.
static_assert(arrsize(s_keyInfo) == CONST_KEY_TERM - CONST_KEY_FIRST);
}  // namespace ConstData

namespace ConstKeyDetail {

constexpr TextId TEXT_KEY_CHAR = 8;
constexpr TextId TEXT_TIME_DAY = 1631;
constexpr TextId TEXT_TIME_CLOCK = 1630;
constexpr TextId TEXT_TIME_CLOCK_ALT = 61774;
constexpr TextId TEXT_TIME_AMPM = 1634;
constexpr TextId TEXT_TIME_PLAIN = 100275;
constexpr TextId TEXT_TIME_SECS = 31896;
constexpr TextId TEXT_TIME_HOURS_SECS = 31895;
constexpr TextId TEXT_TIME_HOURS_MINUTES = 59835;
constexpr TextId TEXT_TIME_ELAPSED = 1635;
// These two are positions in s_unitStrs, not text ids like the constants above; reordering that
// table would change the words shown.
constexpr uint32_t TIME_UNIT_TEXT_HOURS = 2;
constexpr uint32_t TIME_UNIT_TEXT_MINUTES = 1;

// Keypad keys never name themselves by a character: the same character sits on the main keys.
bool AsksForChar(uint32_t key) {
    return key < CONST_KEY_BINDINGS && (key < 91 || key > 106);
}

// Numbered families of actions: rows that share a name text and say which member they are.
struct ActionFamily {
    // Both ends of the range are inclusive.
    uint32_t first;
    uint32_t last;
    uint32_t base;   // number 1 = key - base
    uint32_t group;  // number 2, 0 for none
};
// Key 231 lies in 229 to 236, so it gets number 231 - 228 = 3 and group 1. The base is not always
// first - 1: keys 198 to 201 count from 189 and so become 9 to 12. The ranges must not overlap,
// because the search stops at the first row that holds the key.
constexpr ActionFamily ACTION_FAMILIES[] = {
    {129, 132, 128, 0}, {150, 157, 149, 0}, {198, 201, 189, 0}, {164, 171, 163, 0},
    {180, 181, 179, 0}, {229, 236, 228, 1}, {237, 244, 236, 2}, {245, 252, 244, 3},
    {262, 269, 261, 4}, {270, 277, 269, 5}, {278, 285, 277, 6}, {286, 293, 285, 7},
};

struct TimeDesc {
    bool valid;
    OsTimeDesc desc;
};

// A time the calendar cannot show comes from outside data: it is logged and shown as empty text.
bool Describe(uint64_t fileTime, bool utc, OsTimeDesc* desc) {
    // The caller may read desc only after a true result, so each one returns the empty text on
    // false before touching a field.
    const bool valid = utc ? OsTimeToDesc(fileTime, desc) : OsTimeToLocalDesc(fileTime, desc);
    if (!valid)
        LogMsg(LOG_ERROR, "ConstTime: time %I64u cannot be shown", fileTime);
    return valid;
}

TextId MonthText(uint32_t month, bool shortName) {
    using ConstData::s_monthStr;
    // Months count from 1, so entry 0 of the table is never a valid request and the last month
    // sits at arrsize - 1.
    ASSERT(month);
    ASSERT(month < arrsize(s_monthStr));
    return shortName ? ConstData::s_monthShortStr[month] : s_monthStr[month];
}

}  // namespace ConstKeyDetail

// ---- Keys ----

CodedString ConstKeyGetNameWithChar(uint32_t key, char16_t keyChar) {
    // Space, control characters and 127 have nothing visible to print, so such keys fall back to
    // their table name. So does a keyChar of 0, which is how ConstKeyGetName asks for the table
    // name.
    if (ConstKeyDetail::AsksForChar(key) && keyChar > 32 && keyChar != 127) {
        const char16_t text[2] = {keyChar, 0};
        return TextEncode(ConstKeyDetail::TEXT_KEY_CHAR, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END);
    }
    if (key < CONST_KEY_BINDINGS) {
        const TextId name = ConstData::s_keyName[key];
        uint32_t number = 0;
        // Three runs of keys share a name text and differ only by number: 32 to 43 become 1 to 12,
        // 95 to 104 become 0 to 9, and 107 to 111 become 1 to 5. The last run lies outside the
        // range AsksForChar refuses, so a printable character takes precedence over its number.
        if (key >= 32 && key <= 43)
            number = key - 31;
        else if (key >= 95 && key <= 104)
            number = key - 95;
        else if (key >= 107 && key <= 111)
            number = key - 106;
        else
            return TextEncodeId(name);
        return TextEncode(name, TEXT_PARAM_NUM1, number, TEXT_PARAM_END);
    }
    using ConstData::s_keyInfo;
    // The subtraction is unsigned, so a key below CONST_KEY_FIRST wraps to a huge value and fails
    // this check as well.
    ASSERT(key - CONST_KEY_FIRST < arrsize(s_keyInfo));
    return ConstKeyGetInfo(key);
}

// The keyboard is asked for a character only when the key may be named by one; the keypad range
// passes 0 and goes straight to the table.
CodedString ConstKeyGetName(uint32_t key) {
    return ConstKeyGetNameWithChar(key, ConstKeyDetail::AsksForChar(key) ? OsInputGetKeyChar(key) : 0);
}

CodedString ConstKeyGetInfo(uint32_t key) {
    ASSERT(key >= CONST_KEY_FIRST);
    ASSERT(key < CONST_KEY_TERM);
    const TextId name = ConstData::s_keyInfo[key - CONST_KEY_FIRST].name;
    for (const ConstKeyDetail::ActionFamily& family : ConstKeyDetail::ACTION_FAMILIES) {
        if (key < family.first || key > family.last)
            continue;
        // Group 0 means the name text takes one number; otherwise the group goes in as the second.
        if (!family.group)
            return TextEncode(name, TEXT_PARAM_NUM1, key - family.base, TEXT_PARAM_END);
        return TextEncode(name, TEXT_PARAM_NUM1, key - family.base, TEXT_PARAM_NUM2, family.group,
                          TEXT_PARAM_END);
    }
    return TextEncodeId(name);
}

// Hands out the table itself, CONST_KEY_BINDINGS entries long and read-only; the length is not
// returned.
const uint32_t* ConstKeyGetDefaultBindings() {
    return ConstData::s_keyDefault;
}

// ---- Time texts ----

CodedString ConstTimeFormatDay(uint64_t fileTime) {
    // Filled in local time, since utc is passed as false.
    OsTimeDesc desc;
    if (!ConstKeyDetail::Describe(fileTime, false, &desc))
        return TextEncodeId(TEXT_ID_EMPTY);
    using ConstData::s_dayStr;
    const uint32_t dayOfWeek = uint32_t(desc.dayOfWeek);
    ASSERT(dayOfWeek < arrsize(s_dayStr));
    const TextId month = ConstKeyDetail::MonthText(uint32_t(desc.month), false);
    // Each nested text has its own scratch buffer until the outer one copies it.
    const CodedString dayName = TextEncodeId(s_dayStr[dayOfWeek]);
    const CodedString monthName = TextEncodeId(month);
    return TextEncode(ConstKeyDetail::TEXT_TIME_DAY, TEXT_PARAM_CODED1, dayName, TEXT_PARAM_NUM2,
                      uint32_t(desc.day), TEXT_PARAM_CODED3, monthName, TEXT_PARAM_NUM4, uint32_t(desc.year),
                      TEXT_PARAM_END);
}

// Passes day, month and year as plain numbers in parameters 2 to 4, in local time. The flag
// changes only the text id, so both texts must use the same parameter numbers.
CodedString ConstTimeFormatClock(uint64_t fileTime, bool flag) {
    OsTimeDesc desc;
    if (!ConstKeyDetail::Describe(fileTime, false, &desc))
        return TextEncodeId(TEXT_ID_EMPTY);
    return TextEncode(flag ? ConstKeyDetail::TEXT_TIME_CLOCK : ConstKeyDetail::TEXT_TIME_CLOCK_ALT,
                      TEXT_PARAM_NUM2, uint32_t(desc.day), TEXT_PARAM_NUM3, uint32_t(desc.month),
                      TEXT_PARAM_NUM4, uint32_t(desc.year), TEXT_PARAM_END);
}

CodedString ConstTimeFormatDate(uint64_t fileTime, uint32_t flags) {
    const bool use24 = (flags & CONST_TIME_24H) != 0;
    const bool showAmPm = (flags & CONST_TIME_AMPM) != 0;
    // A 24-hour clock with an AM/PM mark is a contradictory request.
    ASSERT(!showAmPm || !use24);
    OsTimeDesc desc;
    if (!ConstKeyDetail::Describe(fileTime, (flags & CONST_TIME_UTC) != 0, &desc))
        return TextEncodeId(TEXT_ID_EMPTY);
    const uint32_t hour24 = uint32_t(desc.hour);
    uint32_t hour = hour24;
    // On the 12-hour clock, hour 0 and hour 12 both leave remainder 0 and must show as 12, while
    // 13 becomes 1.
    if (!use24) {
        hour %= 12;
        if (!hour)
            hour = 12;
    }
    // Room for two digits and the terminator, which is enough because an hour or minute never
    // needs more.
    char16_t hourText[3];
    char16_t minuteText[3];
    StrPrintf(hourText, arrsize(hourText), (flags & CONST_TIME_LEADING_ZERO) ? u"%02u" : u"%u", hour);
    StrPrintf(minuteText, arrsize(minuteText), u"%02u", uint32_t(desc.minute));
    // Chosen from hour24, because hour has already lost the half of the day: 11 picks entry 0 and
    // 12 picks entry 1. It is passed to the plain text too.
    const CodedString amPm = TextEncodeId(ConstData::s_amPmStr[hour24 > 11 ? 1 : 0]);
    return TextEncode(showAmPm ? ConstKeyDetail::TEXT_TIME_AMPM : ConstKeyDetail::TEXT_TIME_PLAIN,
                      TEXT_PARAM_LITERAL1, hourText, TEXT_PARAM_LITERAL2, minuteText, TEXT_PARAM_CODED3, amPm,
                      TEXT_PARAM_END);
}

// 3725 seconds give "01", "02" and "05". Below one hour the hours are left out, so 65 gives "01"
// and "05"; minutes and seconds keep parameters 2 and 3 in both texts. Hours are not wrapped at 24
// and may grow beyond two digits.
CodedString ConstTimeFormatClockSecs(uint32_t seconds) {
    const uint32_t hours = seconds / 3600;
    char16_t parts[3][12];
    StrPrintf(parts[0], arrsize(parts[0]), u"%02u", hours);
    StrPrintf(parts[1], arrsize(parts[1]), u"%02u", seconds / 60 % 60);
    StrPrintf(parts[2], arrsize(parts[2]), u"%02u", seconds % 60);
    if (!hours) {
        return TextEncode(ConstKeyDetail::TEXT_TIME_SECS, TEXT_PARAM_LITERAL2, parts[1], TEXT_PARAM_LITERAL3,
                          parts[2], TEXT_PARAM_END);
    }
    return TextEncode(ConstKeyDetail::TEXT_TIME_HOURS_SECS, TEXT_PARAM_LITERAL1, parts[0],
                      TEXT_PARAM_LITERAL2, parts[1], TEXT_PARAM_LITERAL3, parts[2], TEXT_PARAM_END);
}

// Leftover seconds are dropped, not rounded: 3725 gives 1 hour and 2 minutes, and 59 gives 0 and
// 0.
CodedString ConstTimeFormatHoursMinutes(uint32_t seconds) {
    using ConstData::s_unitStrs;
    const CodedString hours = TextEncodeId(s_unitStrs[ConstKeyDetail::TIME_UNIT_TEXT_HOURS]);
    const CodedString minutes = TextEncodeId(s_unitStrs[ConstKeyDetail::TIME_UNIT_TEXT_MINUTES]);
    return TextEncode(ConstKeyDetail::TEXT_TIME_HOURS_MINUTES, TEXT_PARAM_NUM1, seconds / 3600,
                      TEXT_PARAM_CODED1, hours, TEXT_PARAM_NUM2, seconds % 3600 / 60, TEXT_PARAM_CODED2,
                      minutes, TEXT_PARAM_END);
}

// TimeSplitSeconds reduces the seconds to one count and one unit, so the text names a single unit.
CodedString ConstTimeFormatElapsed(uint32_t seconds) {
    TimeSplit split;
    TimeSplitSeconds(seconds, &split);
    return ConstTimeFormatElapsedDesc(split);
}

CodedString ConstTimeFormatElapsedDesc(const TimeSplit& desc) {
    using ConstData::s_unitStrs;
    // A caller can pass its own split, so the unit is checked here before it indexes the table.
    if (desc.unit >= arrsize(s_unitStrs))
        AssertFailed("simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)", __FILE__, __LINE__);
    const CodedString unit = TextEncodeId(s_unitStrs[desc.unit]);
    return TextEncode(ConstKeyDetail::TEXT_TIME_ELAPSED, TEXT_PARAM_NUM1, desc.count, TEXT_PARAM_CODED1, unit,
                      TEXT_PARAM_END);
}

CodedString ConstTimeGetMonthName(uint32_t month, bool shortName) {
    return TextEncodeId(ConstKeyDetail::MonthText(month, shortName));
}
