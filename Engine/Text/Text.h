// Coded texts: every visible text is a short run of 16-bit words naming a string of the
// per-language string files by its text id, with typed parameters. Builders make coded texts,
// the decoder resolves them against the string files into display text for the current language.
//
// All state lives in the text context of the calling thread's property context; nothing here
// takes a lock. Builders that return a CodedString write into a scratch buffer of that context,
// valid until the thread's next TextReleaseBuffers; callers that keep a coded text copy it.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// A coded string is stored and passed like a zero-terminated wide string.
using CodedString = const char16_t*;
using TextId = uint32_t;

// Text id 0 is the empty string.
constexpr TextId TEXT_ID_EMPTY = 0;

// Word values of a coded string.
constexpr char16_t TERM_FINAL = 0;
constexpr char16_t TERM_INTERMEDIATE = 1;
constexpr char16_t CONCAT_CODED = 2;
constexpr char16_t CONCAT_LITERAL = 3;
constexpr char16_t STRING_CHAR_FIRST = 10;  // the smallest character allowed in literal text
constexpr uint32_t WORD_VALUE_BASE = 0x100;
constexpr uint32_t WORD_BIT_MORE = 0x8000;
// Numbers are written in this base, most significant digit first.
constexpr uint32_t TEXT_NUMBER_BASE = 0x7F00;

// Coded strings nest no deeper than this inside coded parameters; deeper ones do not validate.
constexpr uint32_t TEXT_MAX_NESTING = 32;

// TextParamKind: the kind of a parameter; the parameter's kind word is 0x100 + kind.
enum TextParamKind : uint32_t {
    TEXT_PARAM_END = 0,   // closes a parameter list
    TEXT_PARAM_NUM1 = 1,  // numbers shown by "%num1%" to "%num6%"
    TEXT_PARAM_NUM2,
    TEXT_PARAM_NUM3,
    TEXT_PARAM_NUM4,
    TEXT_PARAM_NUM5,
    TEXT_PARAM_NUM6,
    TEXT_PARAM_LITERAL1 = 7,  // literal texts shown by "%str1%" to "%str3%"
    TEXT_PARAM_LITERAL2,
    TEXT_PARAM_LITERAL3,
    TEXT_PARAM_CODED1 = 10,  // nested coded strings, also shown by "%str1%" to "%str3%"
    TEXT_PARAM_CODED2,
    TEXT_PARAM_CODED3,
    TEXT_PARAM_NAME1 = 13,  // ids that TextConvertCoded turns into names
    TEXT_PARAM_NAME2,
    TEXT_PARAM_NAME3,
};

// TextLanguage.
enum TextLanguage : uint32_t {
    TEXT_LANGUAGE_ENGLISH = 0,
    TEXT_LANGUAGE_KOREAN = 1,
    TEXT_LANGUAGE_FRENCH = 2,
    TEXT_LANGUAGE_GERMAN = 3,
    TEXT_LANGUAGE_ITALIAN = 4,
    TEXT_LANGUAGE_SPANISH = 5,
    TEXT_LANGUAGE_TCHINESE = 6,
    TEXT_LANGUAGE_SCHINESE = 7,
    TEXT_LANGUAGE_JAPANESE = 8,
    TEXT_LANGUAGE_POLISH = 9,
    TEXT_LANGUAGE_RUSSIAN = 10,
};
constexpr uint32_t LANGUAGES = 18;

// ---- Builders ----
// Parameter lists are (kind, value) pairs closed by a kind of 0: a numeric kind takes a uint32_t,
// a literal kind a zero-terminated wide string, a coded kind a CodedString.
CodedString TextEncodeId(TextId id);
CodedString TextEncode(TextId id, ...);
const char16_t* TextEncodeIdToBuffer(TArray<char16_t>* buffer, TextId id);
const char16_t* TextEncodeToBuffer(TArray<char16_t>* buffer, TextId id, ...);
// The text id and security value of codedString followed by new parameters (its own are dropped).
CodedString TextEncodeLiteral(CodedString codedString, ...);
// Append a segment to an array that is empty or holds a valid coded string.
const char16_t* TextAppendIdToBuffer(TArray<char16_t>* buffer, TextId id);
const char16_t* TextAppendToBuffer(TArray<char16_t>* buffer, TextId id, ...);
const char16_t* TextAppendCodedToBuffer(TArray<char16_t>* buffer, CodedString codedString);
// A copy of existing joined with a new segment; an empty existing string gives the new segment
// alone.
CodedString TextConcatId(CodedString existing, TextId id);
CodedString TextConcat(CodedString existing, TextId id, ...);
CodedString TextConcatCoded(CodedString existing, CodedString codedString);

// Turns every numeric parameter of a kind in firstKind..lastKind (a range of three kinds) into a
// name: the callback's coded string as a coded parameter, or an empty literal when it returns
// null. A result that does not validate becomes the coded string of text id 0.
using TextConvertProc = CodedString (*)(uint32_t number);
CodedString TextConvertCoded(CodedString codedString, uint32_t firstKind, uint32_t lastKind,
                             TextConvertProc callback);

// Reads a number (a text id, a security value or a numeric parameter) of a coded string that
// validates and moves past it; the 32-bit reader wraps.
uint32_t TextReadNumber(const char16_t** data);
uint64_t TextReadNumber64(const char16_t** data);

// 1 when codedString is well formed and starts with a value word. Coded strings from outside
// (server messages) must pass this before they are decoded.
uint32_t TextValidateCoded(CodedString codedString);

// Makes a name that came from outside (a server, a file) safe to show and to pass as a literal
// parameter: control characters (U+0000..U+001F, U+007F..U+009F) are dropped, the rest kept in
// order. Returns the name's new length.
uint32_t TextFilterName(char16_t* name);

class CParser {
public:
    // The position just past the string's closing word. Strict: malformed words assert (after a
    // dump of the words to the log); otherwise null.
    static const char16_t* Validate(const char16_t* data, const char16_t* term, bool strict);
};

// ---- Text context ----
// Recycles the scratch buffers handed out since the previous call; called once per frame.
void TextReleaseBuffers();
uint32_t TextGetLanguage();
void TextSetLanguage(uint32_t language);
// Nonzero for a female player; decodes started afterwards use it.
void TextSetPlayerSex(uint32_t flag);
// Text id i needs a security value when bit i % 32 of mask[i / 32] is set; the caller keeps the
// mask alive. The count may change only from 0.
void TextSetEncryptedMask(uint32_t count, const uint32_t* mask);

// ---- String files and the cache ----
// Called with an archive file id the first time a string file is needed.
using TextDownloadProc = void (*)(uint32_t fileId);
void TextUpdate(TextDownloadProc downloadFunc, uint32_t stringsPerFile);
// The paths of a language's files, one per file of stringsPerFile strings.
void TextSetLanguageFiles(uint32_t language, uint32_t count, const char16_t* const* paths);
// Advances the cache; the frame loop calls it once per frame, then TextReleaseBuffers.
void TextTick(uint32_t elapsedMs);

// ---- Decoding ----
// Receives the finished text, valid only during the call.
using TextResultProc = void (*)(uintptr_t param, const char16_t* text);
typedef struct TextDecodeRec* HTextDecode;
// Starts a decode of a valid coded string. The result function is called once, from inside
// TextDecode when every string is cached and otherwise from a later TextTick, and never after the
// decode is cancelled. A decode started from inside a result function is served after that
// function returns.
HTextDecode TextDecode(CodedString codedString, TextResultProc resultFunc, uintptr_t param);
// Cancels every running decode with this result function and parameter.
void TextDecodeCancel(TextResultProc resultFunc, uintptr_t param);
