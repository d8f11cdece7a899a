/*
 * Turns chat text into its several forms: a typed message into a designator-led line, a slash line
 * into a command, and a received line into mark-up with counted quotes and template links. Tabs,
 * keys, filter buttons and comm types are tied together by constant tables, the only state kept
 * here. For received text GmChatLogQuotePass has to run before GmChatLogLinkPass, because the link
 * pass uses up the plain quote tag that the first one looks for. Both passes rebuild the text in a
 * new array and hand it back zero-terminated.
 */
#include "Game/Ui/Game/GmChatText.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

namespace {

const GmChatTabDef s_tabs[CHAT_TABS] = {
    {0, 1, 8, 722, GMCHAT_NO_TEXT},  {2, 2, 7, 723, GMCHAT_NO_TEXT},   {3, 0, 9, 725, 724},
    {4, 1, 10, 726, GMCHAT_NO_TEXT}, {1, 2, 4, 16194, GMCHAT_NO_TEXT}, {5, 0, 109, 727, GMCHAT_NO_TEXT},
};

// By tab (page code), not by row.
const uint32_t s_tabCommType[CHAT_TABS] = {3, 0, 9, 11, 12, 14};
// Tabs 1 to 4 repeat the accent of their comm type in s_colors, tabs 0 and 5 its text colour, so a
// change there has to be made here too.
const uint32_t s_tabEditColor[CHAT_TABS] = {0xffffffff, 0xffffc060, 0xff00ff60,
                                            0xff80c0ff, 0xffffc0c4, 0xffe0e0e0};

// Shares its index with s_filterLabel. Comm type 6 has a button but no tab, and type 14 a tab but
// no button.
const uint32_t s_filterCommType[GMCHAT_FILTER_BUTTONS] = {3, 9, 11, 12, 0, 6};
const uint32_t s_filterLabel[GMCHAT_FILTER_BUTTONS] = {718, 717, 720, 721, 27504, 716};

struct CommColors {
    uint32_t text;
    uint32_t accent;
};
// Indexed by comm type, so the row order is fixed; values from COMM_TYPES up take OTHER_COLORS.
const CommColors s_colors[COMM_TYPES] = {
    {0xffe0e0e0, 0xffffc060}, {0xffe0e0e0, 0xff60a0ff}, {0xffc0d0ff, 0xffc0d0ff}, {0xffffffff, 0xffffff80},
    {0xffb0b0b0, 0xffcccccc}, {0xff50ffdf, 0xff50ffdf}, {0xffffffff, 0xffffffff}, {0xffcccccc, 0xffcccccc},
    {0xff50ffdf, 0xffcccccc}, {0xffe0e0e0, 0xff00ff60}, {0xff80ff80, 0xff80ff80}, {0xffe0e0e0, 0xff80c0ff},
    {0xffffc4c0, 0xffffc0c4}, {0xffff9020, 0xffff9020}, {0xffe0e0e0, 0xff80c0ff},
};
constexpr CommColors OTHER_COLORS = {0xffcccccc, 0xffcccccc};

// Covers the space and codes 9 to 13 only; wider Unicode spaces count as content.
bool IsBlank(char16_t ch) {
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

// Holds the six designators of GmChatCommDesignator plus the slash. A new designator has to be
// added here as well, or GmChatBuildLine would put the tab's own in front of it.
bool IsLineStart(char16_t ch) {
    switch (ch) {
        case u'!':
        case u'"':
        case u'#':
        case u'$':
        case u'%':
        case u'/':
        case u'@':
            return true;
        default:
            return false;
    }
}

struct Token {
    const char16_t* text;
    GmChatCommand command;
};
// Words are stored without the slash but with their dot, so the typed form is "/.examine".
const Token s_gmTokens[] = {
    {u".chatDump", GMCHAT_CMD_CHAT_DUMP},
    {u".examine", GMCHAT_CMD_EXAMINE},
    {u".toggleexamine", GMCHAT_CMD_TOGGLE_EXAMINE},
};
const Token s_localTokens[] = {
    {u"wiki", GMCHAT_CMD_WIKI},  {u"report", GMCHAT_CMD_REPORT}, {u"help", GMCHAT_CMD_HELP},
    {u"도움", GMCHAT_CMD_HELP},  {u"도움줘", GMCHAT_CMD_HELP},   {u"aide", GMCHAT_CMD_HELP},
    {u"hilfe", GMCHAT_CMD_HELP}, {u"aiuto", GMCHAT_CMD_HELP},    {u"ayuda", GMCHAT_CMD_HELP},
    {u"幫助", GMCHAT_CMD_HELP},  {u"帮助", GMCHAT_CMD_HELP},     {u"ヘルプ", GMCHAT_CMD_HELP},
    {u"pomoc", GMCHAT_CMD_HELP},
};

// The whole word has to match, ignoring case; "hel" does not find "help".
GmChatCommand Find(const Token* table, uint32_t count, const char16_t* word) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!StrCmpI(table[i].text, word, GMCHAT_LINE_CHARS))
            return table[i].command;
    }
    return GMCHAT_CMD_NONE;
}

void Append(TArray<char16_t>* out, const char16_t* text, uint32_t count) {
    if (count)
        out->Append(text, count);
}

void AppendStr(TArray<char16_t>* out, const char16_t* text) {
    Append(out, text, StrLen(text));
}

// The buffer bounds the formatted part, so names and other text of free length are appended
// separately. The longest format here needs 49 characters with ten-digit numbers.
void AppendFormat(TArray<char16_t>* out, const char16_t* format, ...) {
    char16_t buffer[64];
    va_list args;
    va_start(args, format);
    StrPrintfV(buffer, 64, format, args);
    va_end(args);
    AppendStr(out, buffer);
}

// Gives null at the terminator, which lets callers chain searches and test only the last result.
const char16_t* FindFrom(const char16_t* text, char16_t ch) {
    while (*text && *text != ch)
        ++text;
    return *text ? text : nullptr;
}

// Filters one span of player text; false when the filter suppressed a non-empty span.
bool FilterSpan(const GmChatLinkHooks& hooks, const char16_t* text, uint32_t count, TArray<char16_t>* out) {
    out->Clear();
    Append(out, text, count);
    // The filter edits in place and is given no length, so the span needs a terminator while it
    // runs. SetCount afterwards drops the terminator and whatever the filter cut off.
    out->Add(0);
    if (count && hooks.filter) {
        hooks.filter(out->Ptr(), hooks.filterLevel, hooks.user);
        if (!(*out)[0])
            return false;
    }
    out->SetCount(StrLen(out->Ptr()));
    return true;
}

// Counts the characters after filtering, since the filter may shorten the span. An empty span
// writes no tag at all.
bool AppendCounted(const GmChatLinkHooks& hooks, const char16_t* text, uint32_t count,
                   TArray<char16_t>* out) {
    TArray<char16_t> span;
    if (!FilterSpan(hooks, text, count, &span))
        return false;
    if (span.Count()) {
        AppendFormat(out, u"<quote=%d>", int32_t(span.Count()));
        Append(out, span.Ptr(), span.Count());
    }
    return true;
}

// The mark-up before the player's words: text between tags is filtered piece by piece, tags stay
// as they are, and a counted quote that an earlier pass made keeps its count right.
bool FilterMarkup(const GmChatLinkHooks& hooks, const char16_t* text, const char16_t* end,
                  TArray<char16_t>* out) {
    static constexpr char16_t COUNTED[] = u"<quote=";
    const char16_t* p = text;
    while (p < end) {
        if (*p == u'<') {
            const char16_t* close = p;
            while (close < end && *close != u'>')
                ++close;
            // An unclosed tag runs to the end and is copied without being treated as counted.
            const uint32_t tagChars = uint32_t(close - p) + (close < end ? 1 : 0);
            const bool counted = tagChars > 7 && !StrCmp(p, COUNTED, 7);
            Append(out, p, tagChars);
            p += tagChars;
            if (counted && close < end) {
                const uint32_t declared = StrToUnsigned(p - tagChars + 7, nullptr, 10);
                // The declared count is player-independent text length at best, so it is capped at
                // what remains before end.
                const uint32_t count = std::min<uint32_t>(declared, uint32_t(end - p));
                // The tag was written before the span was known: rewrite it over the filtered span.
                out->SetCount(out->Count() - tagChars);
                if (!AppendCounted(hooks, p, count, out))
                    return false;
                p += count;
            }
            continue;
        }
        const char16_t* stop = p;
        while (stop < end && *stop != u'<')
            ++stop;
        TArray<char16_t> span;
        if (!FilterSpan(hooks, p, uint32_t(stop - p), &span))
            return false;
        Append(out, span.Ptr(), span.Count());
        p = stop;
    }
    return true;
}

// Adds a zero only where the last element is not one already, so running several passes does not
// pile up terminators.
void Terminate(TArray<char16_t>* text) {
    if (!text->Count() || text->Top())
        text->Add(0);
}

}  // namespace

const GmChatTabDef* GmChatGetTabDefs() {
    return s_tabs;
}

// COMM_TYPES is the answer for a tab out of range; GmChatBuildLine asserts against it.
uint32_t GmChatTabToCommType(uint32_t tab) {
    return tab < CHAT_TABS ? s_tabCommType[tab] : COMM_TYPES;
}

char16_t GmChatCommDesignator(uint32_t commType) {
    switch (commType) {
        case 0:
            return u'%';
        case 3:
            return u'!';
        case 9:
            return u'@';
        case 11:
            return u'#';
        case 12:
            return u'$';
        case 14:
            return u'"';
        default:
            return 0;
    }
}

uint32_t GmChatTabEditColor(uint32_t tab) {
    ASSERT(tab < CHAT_TABS && "No valid case for switch variable 'm_tab'");
    return s_tabEditColor[tab];
}

// Keys 49 to 53 do not map in sequence: they give tabs 0, 2, 3, 4 and 1, the order of the first
// column in s_tabs. CHAT_TABS means that the key selects no tab.
uint32_t GmChatKeyToTab(uint32_t key) {
    switch (key) {
        case 49:
            return 0;
        case 53:
            return 1;
        case 50:
            return 2;
        case 51:
            return 3;
        case 52:
            return 4;
        case 3:
            return 5;
        default:
            return CHAT_TABS;
    }
}

uint32_t GmChatFilterCommType(uint32_t button) {
    ASSERT(button < GMCHAT_FILTER_BUTTONS);
    return s_filterCommType[button];
}

// Only button 2 has a second label, used while observing.
uint32_t GmChatFilterLabel(uint32_t button, bool observing) {
    ASSERT(button < GMCHAT_FILTER_BUTTONS);
    return button == 2 && observing ? 719 : s_filterLabel[button];
}

uint32_t* GmChatGetCommTypeColor(uint32_t* out, uint32_t commType) {
    *out = commType < COMM_TYPES ? s_colors[commType].text : OTHER_COLORS.text;
    return out;
}

uint32_t* GmChatGetCommTypeAccentColor(uint32_t* out, uint32_t commType) {
    *out = commType < COMM_TYPES ? s_colors[commType].accent : OTHER_COLORS.accent;
    return out;
}

float GmChatGetLanguageMargin(uint32_t language) {
    return language == 1 || (language >= 6 && language <= 8) ? 6.0f : 2.0f;
}

// A whisper's name shares the space with its message. The comparison keeps the unsigned
// subtraction from wrapping when the name fills it all.
uint32_t GmChatMessageLimit(uint32_t tab, uint32_t nameLength) {
    if (tab != CHAT_TAB_WHISPER)
        return GMCHAT_MESSAGE_MAX;
    return nameLength < GMCHAT_INSERT_MAX ? GMCHAT_INSERT_MAX - nameLength : 0;
}

// The line buffer must hold GMCHAT_LINE_CHARS + 1 characters. On tab 2 "hello" becomes "@hello"; a
// null message counts as empty and leaves just "@", which GmChatLineHasContent rejects.
void GmChatBuildLine(uint32_t tab, const char16_t* message, const char16_t* name, char16_t* line) {
    constexpr uint32_t CHARS = GMCHAT_LINE_CHARS + 1;
    message = message ? message : u"";
    // A message that brings its own designator or a slash overrides the tab and is copied
    // unchanged.
    if (IsLineStart(message[0])) {
        StrCopy(line, message, CHARS);
        return;
    }
    const uint32_t commType = GmChatTabToCommType(tab);
    ASSERT(COMM_TYPES != commType);
    const char16_t designator = GmChatCommDesignator(commType);
    ASSERT(designator && "commDesignator");
    line[0] = designator;
    line[1] = 0;
    if (tab == CHAT_TAB_WHISPER) {
        StrCat(line, name ? name : u"", CHARS);
        StrCat(line, u",", CHARS);
    }
    StrCat(line, message, CHARS);
}

// Skips the first character as the designator, so it expects a built line: "@  " has no content,
// "@a" has.
bool GmChatLineHasContent(const char16_t* line) {
    if (!line[0])
        return false;
    const char16_t* p = line + 1;
    while (IsBlank(*p))
        ++p;
    return *p != 0;
}

// For "/help  me" the word is "help" and argument points at "me" inside message, so it lives only
// as long as message does. Without a leading slash argument is not written.
GmChatCommand GmChatFindCommand(const char16_t* message, bool gameMaster, const char16_t** argument) {
    if (message[0] != u'/')
        return GMCHAT_CMD_NONE;
    char16_t word[GMCHAT_LINE_CHARS + 1];
    const char16_t* p = message + 1;
    uint32_t n = 0;
    while (*p && *p != u' ') {
        // An overlong word is cut, but p still moves past all of it so that the argument starts in
        // the right place.
        if (n < GMCHAT_LINE_CHARS)
            word[n++] = *p;
        ++p;
    }
    word[n] = 0;
    while (*p == u' ')
        ++p;
    if (argument)
        *argument = p;
    if (gameMaster) {
        const GmChatCommand command = Find(s_gmTokens, std::size(s_gmTokens), word);
        if (command != GMCHAT_CMD_NONE)
            return command;
    }
    return Find(s_localTokens, std::size(s_localTokens), word);
}

// Later tests overwrite earlier ones, so the highest flag wins: 2 and 4 together give 713, and
// adding 8 gives 714.
uint32_t GmChatWarningTextId(uint32_t failureFlags) {
    uint32_t textId = GMCHAT_NO_TEXT;
    if (failureFlags & 2)
        textId = 715;
    if (failureFlags & 4)
        textId = 713;
    if (failureFlags & 8)
        textId = 714;
    return textId;
}

// Writes one mark per character of message: "abcd" against "axc" gives 0, 1, 0, 1 and returns
// true. Characters beyond the end of checked are marked but do not affect the result, so "abc"
// against "ab" returns false.
bool GmChatLineMarks(const char16_t* message, const char16_t* checked, TArray<uint32_t>* marks) {
    marks->Clear();
    bool differs = false;
    const uint32_t length = StrLen(message);
    const uint32_t checkedLength = StrLen(checked);
    for (uint32_t i = 0; i < length; ++i) {
        if (i < checkedLength) {
            const bool mark = message[i] != checked[i];
            differs |= mark;
            marks->Add(mark ? 1 : 0);
        } else {
            marks->Add(1);
        }
    }
    return differs;
}

// For comm type 11, each piece ended by a p tag becomes a counted quote and the p tag goes: "hi",
// p tag, "yo" turns into quote=2 with "hi", then a plain quote with "yo". The plain tag is left
// for GmChatLogLinkPass.
void GmChatLogQuotePass(uint32_t commType, TArray<char16_t>* text) {
    Terminate(text);
    static constexpr char16_t QUOTE[] = u"<quote>";
    const char16_t* quote = StrStr(text->Ptr(), QUOTE);
    if (!quote)
        return;
    TArray<char16_t> out;
    Append(&out, text->Ptr(), uint32_t(quote - text->Ptr()));
    const char16_t* rest = quote + 7;
    if (commType == 11) {
        for (;;) {
            const char16_t* open = FindFrom(rest, u'<');
            // The first tag of another kind ends the splitting; the rest stays under the plain
            // quote. Testing in this order never reads past the terminator.
            if (!open || open[1] != u'p' || open[2] != u'>')
                break;
            const uint32_t count = uint32_t(open - rest);
            AppendFormat(&out, u"<quote=%d>", int32_t(count));
            Append(&out, rest, count);
            rest = open + 3;
        }
    }
    if (*rest) {
        AppendStr(&out, QUOTE);
        AppendStr(&out, rest);
    }
    out.Add(0);
    *text = std::move(out);
}

// Filters the mark-up before the plain quote tag, then turns each "[name;code]" in the player's
// words into a link and the text around it into counted quotes. Without a plain quote tag the text
// stays as it is and links is left empty.
void GmChatLogLinkPass(uint32_t commType, TArray<char16_t>* text, TArray<ChatTemplateLink>* links,
                       const GmChatLinkHooks& hooks) {
    Terminate(text);
    links->Clear();
    const char16_t* quote = StrStr(text->Ptr(), u"<quote>");
    if (!quote)
        return;
    TArray<char16_t> out;
    bool kept = FilterMarkup(hooks, text->Ptr(), quote, &out);
    const char16_t* pos = quote + 7;
    uint32_t linkId = 2;
    // Comm types 3 and 12 get no links; their words go out as one counted quote below.
    if (kept && commType != 3 && commType != 12) {
        for (;;) {
            const char16_t* open = FindFrom(pos, u'[');
            const char16_t* semi = open ? FindFrom(open + 1, u';') : nullptr;
            const char16_t* close = semi ? FindFrom(semi + 1, u']') : nullptr;
            // Name and code must both be non-empty. The search does not nest: "[a] [b;c]" gives
            // the name "a] [b" and the code "c". A failed match ends the search, so everything
            // from pos on becomes plain text.
            if (!close || semi == open + 1 || close == semi + 1)
                break;
            ChatTemplateLink link;
            link.code.Append(semi + 1, uint32_t(close - semi - 1));
            link.code.Add(0);
            // Types 0 and 1 make links. With no hook the type is 2, which turns links off.
            const uint32_t type = hooks.templateType ? hooks.templateType(link.code.Ptr(), hooks.user) : 2;
            if (type >= 2)
                break;
            TArray<char16_t> name;
            if (!FilterSpan(hooks, open + 1, uint32_t(semi - open - 1), &name)) {
                kept = false;
                break;
            }
            TArray<char16_t> disclaimer;
            if (hooks.disclaimer)
                hooks.disclaimer(type, &disclaimer, hooks.user);
            ASSERT(disclaimer.Count() && !disclaimer.Top() &&
                   "decodedDisclaimerText.Top() && !*decodedDisclaimerText.Top()");
            // The text before a link is written only once the link is accepted; until then pos
            // still covers it, and the tail step below picks it up.
            if (!AppendCounted(hooks, pos, uint32_t(open - pos), &out)) {
                kept = false;
                break;
            }
            uint32_t color = 0;
            GmChatGetCommTypeColor(&color, commType);
            // Three anchors share one id, so the opening part, the name and the closing bracket
            // belong to the same link while the name keeps the channel's colour.
            AppendFormat(&out, u"<a=%u color=@Quest>[", linkId);
            AppendStr(&out, disclaimer.Ptr());
            AppendStr(&out, u"</a>");
            AppendFormat(&out, u"<a=%u color=%u><quote=%d>", linkId, color, int32_t(name.Count()));
            Append(&out, name.Ptr(), name.Count());
            AppendStr(&out, u"</a>");
            AppendFormat(&out, u"<a=%u color=@Quest>]</a>", linkId);
            // The terminator is added only now, because the quote count and the copy above must
            // not include it.
            name.Add(0);
            link.linkId = linkId++;
            link.name = std::move(name);
            link.templateType = type;
            links->Add(link);
            pos = close + 1;
        }
    }
    if (kept && *pos)
        kept = AppendCounted(hooks, pos, StrLen(pos), &out);
    if (!kept) {
        // The filter suppressed part of the line: nothing of it is shown.
        out.Clear();
        links->Clear();
    }
    out.Add(0);
    *text = std::move(out);
}

// The total is height minus width / 1.85, held between an eighth and a half of the height. 1200 x
// 1000 gives about 351; 1920 x 1080 gives 42, raised to 135; 1024 x 1280 gives 726, cut to 640.
float GmCinematicBarTotal(float width, float height) {
    return std::max(height / 8.0f, std::min(height - width / 1.85f, height / 2.0f));
}

// Whole seconds, display time in the high 16 bits and fade time in the low: 5 and 2 give
// 0x00050002. The mask keeps a large fade from spilling into the display half.
uint32_t GmLabelControlWord(float displaySeconds, float fadeSeconds) {
    return MathRoundToUnsigned(displaySeconds) << 16 | (MathRoundToUnsigned(fadeSeconds) & 0xffff);
}
