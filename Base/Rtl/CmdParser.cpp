/*
 * Parses a command line against a table of argument records and keeps the typed values behind a
 * handle. ParseText cuts the text into tokens, and ParseToken sends each one to a waiting switch,
 * the switch matcher, a response file or the next positional argument. Response files go back into
 * ParseText with the same ParseContext, so their tokens act as if written in place. The context
 * lasts for one parse, whereas the records keep their values and given marks from one parse to the
 * next.
 */
#include "Base/Rtl/CmdParser.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsProcess.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr uint32_t KEY_CMD = 0x00636D64;  // 'cmd'

// Double quotes are separators, so a quoted token keeps its blanks. Inside a switch token the
// switch punctuation separates too.
constexpr char16_t TOKEN_SEPARATORS[] = u" \"\t\r\n\x1A";
constexpr char16_t SWITCH_SEPARATORS[] = u" \"\t\r\n\x1A-/=:+";

// One argument: its definition and its current value. name is the caller's pointer, not a copy, so
// the names must outlive the parser. stringCopy is owned by the parser, and value.string points to
// it or to an empty literal.
struct CmdArgRec {
    uint32_t flags;
    const char16_t* name;
    uint32_t id;
    CmdValue value;
    char16_t* stringCopy;
    uint32_t nameLength;
    bool given;

    uint32_t Type() const { return flags & CMD_TYPE_MASK; }
    bool DefaultOn() const { return (flags & CMD_FLAG_DEFAULT_ON) != 0; }
};

class CCmdParser : public CHandleObject {
public:
    ~CCmdParser() override {
        for (CmdArgRec& rec : m_recs)
            MemFree(rec.stringCopy);
    }

    // Ids below the map's size are answered from the map, larger ones by a scan; both give the
    // first record with that id.
    const CmdArgRec* Find(uint32_t id) const {
        if (id < m_idMap.Count())
            return m_idMap[id] ? &m_recs[m_idMap[id] - 1] : nullptr;
        for (const CmdArgRec& rec : m_recs) {
            if (rec.id == id)
                return &rec;
        }
        return nullptr;
    }

    TArray<CmdArgRec> m_recs;
    TArray<uint32_t> m_idMap;       // id -> record index + 1, 0 for none
    TArray<uint32_t> m_positional;  // record indexes: the required ones, then the optional ones
    uint32_t m_requiredCount = 0;
};

constexpr THandleKind<HCmdParser, CCmdParser> s_parsers{"HCmdParser", KEY_CMD};

struct ParseContext {
    CCmdParser* parser;
    CmdUnknownArgProc unknownArgument;
    CmdErrorProc error;
    void* userData;
    int32_t waiting = -1;  // the record whose value is the next token
    uint32_t positionalTaken = 0;
    uint32_t depth = 0;  // response files being read
    bool result = true;
};

bool NextToken(const char16_t** cursor, TArray<char16_t>* token, const char16_t* separators) {
    token->Clear();
    return StrTokenArray(cursor, token, separators);
}

// Formats the message and calls the error callback, if there is one. It leaves ctx.result alone,
// so the caller decides whether the error fails the parse. The message lives only during the
// callback.
void Report(ParseContext& ctx, uint32_t code, const char16_t* text1, const char16_t* text2) {
    if (!ctx.error)
        return;
    // Indexed by CmdError, so the order must match the enum.
    static const char16_t* const s_formats[] = {
        u"Invalid argument: %s", u"Invalid file: %s",       u"Argument %s invalid value: %s",
        u"Too few arguments",    u"Too many arguments: %s",
    };
    ASSERT(code < arrsize(s_formats));
    text1 = text1 ? text1 : u"";
    text2 = text2 ? text2 : u"";
    TArray<char16_t> message;
    message.SetCount(StrLen(text1) + StrLen(text2) + 256);
    StrPrintf(message.Ptr(), message.Count(), s_formats[code], text1, text2);
    ctx.error(message.Ptr(), code, text1, text2, ctx.userData);
}

bool NamePartEqual(const CmdArgRec& rec, const char16_t* a, const char16_t* b, uint32_t chars) {
    // Must come before the comparison, since MatchName passes a null prefix with length 0.
    if (!chars)
        return true;
    return (rec.flags & CMD_FLAG_CASE_SENSITIVE) ? StrCmp(a, b, chars) == 0 : StrCmpI(a, b, chars) == 0;
}

// The named record whose name is the longest prefix of text[0, length) once the first keep
// characters of prefixName are put before the text; a name equal to the whole text wins at once.
int32_t MatchLongest(const CCmdParser& parser, const char16_t* prefixName, uint32_t keep,
                     const char16_t* text, uint32_t length, uint32_t* used) {
    int32_t best = -1;
    uint32_t bestLength = 0;
    for (uint32_t i = 0; i < parser.m_recs.Count(); ++i) {
        const CmdArgRec& rec = parser.m_recs[i];
        // A name must take at least one character of the text, so a match always moves the
        // caller's loop forward.
        if (!rec.name || rec.nameLength <= keep || rec.nameLength - keep > length)
            continue;
        const uint32_t part = rec.nameLength - keep;
        if (!NamePartEqual(rec, rec.name, prefixName, keep) ||
            !NamePartEqual(rec, rec.name + keep, text, part))
            continue;
        if (part == length) {
            *used = part;
            return int32_t(i);
        }
        // With the names l and level, the text level5 goes to level in either table order, with 5
        // characters used and "5" left over. Between equal lengths the earlier record stays.
        if (rec.nameLength > bestLength) {
            best = int32_t(i);
            bestLength = rec.nameLength;
            *used = part;
        }
    }
    return best;
}

// After a boolean switch the rest may also continue a shorter prefix of that switch's name, so
// switches sharing a beginning can be run together (-nosoundmusic for nosound and nomusic).
int32_t MatchName(const CCmdParser& parser, const CmdArgRec* previous, const char16_t* text, uint32_t length,
                  uint32_t* used) {
    if (!previous)
        return MatchLongest(parser, nullptr, 0, text, length, used);
    // Runs keep from the whole previous name down to 0, which means a fresh name. After nosound,
    // the text music matches nomusic at keep 2, ahead of a switch simply called music.
    for (uint32_t keep = previous->nameLength + 1; keep-- > 0;) {
        const int32_t found = MatchLongest(parser, previous->name, keep, text, length, used);
        if (found >= 0)
            return found;
    }
    return -1;
}

void SetBoolean(CmdArgRec& rec, uint32_t on) {
    rec.value.unsignedValue = on;
    rec.given = true;
}

void StoreValue(ParseContext& ctx, CmdArgRec& rec, const char16_t* text) {
    // Set before the conversion, so an argument with an invalid value still counts as given.
    rec.given = true;
    const char16_t* end = text;
    switch (rec.Type()) {
        // Empty text, as from -x=, acts like a bare -x. Text other than '+' or '-' is reported and
        // leaves the value as it was.
        case CMD_TYPE_BOOL:
            if (!StrCmp(text, u"+", 0xFFFFFFFF))
                rec.value.unsignedValue = 1;
            else if (!StrCmp(text, u"-", 0xFFFFFFFF))
                rec.value.unsignedValue = 0;
            else if (!text[0])
                rec.value.unsignedValue = rec.DefaultOn() ? 0 : 1;
            else
                Report(ctx, CMD_ERROR_INVALID_VALUE, rec.name, text);
            return;
        case CMD_TYPE_FLOAT:
            rec.value.floatValue = StrToFloat(text, &end);
            break;
        case CMD_TYPE_INT:
            rec.value.intValue = StrToInt(text, &end, 0);
            break;
        case CMD_TYPE_UNSIGNED:
            rec.value.unsignedValue = StrToUnsigned(text, &end, 0);
            break;
        case CMD_TYPE_STRING:
            // A repeated argument replaces the earlier string, so pointers to it handed out before
            // become invalid.
            MemFree(rec.stringCopy);
            rec.stringCopy = StrDup(text);
            rec.value.string = rec.stringCopy;
            return;
        default:
            ASSERT_NO_CASE(rec.Type());
    }
    // By now the converted number is stored; the report does not undo that.
    if (*end)
        Report(ctx, CMD_ERROR_INVALID_VALUE, rec.name, text);
}

// Handles a token starting with '-' or '/'; false when a switch in it is unknown, which makes the
// whole token a plain word.
bool ParseSwitchToken(ParseContext& ctx, const char16_t* token) {
    CCmdParser& parser = *ctx.parser;
    TArray<char16_t> sub;
    const char16_t* cursor = token;
    while (NextToken(&cursor, &sub, SWITCH_SEPARATORS)) {
        // A token holds no double quote, so the sub-token lies in it as it stands.
        const char16_t* subEnd = cursor;
        // sub counts its terminator. cursor stands on the character that ended the sub-token,
        // which the tests of *subEnd below rely on.
        const char16_t* subStart = subEnd - (sub.Count() - 1);
        const char16_t* p = subStart;
        const CmdArgRec* previous = nullptr;
        while (p < subEnd) {
            uint32_t used = 0;
            const int32_t index = MatchName(parser, previous, p, uint32_t(subEnd - p), &used);
            // Switches handled earlier in the same token keep their new values.
            if (index < 0) {
                Report(ctx, CMD_ERROR_INVALID_ARGUMENT, sub.Ptr() + (p - subStart), nullptr);
                return false;
            }
            CmdArgRec& rec = parser.m_recs[uint32_t(index)];
            const bool isBool = rec.Type() == CMD_TYPE_BOOL;
            p += used;
            // Text left after a boolean means a run: for -ab, a is switched here and the loop goes
            // on with b.
            if (p < subEnd && isBool) {
                SetBoolean(rec, rec.DefaultOn() ? 0 : 1);
                previous = &rec;
                continue;
            }
            if (*subEnd == u'=' || *subEnd == u':') {
                StoreValue(ctx, rec, subEnd + 1);
                return true;
            }
            if (!isBool) {
                // A value glued to the name runs to the end of the token, as after '='.
                if (p < subEnd) {
                    StoreValue(ctx, rec, p);
                    return true;
                }
                // The next token becomes the value, but the rest of this one is still read: in
                // -level-b 5, b is set first and then level gets 5.
                ctx.waiting = index;
            } else if (*subEnd == u'+' || *subEnd == u'-') {
                // The sign belongs to this switch and is stepped over: -x-y turns x off, then
                // handles y.
                SetBoolean(rec, *subEnd == u'+' ? 1 : 0);
                cursor = subEnd + 1;
            } else {
                SetBoolean(rec, rec.DefaultOn() ? 0 : 1);
            }
            break;
        }
    }
    // A lone '-' or '/' (or a run of separators) holds no sub-token: nothing to do.
    return true;
}

// Fills the positional arguments in m_positional order, then offers the word to the callback. If
// that is null or declines, the parse stops.
bool TakeWord(ParseContext& ctx, const char16_t* token) {
    CCmdParser& parser = *ctx.parser;
    if (ctx.positionalTaken < parser.m_positional.Count()) {
        StoreValue(ctx, parser.m_recs[parser.m_positional[ctx.positionalTaken++]], token);
        return true;
    }
    if (ctx.unknownArgument && ctx.unknownArgument(token, ctx.userData))
        return true;
    Report(ctx, CMD_ERROR_TOO_MANY, token, nullptr);
    ctx.result = false;
    return false;
}

bool ParseText(ParseContext& ctx, const char16_t* text);

// Parses the file's text in place of its '@' token. The command line itself is depth 0, so eight
// nested files are read and a ninth is refused.
bool ParseResponseFile(ParseContext& ctx, const char16_t* path) {
    // A response file naming itself, directly or through others, ends here.
    if (ctx.depth >= CMD_MAX_RESPONSE_DEPTH) {
        Report(ctx, CMD_ERROR_INVALID_FILE, path, nullptr);
        ctx.result = false;
        return false;
    }
    uint32_t bytes = 0;
    char16_t* text = FileLoadText(path, &bytes);
    // Text is accepted only with UNICODE_BOM in front; parsing starts after the mark.
    if (!text || text[0] != UNICODE_BOM) {
        FileLoadFree(text);
        Report(ctx, CMD_ERROR_INVALID_FILE, path, nullptr);
        ctx.result = false;
        return false;
    }
    ++ctx.depth;
    const bool goOn = ParseText(ctx, text + 1);
    --ctx.depth;
    // The text can go now because string values were copied with StrDup.
    FileLoadFree(text);
    return goOn;
}

bool ParseToken(ParseContext& ctx, const char16_t* token) {
    // A waiting switch takes whatever token comes next, even one starting with '-', '/' or '@', so
    // -level -5 gives level the value -5.
    if (ctx.waiting >= 0) {
        CmdArgRec& rec = ctx.parser->m_recs[uint32_t(ctx.waiting)];
        ctx.waiting = -1;
        StoreValue(ctx, rec, token);
        return true;
    }
    if (token[0] == u'-' || token[0] == u'/') {
        // An unknown switch has been reported by now, and the token falls through to be taken as a
        // word.
        if (ParseSwitchToken(ctx, token))
            return true;
    } else if (token[0] == u'@') {
        return ParseResponseFile(ctx, token + 1);
    }
    return TakeWord(ctx, token);
}

bool ParseText(ParseContext& ctx, const char16_t* text) {
    TArray<char16_t> token;
    const char16_t* cursor = text;
    while (NextToken(&cursor, &token, TOKEN_SEPARATORS)) {
        if (!ParseToken(ctx, token.Ptr()))
            return false;
    }
    return true;
}

}  // namespace

HCmdParser CmdParserCreate(const CmdArgDef* defs, uint32_t count) {
    ASSERT(defs || !count);
    const CmdArgDef* def = defs;
    for (uint32_t loop = 0; loop < count; ++loop) {
        const bool flagged = (def[loop].flags & CMD_POS_MASK) == CMD_POS_NAMED;
        ASSERT(flagged || !def[loop].name);
        ASSERT(!flagged || def[loop].name);
        const uint32_t argType = def[loop].flags & CMD_TYPE_MASK;
        if (argType > CMD_TYPE_UNSIGNED)
            ASSERT_NO_CASE(argType);
    }

    CCmdParser* parser = new CCmdParser;
    parser->m_recs.SetAlloc(count, 0);
    uint32_t maxId = 0;
    for (uint32_t loop = 0; loop < count; ++loop) {
        CmdArgRec rec{};
        rec.flags = def[loop].flags;
        rec.name = def[loop].name;
        rec.id = def[loop].id;
        rec.nameLength = rec.name ? StrLen(rec.name) : 0;
        // The value read while the argument is not given. All-zero bits are also 0.0f, so floats
        // share the last branch. The empty string is a literal and leaves stringCopy null.
        if (rec.Type() == CMD_TYPE_BOOL)
            rec.value.unsignedValue = rec.DefaultOn() ? 1 : 0;
        else if (rec.Type() == CMD_TYPE_STRING)
            rec.value.string = u"";
        else
            rec.value.unsignedValue = 0;
        parser->m_recs.Add(rec);
        if (rec.id > maxId)
            maxId = rec.id;
    }

    // At most two slots per argument, so one large id cannot inflate the map: ids 1, 2 and 500
    // give 6 slots, and 500 is left to the scan in Find.
    const uint64_t mapCount =
        uint64_t(maxId) + 1 < uint64_t(count) * 2 ? uint64_t(maxId) + 1 : uint64_t(count) * 2;
    parser->m_idMap.SetCount(uint32_t(mapCount));
    for (uint32_t& slot : parser->m_idMap)
        slot = 0;
    // Runs backwards so that the lowest index is written last and wins for a duplicate id, as it
    // does in the scan.
    for (uint32_t i = count; i-- > 0;) {
        if (parser->m_recs[i].id < parser->m_idMap.Count())
            parser->m_idMap[parser->m_recs[i].id] = i + 1;
    }
    // Pass 0 collects the required arguments and pass 1 the others, each in table order. An
    // optional record 0 and a required record 1 give {1, 0} with m_requiredCount 1, so the first
    // word goes to the required one.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t kind = parser->m_recs[i].flags & CMD_POS_MASK;
            if (kind != CMD_POS_NAMED && (kind == CMD_POS_REQUIRED) == (pass == 0))
                parser->m_positional.Add(i);
        }
        if (pass == 0)
            parser->m_requiredCount = parser->m_positional.Count();
    }
    return s_parsers.Create(parser);
}

bool CmdParserParse(HCmdParser parser, CmdUnknownArgProc unknownArgument, CmdErrorProc error,
                    const char16_t* commandLine, void* userData) {
    CCmdParser* ptr = s_parsers.Get(parser);
    ASSERT(ptr);
    ParseContext ctx{ptr, unknownArgument, error, userData};
    if (!commandLine) {
        commandLine = OsGetCommandLine();
        TArray<char16_t> program;
        // Drops the program's own name, which may be quoted and hold blanks.
        NextToken(&commandLine, &program, TOKEN_SEPARATORS);
        while (*commandLine == u' ' || *commandLine == u'\t')
            ++commandLine;
    }
    // The reason for stopping was already reported, so the check for too few arguments is skipped.
    if (!ParseText(ctx, commandLine))
        return false;
    // Required arguments come first in m_positional, so comparing the counts is enough.
    if (ctx.positionalTaken < ptr->m_requiredCount) {
        Report(ctx, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        ctx.result = false;
    }
    return ctx.result;
}

namespace {

const CmdArgRec& ArgOf(HCmdParser parser, uint32_t id) {
    const CCmdParser* ptr = s_parsers.Get(parser);
    ASSERT(ptr);
    const CmdArgRec* arg = ptr->Find(id);
    ASSERT(arg);
    return *arg;
}

}  // namespace

// Returns the whole union whatever the type, and an id not in the table asserts. A string still
// belongs to the parser: it lasts until that argument is stored again or the parser is destroyed.
CmdValue CmdParserGetString(HCmdParser parser, uint32_t id) {
    return ArgOf(parser, id).value;
}

bool CmdParserIsGiven(HCmdParser parser, uint32_t id) {
    return ArgOf(parser, id).given;
}

void CmdParserClose(HCmdParser parser) {
    s_parsers.Close(parser);
}
