// Table-driven command-line parser. The caller describes its arguments (named switches with typed
// values and positional arguments); the parser tokenises the command line, matches switch names,
// converts values, reads response files named after an '@', and reports every problem through a
// callback without stopping, except where noted.
//
// Switch syntax: a token starting with '-' or '/'. The longest name that starts the text wins;
// booleans may run together (-ab sets a and b), take '+' or '-' (-x+, -x-), and otherwise turn to
// the opposite of their default. -level=5, -level:5, -level5 and -level 5 all give level 5. A value
// written straight after a name runs to the end of the whole token, as after '=': -level5-b gives
// level the text "5-b" (a value error for a number) and does not set b. A lone '-' or '/' holds no
// switch and is passed over.
#pragma once

#include "Base/Rtl/Handle.h"

#include <cstdint>

HANDLE_DECLARE(HCmdParser);

// CmdArgDef::flags: position kind (bits 0-7), value type (bits 8-15) and options.
constexpr uint32_t CMD_POS_MASK = 0xFF;
constexpr uint32_t CMD_POS_NAMED = 0;
constexpr uint32_t CMD_POS_OPTIONAL = 1;  // any kind other than these two is optional as well
constexpr uint32_t CMD_POS_REQUIRED = 2;
constexpr uint32_t CMD_TYPE_MASK = 0xFF00;
constexpr uint32_t CMD_TYPE_BOOL = 0x000;
constexpr uint32_t CMD_TYPE_FLOAT = 0x100;
constexpr uint32_t CMD_TYPE_INT = 0x200;
constexpr uint32_t CMD_TYPE_STRING = 0x300;
constexpr uint32_t CMD_TYPE_UNSIGNED = 0x400;
constexpr uint32_t CMD_FLAG_DEFAULT_ON = 0x20000;        // booleans: on unless given
constexpr uint32_t CMD_FLAG_CASE_SENSITIVE = 0x1000000;  // otherwise A-Z fold as in StrCmpI

struct CmdArgDef {
    uint32_t flags;
    const char16_t* name;  // without the leading '-' or '/'; null for positional arguments
    uint32_t id;
};

// The value of an argument: read the member of its type (booleans are 0 or 1 in unsignedValue;
// strings are never null, empty until given).
union CmdValue {
    uint32_t unsignedValue;
    int32_t intValue;
    float floatValue;
    const char16_t* string;
};

// Error codes handed to the error callback.
enum CmdError : uint32_t {
    CMD_ERROR_INVALID_ARGUMENT = 0,  // "Invalid argument: %s"
    CMD_ERROR_INVALID_FILE = 1,      // "Invalid file: %s"
    CMD_ERROR_INVALID_VALUE = 2,     // "Argument %s invalid value: %s"
    CMD_ERROR_TOO_FEW = 3,           // "Too few arguments"
    CMD_ERROR_TOO_MANY = 4,          // "Too many arguments: %s"
};

// Response files nested deeper than this (a file naming itself, say) fail with
// CMD_ERROR_INVALID_FILE.
constexpr uint32_t CMD_MAX_RESPONSE_DEPTH = 8;

// Asked about a word for which no positional argument is left; false stops the parse.
using CmdUnknownArgProc = bool (*)(const char16_t* text, void* userData);
using CmdErrorProc = void (*)(const char16_t* message, uint32_t code, const char16_t* text1,
                              const char16_t* text2, void* userData);

// Bad definitions assert.
HCmdParser CmdParserCreate(const CmdArgDef* defs, uint32_t count);
// Parses commandLine, or the process's own arguments after the program when it is null. True when
// everything parsed and every required positional argument was given. Value errors and unknown
// switches are reported and do not change the result; a response file that cannot be read and a
// word nobody takes stop the parse with false.
bool CmdParserParse(HCmdParser parser, CmdUnknownArgProc unknownArgument, CmdErrorProc error,
                    const char16_t* commandLine, void* userData);
// The value of the argument with that id.
CmdValue CmdParserGetString(HCmdParser parser, uint32_t id);
// Whether the argument was given (by a switch, a value or a positional word).
bool CmdParserIsGiven(HCmdParser parser, uint32_t id);
void CmdParserClose(HCmdParser parser);
