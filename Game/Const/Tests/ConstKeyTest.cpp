// Key and action names, the default bindings, and the coded texts of dates, clock times and
// durations; local times are checked against the C library's time zone conversion.
#include "Base/Rtl/Time.h"
#include "ConstGen/KeyInfoTable.h"
#include "Game/Const/Const.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <SDL.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using Coded = std::u16string;

// Copies the coded text into a string of its own. Callers can then compare contents, and can hold
// a unit or month name while its c_str() is passed as a parameter to another TextEncode.
Coded Encode(TextId id) {
    return Coded(TextEncodeId(id));
}

// Reads the action's name straight from the generated table, so the expectations follow the table
// when its ids change. The index is not checked: the key must be an action key, from
// CONST_KEY_FIRST up.
TextId ActionName(uint32_t key) {
    return ConstData::s_keyInfo[key - CONST_KEY_FIRST].name;
}

// Covers both ways a key gets its name. A printable character is put as a literal into text 8;
// otherwise the table supplies a text, sometimes with a number. The character loses to the table
// for some keys: 100 with '5' still expects text 1584 with 5, not the literal.
TEST(ConstKeys, KeyNames) {
    Testing::PropScope context;
    // A printable character names its key.
    EXPECT_EQ(Coded(TextEncode(8, TEXT_PARAM_LITERAL1, u"Q", TEXT_PARAM_END)),
              Coded(ConstKeyGetNameWithChar(81, u'Q')));
    EXPECT_EQ(Coded(TextEncode(8, TEXT_PARAM_LITERAL1, u";", TEXT_PARAM_END)),
              Coded(ConstKeyGetNameWithChar(14, u';')));
    // Zero cannot mark a missing number, because key 95 expects text 1584 with the number 0.
    constexpr uint32_t NONE = ~0u;
    struct Case {
        uint32_t key;
        char16_t keyChar;
        TextId text;
        uint32_t number;  // NONE for a text alone
    };
    // The numbered families count from their first key: 32 to 43 give the key minus 31, so 35
    // gives 4; 95 to 104 give the key minus 95, so 100 gives 5; 107 to 111 give the key minus 106.
    // Keys 44, 60 and 116 share text 1.
    const Case cases[] = {
        {21, u' ', 1542, NONE},  // a space is not printable here
        {3, 127, 1524, NONE},   {0, 0, 1521, NONE},  {31, 0, 1552, NONE},    {32, 0, 1553, 1},
        {35, 0, 1553, 4},       {43, 0, 1553, 12},   {44, 0, 1, NONE},       {50, 0, 4, NONE},
        {60, 0, 1, NONE},       {65, 0, 1554, NONE}, {94, u'*', 1583, NONE}, {95, 0, 1584, 0},
        {100, u'5', 1584, 5},   {104, 0, 1584, 9},   {105, 0, 1585, NONE},   {106, u'-', 1586, NONE},
        {107, 0, 1587, 1},      {111, 0, 1587, 5},   {112, 0, 1588, NONE},   {115, 0, 1591, NONE},
        {116, 0, 1, NONE},
    };
    for (const Case& c : cases) {
        // A text with a number and a text alone are encoded differently, so the expected string
        // has to be built by the matching call.
        const Coded expected = c.number != NONE
                                   ? Coded(TextEncode(c.text, TEXT_PARAM_NUM1, c.number, TEXT_PARAM_END))
                                   : Encode(c.text);
        EXPECT_EQ(expected, Coded(ConstKeyGetNameWithChar(c.key, c.keyChar))) << c.key;
    }
    // Without a window the input layer has no characters, so the table names every key.
    EXPECT_EQ(Coded(TextEncode(1553, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_END)), Coded(ConstKeyGetName(35)));
    EXPECT_EQ(Coded(TextEncode(1584, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_END)), Coded(ConstKeyGetName(100)));
    // An action key has no character, so its name must equal what ConstKeyGetInfo gives for it.
    EXPECT_EQ(Coded(ConstKeyGetInfo(130)), Coded(ConstKeyGetName(130)));
    // 117 to 127 lie between the last physical key and the first action key, and 298 is one past
    // the last action. The single comparison in the assertion covers both sides, because a key
    // below CONST_KEY_FIRST wraps to a huge unsigned number when the base is subtracted.
    for (const uint32_t key : {117u, 120u, 127u, 298u})
        EXPECT_ASSERT(ConstKeyGetName(key), "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
}

// With a video subsystem up, the input layer asks SDL for the characters of the keys; the dummy
// driver keeps the US layout.
TEST(ConstKeys, PrintingKeysAreNamedByTheirCharacter) {
    Testing::PropScope context;
    // SDL reads this variable while the video subsystem starts, so it has to be set before the
    // call below. The dummy driver needs no display.
    Testing::EnvScope driver("SDL_VIDEODRIVER", "dummy");
    // An assertion that ends the test, because without video the keys would get their table names
    // and the checks below would fail for the wrong reason.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    const struct {
        uint32_t key;
        const char16_t* text;
    } printing[] = {{81, u"Q"}, {49, u"1"}, {14, u";"}, {3, u"'"}, {4, u"\\"}};
    // The same text 8 with a literal is expected as in the test that passes the character in,
    // though here ConstKeyGetName has to find the character itself.
    for (const auto& p : printing)
        EXPECT_EQ(Coded(TextEncode(8, TEXT_PARAM_LITERAL1, p.text, TEXT_PARAM_END)),
                  Coded(ConstKeyGetName(p.key)))
            << p.key;
    // Space, function keys and the keypad keep their table names.
    EXPECT_EQ(Encode(1542), Coded(ConstKeyGetName(21)));
    EXPECT_EQ(Coded(TextEncode(1553, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_END)), Coded(ConstKeyGetName(32)));
    EXPECT_EQ(Coded(TextEncode(1584, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_END)), Coded(ConstKeyGetName(96)));
    EXPECT_EQ(Encode(1586), Coded(ConstKeyGetName(106)));
    // Balances the start above. KeyNames relies on there being no video subsystem, so leaving it
    // running could change that test's result when both run in one process.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Some action names carry one number, some two and some none. In the two-number families eight
// keys share the second number: from 229, key 240 is 11 further on, giving 11 % 8 + 1 = 4 and 11 /
// 8 + 1 = 2. The counting resumes at 262 with 4 as the second number.
TEST(ConstKeys, ActionNamesAndFamilies) {
    Testing::PropScope context;
    struct Case {
        // Zero means the name takes no such number; the numbered actions in the cases count from
        // 1.
        uint32_t key, number1, number2;
    };
    const Case cases[] = {{128, 0, 0}, {129, 1, 0},  {132, 4, 0}, {133, 0, 0}, {150, 1, 0}, {157, 8, 0},
                          {198, 9, 0}, {201, 12, 0}, {164, 1, 0}, {171, 8, 0}, {180, 1, 0}, {181, 2, 0},
                          {229, 1, 1}, {240, 4, 2},  {252, 8, 3}, {253, 0, 0}, {262, 1, 4}, {277, 8, 5},
                          {278, 1, 6}, {293, 8, 7},  {294, 0, 0}, {297, 0, 0}};
    for (const Case& c : cases) {
        const TextId name = ActionName(c.key);
        Coded expected = Encode(name);
        // The second number is tested first because cases that have it also have the first, and
        // would otherwise be encoded with one number missing.
        if (c.number2)
            expected =
                TextEncode(name, TEXT_PARAM_NUM1, c.number1, TEXT_PARAM_NUM2, c.number2, TEXT_PARAM_END);
        else if (c.number1)
            expected = TextEncode(name, TEXT_PARAM_NUM1, c.number1, TEXT_PARAM_END);
        EXPECT_EQ(expected, Coded(ConstKeyGetInfo(c.key))) << c.key;
    }
    // The families share their name text.
    EXPECT_EQ(ActionName(150), ActionName(201));
    EXPECT_EQ(ActionName(229), ActionName(293));
    // The two assertions pin the limits of the action keys from outside, while the cases above
    // include 128 and 297, the first and last keys accepted.
    EXPECT_ASSERT(ConstKeyGetInfo(127), "key >= CONST_KEY_FIRST");
    EXPECT_ASSERT(ConstKeyGetInfo(298), "key < CONST_KEY_TERM");
}

// The position is the physical key and the value is what it is bound to. Key 49, which prints 1,
// is bound to action 164, the first of a numbered family. Some keys map to their own number, such
// as 5 and 91, and several keys may share one action, as 13 and 22 do with 149. Many positions
// hold 116, whose name is the same text 1 as that of keys 44 and 60.
TEST(ConstKeys, DefaultBindingsWordForWord) {
    const uint32_t expected[CONST_KEY_BINDINGS] = {
        137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174, 161, 190, 19,
        136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130, 131, 132, 178, 179, 180, 181,
        184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165, 166, 167, 168, 169, 170, 171, 57,  116, 116,
        116, 116, 116, 116, 116, 162, 194, 147, 163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189,
        191, 145, 183, 172, 159, 182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,
        100, 101, 102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116};
    const uint32_t* bindings = ConstKeyGetDefaultBindings();
    for (uint32_t key = 0; key < CONST_KEY_BINDINGS; ++key)
        EXPECT_EQ(expected[key], bindings[key]) << "key " << key;
}

// The durations are plain counts of seconds, so no time zone enters into them. Each one sits where
// a format changes or a part is dropped.
TEST(ConstTimeTexts, DurationsAndMonths) {
    Testing::PropScope context;
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, with each part padded to two digits.
    EXPECT_EQ(Coded(TextEncode(31895, TEXT_PARAM_LITERAL1, u"01", TEXT_PARAM_LITERAL2, u"02",
                               TEXT_PARAM_LITERAL3, u"05", TEXT_PARAM_END)),
              Coded(ConstTimeFormatClockSecs(3725)));
    // One second below the hour the text changes to one without hours, yet minutes and seconds
    // keep parameters 2 and 3.
    EXPECT_EQ(
        Coded(TextEncode(31896, TEXT_PARAM_LITERAL2, u"59", TEXT_PARAM_LITERAL3, u"59", TEXT_PARAM_END)),
        Coded(ConstTimeFormatClockSecs(3599)));
    // Two digits are a minimum for the hours, not a limit: 360000 seconds must read as 100 hours
    // and not wrap into days.
    EXPECT_EQ(Coded(TextEncode(31895, TEXT_PARAM_LITERAL1, u"100", TEXT_PARAM_LITERAL2, u"00",
                               TEXT_PARAM_LITERAL3, u"00", TEXT_PARAM_END)),
              Coded(ConstTimeFormatClockSecs(360000)));
    const Coded hours = Encode(1638), minutes = Encode(1637);
    // The same 3725 seconds as above, but the 5 left-over seconds are dropped. The unit names go
    // in as coded texts beside their numbers, which is why they are kept in strings first.
    EXPECT_EQ(Coded(TextEncode(59835, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_CODED1, hours.c_str(), TEXT_PARAM_NUM2,
                               2u, TEXT_PARAM_CODED2, minutes.c_str(), TEXT_PARAM_END)),
              Coded(ConstTimeFormatHoursMinutes(3725)));
    struct Elapsed {
        uint32_t seconds;
        TextId unit;
        uint32_t count;
    };
    // One unit is chosen and the count is in that unit: 7200 gives 2 with the hours text, not 120
    // with the minutes text. 31556926 seconds are about 365.24 days, the length of a mean year,
    // and give 1.
    const Elapsed elapsed[] = {{59, 1636, 59}, {7200, 1638, 2}, {86400 * 3, 1639, 3}, {31556926, 1642, 1}};
    for (const Elapsed& e : elapsed) {
        const Coded unit = Encode(e.unit);
        EXPECT_EQ(Coded(TextEncode(1635, TEXT_PARAM_NUM1, e.count, TEXT_PARAM_CODED1, unit.c_str(),
                                   TEXT_PARAM_END)),
                  Coded(ConstTimeFormatElapsed(e.seconds)))
            << e.seconds;
    }
    // The unit is the first member of the braces, and 7 must be refused before it is used as an
    // index.
    EXPECT_ASSERT(ConstTimeFormatElapsedDesc({7, 1}), "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    // Months count from 1 here. The false form starts at 1606 for month 1, and the true form ends
    // at 1629 for month 12. Month 0 and month 13 must both assert.
    EXPECT_EQ(Encode(1606), Coded(ConstTimeGetMonthName(1, false)));
    EXPECT_EQ(Encode(1629), Coded(ConstTimeGetMonthName(12, true)));
    EXPECT_ASSERT(ConstTimeGetMonthName(0, false), "month");
    EXPECT_ASSERT(ConstTimeGetMonthName(13, true), "month < arrsize(s_monthStr)");
}

// File times count steps of 100 nanoseconds from an earlier epoch, so seconds are multiplied by
// ten million and the offset of the Unix epoch is added in the same unit. The sum is unsigned, so
// a time before 1970 still comes out right by wrapping, as long as it is after the file time
// epoch.
uint64_t FileTimeOf(int64_t unixSeconds) {
    return uint64_t(unixSeconds) * 10000000 + TIME_FILETIME_UNIX_EPOCH;
}

// The time of day as ConstTimeFormatDate words it, from a broken-down time.
Coded TimeOfDay(const tm& when, uint32_t flags) {
    uint32_t hour = uint32_t(when.tm_hour);
    // On the 12-hour clock a remainder of 0 is shown as 12: hour 0 and hour 12 both give 12, and
    // hour 13 gives 1.
    if (!(flags & CONST_TIME_24H))
        hour = hour % 12 ? hour % 12 : 12;
    std::u16string hourText, minuteText;
    // The zero is added after the change to 12 hours, so 13 becomes 1 and then 01. The digits are
    // ASCII, so each char can be widened to char16_t directly.
    for (const char ch :
         (flags & CONST_TIME_LEADING_ZERO) && hour < 10 ? "0" + std::to_string(hour) : std::to_string(hour))
        hourText += char16_t(ch);
    // Minutes get two digits whatever the flags say.
    for (const char ch : (when.tm_min < 10 ? "0" : "") + std::to_string(when.tm_min))
        minuteText += char16_t(ch);
    // Taken from the original hour, since the converted one no longer tells 1 from 13. It is
    // encoded even when the flag is off, because the parameter is passed with both texts.
    const Coded amPm = Encode(when.tm_hour > 11 ? 1633 : 1632);
    return TextEncode((flags & CONST_TIME_AMPM) ? 1634 : 100275, TEXT_PARAM_LITERAL1, hourText.c_str(),
                      TEXT_PARAM_LITERAL2, minuteText.c_str(), TEXT_PARAM_CODED3, amPm.c_str(),
                      TEXT_PARAM_END);
}

// The expectations are written out by hand, so they also guard against a mistake that TimeOfDay
// and the code could share. Bit 0x8 is set in each case, asking for UTC, which makes the results
// independent of the machine's zone.
TEST(ConstTimeTexts, TimeOfDayFlags) {
    Testing::PropScope context;
    // 2026-03-01 00:05 and 13:07 UTC.
    const int64_t midnight = 1772323200;
    // 300 seconds after midnight is 00:05, and 47220 is 13 times 3600 plus 420, or 13:07. With 0x9
    // the same instants read 0 and 13, with 0x8 they read 12 and 1. Noon itself must read 12 and
    // count as afternoon.
    const struct {
        int64_t seconds;
        uint32_t flags;
        const char16_t* hour;
        const char16_t* minute;
        TextId text;
        TextId amPm;
    } cases[] = {
        {midnight + 300, 0x8, u"12", u"05", 100275, 1632},
        {midnight + 300, 0x9, u"0", u"05", 100275, 1632},
        {midnight + 300, 0xD, u"00", u"05", 100275, 1632},
        {midnight + 47220, 0x8, u"1", u"07", 100275, 1633},
        {midnight + 47220, 0xA, u"1", u"07", 1634, 1633},
        {midnight + 47220, 0xE, u"01", u"07", 1634, 1633},
        {midnight + 47220, 0x9, u"13", u"07", 100275, 1633},
        {midnight + 43200, 0x8, u"12", u"00", 100275, 1633},
    };
    for (const auto& c : cases) {
        const Coded amPm = Encode(c.amPm);
        EXPECT_EQ(Coded(TextEncode(c.text, TEXT_PARAM_LITERAL1, c.hour, TEXT_PARAM_LITERAL2, c.minute,
                                   TEXT_PARAM_CODED3, amPm.c_str(), TEXT_PARAM_END)),
                  Coded(ConstTimeFormatDate(FileTimeOf(c.seconds), c.flags)))
            << c.seconds << " " << c.flags;
    }
    // 0x3 asks for the 24-hour clock together with the morning or afternoon mark, a pair the
    // function refuses.
    EXPECT_ASSERT(ConstTimeFormatDate(FileTimeOf(midnight), 0x3), "!showAmPm || !use24");
    // A time the calendar cannot show is empty text and a log line, not an assertion.
    Testing::LogCapture log;
    // This value is two to the 63rd, the first that does not fit a signed 64-bit number. The log
    // line expected next must show it as unsigned decimal.
    EXPECT_EQ(Encode(TEXT_ID_EMPTY), Coded(ConstTimeFormatDay(0x8000000000000000ull)));
    EXPECT_TRUE(log.Contains("ConstTime: time 9223372036854775808 cannot be shown"));
    EXPECT_EQ(Encode(TEXT_ID_EMPTY), Coded(ConstTimeFormatDate(0xFFFFFFFFFFFFFFFFull, 0x8)));
}

// Sets the process's time zone for the test's lifetime.
class TimeZone {
public:
    // The old value is copied before setenv runs, because the pointer from getenv may not stay
    // valid once the environment changes. tzset is called explicitly, since localtime_r is not
    // required to notice a new TZ by itself.
    explicit TimeZone(const char* zone) {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Runs on each way out of the scope, including an ASSERT that returns early, so a failing test
    // does not leave its zone to the next one.
    ~TimeZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was unset from one that was set to an empty string; the first must be
    // removed again, not set.
    bool m_had = false;
    std::string m_old;
};

TEST(ConstTimeTexts, LocalFieldsMatchTheCLibrary) {
    Testing::PropScope context;
    // Around New York's changes of 2026 (08 March 07:00 UTC, 01 November 06:00 UTC), a leap day,
    // the turn of a year and the first week of the rotations.
    const int64_t instants[] = {1772953199, 1772953200, 1772960400, 1793512800 - 1800, 1793512800 + 1800,
                                1709251140, 946684799,  946684800,  991666800,         1798761599};
    // Seoul keeps one offset through these instants while New York changes its clocks. The first
    // two instants are one second apart, but in New York they read 01:59:59 and 03:00:00. The pair
    // around the autumn change is an hour apart and reads 01:30 both times.
    for (const char* zone : {"Asia/Seoul", "America/New_York"}) {
        // Lives for one turn of the loop, so the previous zone is restored before the next one is
        // set.
        TimeZone tz(zone);
        for (const int64_t seconds : instants) {
            const time_t when = time_t(seconds);
            tm local, utc;
            // A failed conversion would leave the fields unset and the comparisons below
            // meaningless, so the test ends here.
            ASSERT_NE(nullptr, localtime_r(&when, &local));
            ASSERT_NE(nullptr, gmtime_r(&when, &utc));
            const uint64_t fileTime = FileTimeOf(seconds);
            // The C library counts weekdays from Sunday as 0 and months from January as 0, so both
            // can be added straight to the first id of their run. Years count from 1900, hence the
            // addition below.
            const Coded dayName = Encode(1592 + local.tm_wday);
            const Coded monthName = Encode(1606 + local.tm_mon);
            EXPECT_EQ(Coded(TextEncode(1631, TEXT_PARAM_CODED1, dayName.c_str(), TEXT_PARAM_NUM2,
                                       uint32_t(local.tm_mday), TEXT_PARAM_CODED3, monthName.c_str(),
                                       TEXT_PARAM_NUM4, uint32_t(local.tm_year + 1900), TEXT_PARAM_END)),
                      Coded(ConstTimeFormatDay(fileTime)))
                << zone << " " << seconds;
            // The flag changes the text id alone, between 1630 and 61774; day, month and year go
            // in under the same parameters for both.
            for (const bool flag : {true, false}) {
                EXPECT_EQ(Coded(TextEncode(flag ? 1630 : 61774, TEXT_PARAM_NUM2, uint32_t(local.tm_mday),
                                           TEXT_PARAM_NUM3, uint32_t(local.tm_mon + 1), TEXT_PARAM_NUM4,
                                           uint32_t(local.tm_year + 1900), TEXT_PARAM_END)),
                          Coded(ConstTimeFormatClock(fileTime, flag)))
                    << zone << " " << seconds;
            }
            // The list leaves out the pair of 0x1 and 0x2, which asserts. Zone-bound and UTC
            // results are compared for the same instant, so a conversion that ignored the UTC flag
            // would fail in both zones.
            for (const uint32_t flags : {0x0u, 0x1u, 0x2u, 0x5u, 0x6u}) {
                EXPECT_EQ(TimeOfDay(local, flags), Coded(ConstTimeFormatDate(fileTime, flags)))
                    << zone << " " << seconds << " flags " << flags;
                EXPECT_EQ(TimeOfDay(utc, flags), Coded(ConstTimeFormatDate(fileTime, flags | CONST_TIME_UTC)))
                    << zone << " " << seconds << " flags " << flags;
            }
        }
    }
}

}  // namespace
