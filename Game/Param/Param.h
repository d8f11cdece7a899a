// The game's command-line switches, parsed once at set-up into three parameter tables that every
// subsystem reads by parameter id: flags (ids 0-43), strings (44-56, 260 characters each) and
// values (57-62). Ids without a switch name stay zero or empty unless a caller sets them.
#pragma once

#include "Base/Rtl/CmdParser.h"

#include <cstdint>

constexpr uint32_t PARAM_FLAG_FIRST = 0;
constexpr uint32_t PARAM_FLAG_COUNT = 44;
constexpr uint32_t PARAM_STRING_FIRST = 44;
constexpr uint32_t PARAM_STRING_COUNT = 13;
constexpr uint32_t PARAM_VALUE_FIRST = 57;
constexpr uint32_t PARAM_VALUE_COUNT = 6;
constexpr uint32_t PARAM_STRING_CHARS = 260;  // with the terminator
constexpr uint32_t PARAM_SWITCHES = 41;

// Flags.
enum : uint32_t {
    PARAM_FLAG_AUTOLOGIN = 1,
    PARAM_FLAG_BMP = 2,
    PARAM_FLAG_DIAG = 4,
    PARAM_FLAG_DSOUND = 5,
    PARAM_FLAG_IMAGE = 6,
    PARAM_FLAG_NOFQDN = 9,
    PARAM_FLAG_FQDN = 10,
    PARAM_FLAG_LOCAL_SERVERS = 13,  // no switch: the login server and portal are this machine
    PARAM_FLAG_LODFULL = 14,
    PARAM_FLAG_LOG = 15,
    PARAM_FLAG_MUTE = 18,
    PARAM_FLAG_LOGIN_BIT0 = 19,   // no switch: bit 0 of the login record's flags
    PARAM_FLAG_NO_DOWNLOAD = 20,  // no switch
    PARAM_FLAG_NOPATCHUI = 21,
    PARAM_FLAG_NOSHADERS = 22,
    PARAM_FLAG_NOSOUND = 23,
    PARAM_FLAG_NOUI = 24,
    PARAM_FLAG_OLDFOV = 25,
    PARAM_FLAG_FMOD = 26,
    PARAM_FLAG_PERF = 27,
    PARAM_FLAG_LOGIN_BIT1 = 28,  // no switch: bit 1 of the login record's flags
    PARAM_FLAG_MCE = 29,
    PARAM_FLAG_REPAIR = 30,
    PARAM_FLAG_RESETMAP = 31,
    PARAM_FLAG_SNDASIO = 32,
    PARAM_FLAG_SNDFASTBUF = 33,
    PARAM_FLAG_SNDWINMM = 34,
    PARAM_FLAG_UNINSTALL = 37,
    PARAM_FLAG_UPDATE = 38,
    PARAM_FLAG_WAIT_DEBUGGER = 39,  // no switch
    PARAM_FLAG_WINDOWED = 40,
    PARAM_FLAG_PREFRESETLOCAL = 41,
    PARAM_FLAG_EXIT = 42,
    PARAM_FLAG_UISIZENORMAL = 43,
};

// Strings.
enum : uint32_t {
    PARAM_STRING_AUTHSRV = 45,
    PARAM_STRING_CHARACTER = 46,
    PARAM_STRING_EMAIL = 47,
    PARAM_STRING_MAP = 48,
    PARAM_STRING_MOCK = 49,
    PARAM_STRING_PASSWORD = 51,
    PARAM_STRING_PLAYBACK = 52,  // no switch: a record file to play back
    PARAM_STRING_PORTALDLL = 54,
    PARAM_STRING_PORTAL = 55,
    PARAM_STRING_RECORD = 56,  // no switch: the file the interactive context records to
};

// Values.
enum : uint32_t {
    PARAM_VALUE_PORT = 57,
    PARAM_VALUE_PORTAL_PORT = 58,  // no switch: the plain-HTTP port of a portal host
    PARAM_VALUE_FPS = 59,
    PARAM_VALUE_STRESS = 61,
    PARAM_VALUE_SAI = 62,
};

// One switch row is the parser's definition: the value type in CMD_TYPE_MASK (boolean for a
// flag, string, unsigned for a value) with position kind 0 (a named switch), the name and the
// parameter id.
using ParamSwitch = CmdArgDef;
// The 41 rows in their order.
const ParamSwitch* ParamGetSwitchTable();

// Parses the process's own command line (after the program name) once; later calls return at
// once. An unknown switch or word and a malformed value are passed over (the parse goes on with
// the rest) and kept as warnings for ParamReportWarnings; a response file that cannot be read
// ends the parse there, with its warning.
void ParamParse();
// Warnings kept beyond this many are counted, not kept.
constexpr uint32_t PARAM_WARNINGS = 8;
// Tells each kept warning once, as an error line of the log and on the standard error (the log is
// opened after the parse, by one of the switches); returns how many it told.
uint32_t ParamReportWarnings();

// Each getter asserts an id outside its own range (and then answers 0 or null).
uint32_t ParamGetFlag(uint32_t flag);
const char16_t* ParamGetString(uint32_t string);
uint32_t ParamGetValue(uint32_t value);
// 1, or 0 after the assertion of an id outside the range. Strings are cut to 259 characters.
uint32_t ParamSetFlag(uint32_t flag, uint32_t value);
uint32_t ParamSetString(uint32_t string, const char16_t* text);
// Ids without a switch (the portal's port, 58) get their values this way only.
uint32_t ParamSetValue(uint32_t value, uint32_t number);

// Tests: parse this command line in place of the process's own (still only once), and go back
// to the unparsed, all-empty state.
void ParamParseCommandLine(const char16_t* commandLine);
void ParamReset();
