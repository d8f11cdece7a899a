/*
 * Turns C++ sources and data table files into finds, each a text id with readable placeholder
 * words and its place, and writes or reads them as lines of text. Source is cut into tokens first;
 * one pass over the tokens gathers which parameters go with which constant name, and the next
 * searches declarations, struct tables, enumerations and builder calls for literal ids. Words come
 * from the constant's, row's or table's name, and from the file's name when nothing better is
 * there. A scan of the whole tree takes files in sorted order and code before data tables, because
 * the first find of an id is normally the one kept.
 */
#include "tools/TextNames.h"

#include "tools/ConstPlaceholders.h"
#include "tools/ConstTable.h"
#include "tools/TextNamesInt.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace TextNames {
namespace detail {

// Words come back in lower case, so callers can compare them with plain lower-case lists:
// "kCodeText" gives k, code, text and "CHILD_PLAY" gives child, play.
std::vector<std::string> SplitWords(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    // Capitals mark word starts only in a mixed-case name. In an all-capitals name such as
    // "CHILD_PLAY" the rule below would cut off every letter as its own word.
    const bool hasLower = std::any_of(name.begin(), name.end(), [](char c) { return islower(uint8_t(c)); });
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_' || c == ' ') {
            // Leading, trailing or doubled separators leave no empty word behind.
            if (!word.empty())
                words.push_back(word);
            word.clear();
            continue;
        }
        // camelCase: a new word at an upper-case letter after a lower-case one or a digit.
        if (hasLower && isupper(uint8_t(c)) && !word.empty() &&
            (islower(uint8_t(word.back())) || isdigit(uint8_t(word.back())))) {
            words.push_back(word);
            word.clear();
        }
        word += char(tolower(uint8_t(c)));
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Only the first letter is raised; the words are expected in lower case already, as SplitWords
// returns them. An empty list gives an empty string, which callers take as "no words".
std::string Sentence(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    if (!out.empty())
        out[0] = char(toupper(uint8_t(out[0])));
    return out;
}

// "CHAR_TEXT_PLAYER_NAME" -> "Char player name"; "kCodeText" -> "Code".
std::string NameWords(const std::string& name) {
    // These words say nothing to a reader, so they are dropped wherever they stand. A name made
    // only of them, such as "TextId", comes out empty, and the scans then fall back to the file's
    // name.
    static const std::set<std::string> s_drop = {"text", "texts", "id", "ids", "str", "strs", "k", "s", "m"};
    std::vector<std::string> kept;
    for (const std::string& w : SplitWords(name))
        if (!s_drop.count(w))
            kept.push_back(w);
    return Sentence(kept);
}

}  // namespace detail

namespace {

using namespace detail;

// Punctuation is one character per token, so "::" arrives as two tokens and every bracket stands
// alone, which the bracket matching below relies on.
struct Token {
    // A string literal's text is its content after a '"' (so it never reads as punctuation).
    enum Type { Ident, Number, Punct, String } type;
    std::string text;
    // Counted from 1; it becomes the number after the colon in a find's origin.
    uint32_t line;
};

// C++ tokens without comments, character literals, raw strings and preprocessor lines, so that
// only the code's own numbers, names and plain strings are seen.
std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    uint32_t line = 1;
    // True until something other than white space is met on the line, so that a '#' in the middle
    // of a line is not taken for a directive.
    bool lineStart = true;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (isspace(uint8_t(c))) {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            while (i < s.size() && s[i] != '\n') {
                // A directive goes on after a backslash at the line's end. That newline is stepped
                // over here and never reaches the branch that counts lines, so it is counted on
                // the spot.
                if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n')
                    ++line, ++i;
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            // Stops before the newline, which the branch at the top of the loop must see to count
            // the line.
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            // The newlines inside the comment are counted in one go, as the scan jumps over them.
            // A comment that never closes takes the rest of the text.
            const size_t end = s.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? s.size() : end + 2;
            line += uint32_t(std::count(s.begin() + i, s.begin() + stop, '\n'));
            i = stop;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A raw string: R"delim( ... )delim", its prefix already read as an identifier.
            if (c == '"' && !out.empty() && out.back().type == Token::Ident &&
                out.back().text.back() == 'R') {
                const size_t open = s.find('(', i);
                if (open != std::string::npos) {
                    // The closing mark is built from the delimiter, so a bracket inside the string
                    // does not end it: for R"x(a)b)x" the search is for )x" and passes the first
                    // bracket.
                    const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
                    const size_t end = s.find(close, open);
                    const size_t stop = end == std::string::npos ? s.size() : end + close.size();
                    line += uint32_t(std::count(s.begin() + i, s.begin() + stop, '\n'));
                    i = stop;
                    // Removes the prefix token, so the raw string leaves no trace among the
                    // tokens.
                    out.pop_back();
                    continue;
                }
            }
            const size_t start = ++i;
            // A backslash takes the next character with it, so an escaped quote does not close the
            // literal. A backslash at the very end can carry i one past the text, which is why the
            // length below is clamped.
            while (i < s.size() && s[i] != c && s[i] != '\n')
                i += s[i] == '\\' ? 2 : 1;
            const std::string content = s.substr(start, std::min(i, s.size()) - start);
            ++i;
            // The encoding prefix was already read as an identifier. Without removing it, u"Play"
            // would be two tokens, and a check for a string right after a comma would miss it.
            if (!out.empty() && out.back().type == Token::Ident &&
                (out.back().text == "u" || out.back().text == "U" || out.back().text == "L" ||
                 out.back().text == "u8"))
                out.pop_back();
            // A character literal adds no token: a '{' or ',' in single quotes would otherwise
            // upset the bracket matching and the counting of arguments.
            if (c == '"')
                out.push_back({Token::String, "\"" + content, line});
            continue;
        }
        if (isalpha(uint8_t(c)) || c == '_') {
            size_t j = i;
            while (j < s.size() && (isalnum(uint8_t(s[j])) || s[j] == '_'))
                ++j;
            out.push_back({Token::Ident, s.substr(i, j - i), line});
            i = j;
            continue;
        }
        if (isdigit(uint8_t(c))) {
            size_t j = i;
            // Letters, points and digit separators stay in the token, so 0x1F, 1.5f and 1'000 are
            // each refused whole by TextIdOf instead of leaving a piece that looks like an id.
            while (j < s.size() && (isalnum(uint8_t(s[j])) || s[j] == '.' || s[j] == '\''))
                ++j;
            out.push_back({Token::Number, s.substr(i, j - i), line});
            i = j;
            continue;
        }
        out.push_back({Token::Punct, std::string(1, c), line});
        ++i;
    }
    return out;
}

// A plain decimal id (no suffix but u, no point, no hex), inside the string files' range.
bool TextIdOf(const Token& t, uint32_t* id) {
    if (t.type != Token::Number)
        return false;
    std::string digits = t.text;
    // One u is taken off, so "451u" reads as 451, while "451UL" keeps its letters and is refused
    // below.
    if (!digits.empty() && (digits.back() == 'u' || digits.back() == 'U'))
        digits.pop_back();
    // Six digits at most keep the conversion below from overflowing. A leading zero would make the
    // literal octal, so "0451" is not read as 451.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos ||
        (digits.size() > 1 && digits[0] == '0'))
        return false;
    const uint32_t value = uint32_t(std::stoul(digits));
    // Zero is never taken as a text, and TEXT_IDS itself is already outside the range. The
    // caller's id is written only when the token passes.
    if (value == 0 || value >= TEXT_IDS)
        return false;
    *id = value;
    return true;
}

// Cuts at the first dot after the last slash, so "Game/Party.gen.cpp" gives "Party".
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// "GmPartyWindow.cpp" -> "Party window": the module prefix of a file name says nothing to a player.
std::string StemWords(const std::string& path) {
    // The first word goes only if it has three letters or fewer and another word follows:
    // "GmPartyWindow" loses "gm", but "Map.cpp" stays "Map".
    std::vector<std::string> words = SplitWords(BaseName(path));
    if (words.size() > 1 && words[0].size() <= 3)
        words.erase(words.begin());
    return Sentence(words);
}

// Spells out the bit set that ParamsAfter builds: bits 0 to 5 are the numbers 1 to 6, bits 8 to 10
// the strings 1 to 3. For example 0x101 gives "%num1%, %str1%". Both methods must agree on this
// layout.
std::string Markers(uint32_t params) {
    std::string out;
    for (uint32_t k = 0; k < 6; ++k)
        if (params & (1u << k))
            out += (out.empty() ? "" : ", ") + std::string("%num") + char('1' + k) + "%";
    for (uint32_t k = 0; k < 3; ++k)
        if (params & (1u << (8 + k)))
            out += (out.empty() ? "" : ", ") + std::string("%str") + char('1' + k) + "%";
    return out;
}

// "Party window" with bit 0 set becomes "Party window: %num1%". Without parameters the words stay
// as they are, and without words the markers stand alone.
std::string WithMarkers(const std::string& words, uint32_t params) {
    const std::string markers = Markers(params);
    if (markers.empty())
        return words;
    return words.empty() ? markers : words + ": " + markers;
}

// The parameter kinds named from tokens[from] up to the end of the call or statement they stand in.
uint32_t ParamsAfter(const std::vector<Token>& tokens, size_t from) {
    uint32_t params = 0;
    int depth = 0;
    // The limit of 200 tokens ends the search in a text whose brackets do not balance; the kinds
    // found up to there are still returned.
    for (size_t i = from; i < tokens.size() && i < from + 200; ++i) {
        const Token& t = tokens[i];
        if (t.type == Token::Punct) {
            if (t.text == "(" || t.text == "{" || t.text == "[")
                ++depth;
            else if (t.text == ")" || t.text == "}" || t.text == "]") {
                // A closing bracket that was not opened after the start belongs to the surrounding
                // call, so the arguments end here.
                if (--depth < 0)
                    break;
            } else if (t.text == ";") {
                break;
            }
            continue;
        }
        if (t.type != Token::Ident || t.text.compare(0, 11, "TEXT_PARAM_") != 0)
            continue;
        const std::string kind = t.text.substr(11);
        if (kind == "END")
            break;
        // A kind counts only with a final digit from 1 to 6. TEXT_PARAM_NUM2 gives n = 1 and sets
        // bit 1; TEXT_PARAM_LITERAL1 gives n = 0 and sets bit 8.
        const char last = kind.empty() ? 0 : kind.back();
        if (last < '1' || last > '6')
            continue;
        const uint32_t n = uint32_t(last - '1');
        // Literal, coded and name parameters share the same three string bits, so LITERAL1 and
        // NAME1 both show as "%str1%". A string kind numbered 4 to 6 sets nothing.
        if (kind.compare(0, 3, "NUM") == 0)
            params |= 1u << n;
        else if (n < 3 && (kind.compare(0, 7, "LITERAL") == 0 || kind.compare(0, 5, "CODED") == 0 ||
                           kind.compare(0, 4, "NAME") == 0))
            params |= 1u << (8 + n);
    }
    return params;
}

// Builders and the argument (counted from 0) that is the text id.
int BuilderIdArg(const std::string& name) {
    // Names are compared whole. A helper that takes a literal id is found only if it is listed
    // here with the right position; ScanTokens skips that many arguments before it looks for the
    // number.
    static const struct {
        const char* name;
        int arg;
    } s_builders[] = {
        {"TextEncodeId", 0},
        {"TextEncode", 0},
        {"TextEncodeToBuffer", 1},
        {"TextEncodeIdToBuffer", 1},
        {"TextAppendToBuffer", 1},
        {"TextAppendIdToBuffer", 1},
        {"TextConcatId", 1},
        {"TextConcat", 1},
        {"TextId", 0},
        // The item descriptions' composer: a line's text after its section and colour, a
        // restriction's text, a nested text.
        {"Line", 2},
        {"OpeningLine", 2},
        {"Restrict", 0},
        {"Id", 0},
        // A number floating over a person.
        {"ShowFloatNote", 0},
        // The skill windows' buttons: the label's text last.
        {"GmSkDialogButton", 4},
    };
    for (const auto& b : s_builders)
        if (name == b.name)
            return b.arg;
    // ScanTokens reads a negative position as "not a builder".
    return -1;
}

// The size is checked first, since a tail longer than the string would make the start position
// wrap around.
bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A plain number constant named as a text: "TEXT_NAME", "LABEL_TEXT", "SIZE_TEXTS",
// "WINDOW_TEXT_TITLE"; not one that measures or styles a text ("TEXT_FLAGS", "MAX_TEXT_LENGTH").
bool IsTextConstantName(const std::string& name) {
    // Words of constants that measure or style a text, or number its messages, layers and children.
    static const std::set<std::string> s_measures = {
        "FLAGS",  "FLAG",  "CHARS", "LEN",   "LENGTH", "MAX",   "MIN",  "LIMIT",  "COUNT", "STYLE",
        "STYLES", "COLOR", "BYTES", "WIDTH", "HEIGHT", "SCALE", "SIZE", "OFFSET", "MSG",   "MSGBOX",
        "LAYER",  "CHILD", "CODE",  "OFS",   "UNIT",   "EVICT", "TICK", "SEND"};
    // Split at underscores only and with the case kept, unlike SplitWords: just the upper-case
    // words TEXT and TEXTS mark a name here.
    std::vector<std::string> words;
    std::stringstream parts(name);
    for (std::string word; std::getline(parts, word, '_');)
        words.push_back(word);
    // The first TEXT or TEXTS in the name decides which of the three rules below applies: at the
    // front, at the end or in between.
    const auto text = std::find_if(words.begin(), words.end(),
                                   [](const std::string& w) { return w == "TEXT" || w == "TEXTS"; });
    if (text == words.end())
        return false;
    // "TEXT_..." names a text unless a unit says it measures one ("TEXT_STRING_HEADER_BYTES"); "..._TEXT"
    // and "..._TEXTS" unless they name a message or a layer; elsewhere no word may measure.
    if (text == words.begin())
        return std::none_of(words.begin(), words.end(), [](const std::string& w) {
            return w == "BYTES" || w == "MS" || w == "KEEP" || w == "WIDTH" || w == "HEIGHT" || w == "BITS";
        });
    if (text + 1 == words.end())
        return std::none_of(words.begin(), words.end(), [](const std::string& w) {
            return w == "MSG" || w == "MSGBOX" || w == "LAYER" || w == "CODE" || w == "DRAW";
        });
    // TEXT stands in the middle, where the strictest list applies: "WINDOW_TEXT_TITLE" passes,
    // "MAX_TEXT_LENGTH" fails on MAX.
    return std::none_of(words.begin(), words.end(),
                        [](const std::string& w) { return s_measures.count(w) > 0; });
}

bool IsNamedTextConstant(const std::string& path, const std::vector<Token>& t, size_t i) {
    // "uint32_t TEXT_NAME = <n>" or "uint32_t NAME_TEXTS[n] = {...}": constants typed as plain
    // numbers. The download window's are indexes of its embedded texts, not text ids.
    if (t[i].text != "uint32_t" || i + 3 >= t.size() || t[i + 1].type != Token::Ident ||
        !IsTextConstantName(t[i + 1].text) || (t[i + 2].text != "=" && t[i + 2].text != "["))
        return false;
    // A single constant must start with a literal number, as one computed from other names gives
    // no id to read. For an array the values are looked at later, in ScanTokens.
    if (t[i + 2].text == "=" && t[i + 3].type != Token::Number)
        return false;
    const std::string& name = t[i + 1].text;
    // IsTextConstantName accepts these endings when TEXT comes first, so such names are turned
    // away here.
    if (name.compare(0, 5, "TEXT_") == 0 && (EndsWith(name, "_FLAGS") || EndsWith(name, "_CHARS")))
        return false;
    // Below 200 the named numbers of the other forms are messages and indexes, not text ids.
    if (name.compare(0, 5, "TEXT_") != 0 && t[i + 2].text == "=" && atoi(t[i + 3].text.c_str()) < 200)
        return false;
    return path.find("Game/Download/") == std::string::npos;
}

// The members of the structs a file defines, in order, with whether each holds a text id.
struct Member {
    // A member's place in the vector is its place in a row's initializer, which is how
    // ScanStructTables tells which value is a text id.
    std::string name;
    bool text;
};
using Structs = std::map<std::string, std::vector<Member>>;

// The index of the bracket that closes the one at open, which must be an opening bracket. The
// three kinds share one depth count. A bracket inside a string cannot match, since a string token
// starts with its quote mark. Without a closing bracket the last token's index comes back, so the
// result can be used as an index.
size_t Matching(const std::vector<Token>& t, size_t open) {
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i].text == "{" || t[i].text == "(" || t[i].text == "[")
            ++depth;
        else if ((t[i].text == "}" || t[i].text == ")" || t[i].text == "]") && --depth == 0)
            return i;
    }
    return t.size() - 1;
}

// A string that names something: letters first, then letters, digits and spaces.
bool IsNameString(const std::string& token) {
    // Index 0 holds the quote mark every string token starts with, so the text begins at 1 and
    // needs at least two characters. "ScoreChart" passes; "A" and "%d" do not.
    return token.size() > 2 && isalpha(uint8_t(token[1])) &&
           std::all_of(token.begin() + 1, token.end(),
                       [](char c) { return isalnum(uint8_t(c)) || c == ' '; });
}

// A plain number member that holds a text id by its name: "text", "textId", "...Text", "...TextId".
bool IsTextMemberName(const std::string& name) {
    // Asked only about uint32_t members; a member of type TextId counts whatever its name.
    return name == "text" || name == "textId" || EndsWith(name, "Text") || EndsWith(name, "TextId");
}

// Structs by name; an unnamed one ("struct { ... } NAME[] = ...") by "@" and the index of its
// closing brace, where its table's name follows.
Structs FindStructs(const std::vector<Token>& t) {
    Structs structs;
    // The scan does not jump over a body it has read, so a struct nested in another gets an entry
    // of its own. A struct with a base is passed over, since the brace must directly follow the
    // name.
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        const bool unnamed = t[i].text == "struct" && t[i + 1].text == "{";
        if (!unnamed && ((t[i].text != "struct" && t[i].text != "class") || t[i + 1].type != Token::Ident ||
                         t[i + 2].text != "{"))
            continue;
        const size_t open = unnamed ? i + 1 : i + 2;
        const size_t end = Matching(t, open);
        std::vector<Member> members;
        size_t j = open + 1;
        while (j < end) {
            // One member declaration, up to its ';'; methods and nested types are passed over.
            size_t stop = j;
            bool skip = false;
            while (stop < end && t[stop].text != ";") {
                if (t[stop].text == "(" || t[stop].text == "{") {
                    skip = true;
                    // Jumping to the closing bracket keeps the semicolons inside a body from
                    // ending the declaration early.
                    stop = Matching(t, stop);
                    if (t[stop].text == "}")
                        break;  // a body or a nested type ends without ';'
                }
                ++stop;
            }
            const std::string& first = t[j].text;
            const bool isText =
                first == "TextId" || (first == "const" && j + 1 < end && t[j + 1].text == "TextId");
            const bool isNumber =
                first == "uint32_t" || (first == "const" && j + 1 < end && t[j + 1].text == "uint32_t");
            if (!skip && first != "public" && first != "private" && first != "protected" &&
                first != "using" && first != "static" && first != "enum" && first != "friend") {
                for (size_t k = j + 1; k < stop; ++k) {
                    if (t[k].type != Token::Ident)
                        continue;
                    // The declaration's own semicolon stands at stop, outside the loop, so it is
                    // supplied here for the last name.
                    const std::string next = k + 1 < stop ? t[k + 1].text : ";";
                    if (next != "," && next != ";" && next != "[" && next != "=")
                        continue;
                    uint32_t count = 1;
                    // An array takes as many places in an initializer as it has elements:
                    // "uint32_t a, ids[3];" gives the four entries a, ids, ids, ids, and a member
                    // after it is entry 4, counted from 0.
                    if (next == "[" && k + 2 < stop && t[k + 2].type == Token::Number)
                        count = uint32_t(std::max(1, atoi(t[k + 2].text.c_str())));
                    const bool text = isText || (isNumber && IsTextMemberName(t[k].text));
                    for (uint32_t c = 0; c < count; ++c)
                        members.push_back({t[k].text, text});
                    // Passes over the dimension or the default value. Otherwise a constant named
                    // there, as in "= NONE;", would itself be taken for a member and shift all
                    // those after it.
                    if (next == "[")
                        k = Matching(t, k + 1);
                    else if (next == "=")
                        while (k + 1 < stop && t[k + 1].text != ",")
                            ++k;
                }
            }
            j = stop + 1;
        }
        // Structs without a text id are left out, so their tables are never searched. A name
        // defined twice in one file keeps the later definition.
        if (std::any_of(members.begin(), members.end(), [](const Member& m) { return m.text; }))
            structs[unnamed ? "@" + std::to_string(end) : t[i + 1].text] = members;
    }
    return structs;
}

// Tables of a struct with text members: "Row NAME[] = {{...}, {...}}" or one "Row NAME = {...}".
void ScanStructTables(const std::string& path, const std::vector<Token>& t, const Structs& structs,
                      std::vector<Found>* found) {
    if (structs.empty())
        return;
    // A table is found either at its struct's name or, for an unnamed struct, at the closing brace
    // whose index is the key FindStructs gave it.
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        const auto it = t[i].type == Token::Ident ? structs.find(t[i].text)
                        : t[i].text == "}"        ? structs.find("@" + std::to_string(i))
                                                  : structs.end();
        if (it == structs.end() || t[i + 1].type != Token::Ident)
            continue;
        const std::vector<Member>& members = it->second;
        const std::string& name = t[i + 1].text;
        size_t j = i + 2;
        bool array = false;
        while (j < t.size() && t[j].text == "[") {
            array = true;
            j = Matching(t, j) + 1;
        }
        // The equals sign is optional, so "Row NAME[]{...}" is read too. Declarations without a
        // braced value drop out at the next check.
        if (j < t.size() && t[j].text == "=")
            ++j;
        if (j >= t.size() || t[j].text != "{")
            continue;
        const size_t end = Matching(t, j);
        std::vector<std::string> prefix = SplitWords(name);
        // Rows that start with a constant of their own ({CHILD_PLAY, ..., 451}) are named by it,
        // without the words every row's constant shares: "Play" reads better than "Buttons 1".
        // Rows without one that hold a name ({Proc, u"ScoreChart", ..., 1151}) are named by it.
        std::vector<std::vector<std::string>> labels;
        if (array) {
            for (size_t k = j + 1; k < end; ++k) {
                if (t[k].text != "{")
                    continue;
                const size_t close = Matching(t, k);
                // A row's own constant is a first identifier without any lower-case letter, so
                // {CHILD_PLAY, ...} qualifies and {Proc, ...} does not.
                const bool constant = k + 1 < close && t[k + 1].type == Token::Ident &&
                                      std::none_of(t[k + 1].text.begin(), t[k + 1].text.end(),
                                                   [](char c) { return islower(uint8_t(c)); });
                std::vector<std::string> label =
                    constant ? SplitWords(t[k + 1].text) : std::vector<std::string>();
                // The loop ends as soon as a label is set: a constant wins over a string, and the
                // first fitting string wins over later ones.
                for (size_t n = k + 1; label.empty() && n < close; ++n)
                    if (t[n].type == Token::String && IsNameString(t[n].text))
                        label = SplitWords(t[n].text.substr(1));
                // Rows without a label push an empty one, so that a label's index stays equal to
                // the row's index used further down.
                labels.push_back(label);
                k = close;
            }
            size_t shared = 0;
            // Labels are used only if there are at least two rows and each one has a label.
            // Otherwise all are emptied below, and the rows are numbered under the table's name.
            const bool all = labels.size() > 1 && std::all_of(labels.begin(), labels.end(),
                                                              [](const auto& l) { return !l.empty(); });
            // Counts the leading words common to all rows but leaves each row at least one:
            // CHILD_PLAY and CHILD_QUIT share "child" and become "play" and "quit".
            while (all && std::all_of(labels.begin(), labels.end(), [&](const auto& l) {
                       return shared + 1 < l.size() && l[shared] == labels[0][shared];
                   }))
                ++shared;
            for (auto& l : labels)
                l = all ? std::vector<std::string>(l.begin() + long(shared), l.end())
                        : std::vector<std::string>();
        }
        const size_t textMembers =
            size_t(std::count_if(members.begin(), members.end(), [](const Member& m) { return m.text; }));
        // Reads one braced row, or a whole single struct, and adds a find for each text member
        // that holds a literal id.
        const auto row = [&](size_t open, size_t close, uint32_t index) {
            uint32_t element = 0;
            for (size_t k = open + 1; k < close; ++k) {
                // Each comma moves on by one member, also inside inner braces. In {{1, 2}, 451}
                // the 451 is element 2, which fits a struct whose first member is an array of two.
                if (t[k].text == ",") {
                    ++element;
                    continue;
                }
                uint32_t id = 0;
                // The number must be the whole value, with a comma or brace on both sides, so the
                // 451 in "BASE + 451" is not taken for an id.
                if (element >= members.size() || !members[element].text || !TextIdOf(t[k], &id) ||
                    (t[k + 1].text != "," && t[k + 1].text != "}") ||
                    (t[k - 1].text != "," && t[k - 1].text != "{"))
                    continue;
                const bool labelled = index < labels.size() && !labels[index].empty();
                std::vector<std::string> words = labelled ? labels[index] : prefix;
                // The member's name is added when the row has no label or when several texts need
                // telling apart: with members titleText and helpText, the row CHILD_PLAY gives
                // "Play title" and "Play help".
                if (!labelled || textMembers > 1)
                    for (const std::string& w : SplitWords(members[element].name))
                        words.push_back(w);
                // Joined and split once more so that NameWords drops filler such as "text" from
                // the table's and member's names too.
                std::string sentence = NameWords(Sentence(words));
                if (sentence.empty())
                    sentence = StemWords(path);
                if (array && !labelled)
                    sentence += " " + std::to_string(index + 1);
                // The last value marks words made only from a table's name and a row number, such
                // as "Buttons 2". ScanTree lets a better find replace those.
                found->push_back({id, sentence, path + ":" + std::to_string(t[k].line), array && !labelled});
            }
        };
        if (!array) {
            row(j, end, 0);
        } else {
            uint32_t index = 0;
            // Steps from row to row by jumping to each closing brace, exactly as the label loop
            // does, so both count the same rows.
            for (size_t k = j + 1; k < end; ++k) {
                if (t[k].text != "{")
                    continue;
                const size_t close = Matching(t, k);
                row(k, close, index++);
                k = close;
            }
        }
        // Goes on after the table, so its contents are not searched for further tables.
        i = end;
    }
}

// shared: the structs the tree's headers define, for tables of a struct declared elsewhere (the
// file's own structs come first).
std::vector<Found> ScanTokens(const std::string& path, const std::vector<Token>& t,
                              const std::map<std::string, uint32_t>* params,
                              const Structs* shared = nullptr) {
    std::vector<Found> found;
    const std::string stem = StemWords(path);
    const std::string file = path + ":";
    Structs structs = FindStructs(t);
    if (shared)
        structs.insert(shared->begin(), shared->end());
    // Table finds go in first. Where the same id turns up again in this file, ScanTree meets the
    // table's words before the others.
    ScanStructTables(path, t, structs, &found);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].type != Token::Ident)
            continue;
        // Declarations: TextId NAME[dims] = <n> | {<n>, ...}.
        if ((t[i].text == "TextId" || IsNamedTextConstant(path, t, i)) && i + 2 < t.size() &&
            t[i + 1].type == Token::Ident) {
            const std::string& name = t[i + 1].text;
            size_t j = i + 2;
            bool array = false;
            while (j < t.size() && t[j].text == "[") {
                array = true;
                j = Matching(t, j) + 1;
            }
            // A parameter or a member without a value is no definition and holds no id.
            if (j >= t.size() || (t[j].text != "=" && t[j].text != "{"))
                continue;
            if (t[j].text == "=")
                ++j;
            // Each literal in the value is gathered, including both sides of a choice, with its
            // own line for the origin.
            std::vector<std::pair<uint32_t, uint32_t>> ids;  // id, line
            int depth = 0;
            for (; j < t.size(); ++j) {
                const std::string& x = t[j].text;
                if (x == "{" || x == "(") {
                    ++depth;
                } else if (x == "}" || x == ")") {
                    // A closing brace back at depth 0 ends the list, but a round bracket there
                    // does not, as more of the expression may follow. Below depth 0 the bracket
                    // belongs to the surroundings, as with a default argument in a parameter list.
                    if (--depth <= 0 && (x == "}" || depth < 0))
                        break;
                } else if (depth == 0 && (x == ";" || x == ",")) {
                    break;
                }
                uint32_t id = 0;
                if (TextIdOf(t[j], &id))
                    ids.push_back({id, t[j].line});
            }
            std::string words = NameWords(name);
            if (words.empty())
                words = stem;
            // The parameters come from the places where the constant is used, not from its
            // declaration. If TEXT_GOLD is passed somewhere before TEXT_PARAM_NUM1, its words
            // become "Gold: %num1%".
            const auto p = params ? params->find(name) : std::map<std::string, uint32_t>::const_iterator();
            const uint32_t kinds = params && p != params->end() ? p->second : 0;
            std::set<uint32_t> distinct;
            for (const auto& [id, line] : ids)
                distinct.insert(id);
            // An array that repeats a single id has one text, so its words need no number. {451,
            // 452} named NAMES gives "Names 1" and "Names 2", both marked as weak table words.
            const bool numbered = array && distinct.size() > 1;
            for (size_t k = 0; k < ids.size(); ++k) {
                const std::string w = numbered ? words + " " + std::to_string(k + 1) : words;
                found.push_back(
                    {ids[k].first, WithMarkers(w, kinds), file + std::to_string(ids[k].second), numbered});
            }
            continue;
        }
        // Enumerations of text ids: "enum : TextId { NAME = <n>, ... }".
        if (t[i].text == "enum" && i + 3 < t.size() && t[i + 1].text == ":" && t[i + 2].text == "TextId" &&
            t[i + 3].text == "{") {
            const size_t end = Matching(t, i + 3);
            for (size_t k = i + 4; k + 2 < end; ++k) {
                uint32_t id = 0;
                // Only enumerators with their own literal number are found; one that just counts
                // on from the previous has no number to read.
                if (t[k].type != Token::Ident || t[k + 1].text != "=" || !TextIdOf(t[k + 2], &id) ||
                    (t[k + 3].text != "," && t[k + 3].text != "}"))
                    continue;
                const auto p =
                    params ? params->find(t[k].text) : std::map<std::string, uint32_t>::const_iterator();
                const uint32_t kinds = params && p != params->end() ? p->second : 0;
                std::string words = NameWords(t[k].text);
                found.push_back({id, WithMarkers(words.empty() ? stem : words, kinds),
                                 file + std::to_string(t[k + 2].line)});
            }
            i = end;
            continue;
        }
        // Builders called with a literal id, and casts of one.
        const int arg = BuilderIdArg(t[i].text);
        if (arg < 0 || i + 1 >= t.size() || t[i + 1].text != "(")
            continue;
        size_t j = i + 2;
        bool reached = true;
        // Skips the arguments before the id. A comma inside an inner call stands at depth 1 and
        // does not count, so in TextAppendToBuffer(Get(a, b), 451) the second argument is 451. A
        // call that closes too early leaves reached false.
        for (int skip = 0; skip < arg && reached; ++skip) {
            int depth = 0;
            while (j < t.size() && !(depth == 0 && (t[j].text == "," || t[j].text == ")"))) {
                depth += t[j].text == "(" || t[j].text == "{"   ? 1
                         : t[j].text == ")" || t[j].text == "}" ? -1
                                                                : 0;
                ++j;
            }
            reached = j < t.size() && t[j].text == ",";
            ++j;
        }
        if (!reached)
            continue;
        uint32_t id = 0;
        if (j + 1 < t.size() && TextIdOf(t[j], &id) && (t[j + 1].text == "," || t[j + 1].text == ")")) {
            // A bare number has no name to draw on, so the file's name supplies the words: 451
            // followed by TEXT_PARAM_NUM1 in GmPartyWindow.cpp gives "Party window: %num1%".
            found.push_back({id, WithMarkers(stem, ParamsAfter(t, j + 1)), file + std::to_string(t[j].line)});
            continue;
        }
        // A choice between literal ids ("fresh ? 865 : offered ? 866 : 867"): each is a text.
        size_t end = j;
        // Finds the end of the id argument, so that numbers in later arguments are not taken for
        // choices.
        for (int depth = 0; end < t.size() && !(depth == 0 && (t[end].text == "," || t[end].text == ")"));
             ++end)
            depth += t[end].text == "(" || t[end].text == "{"   ? 1
                     : t[end].text == ")" || t[end].text == "}" ? -1
                                                                : 0;
        // A choice is a literal right after '?' or ':' that is followed by ':' or ends the
        // argument. The parameters are read from the argument's end, so all choices get the same
        // markers.
        for (size_t k = j + 1; k + 1 <= end && k + 1 < t.size(); ++k)
            if ((t[k - 1].text == "?" || t[k - 1].text == ":") && TextIdOf(t[k], &id) &&
                (t[k + 1].text == ":" || k + 1 == end))
                found.push_back(
                    {id, WithMarkers(stem, ParamsAfter(t, end)), file + std::to_string(t[k].line)});
    }
    return found;
}

// Records, for each name followed by a comma, the parameter kinds named after it in the same call.
// Uses are combined: a constant passed with NUM1 in one place and LITERAL1 in another ends up with
// both bits. Names that are no text constants get entries too, but ScanTokens only looks up names
// it finds declared.
void ScanParamsTokens(const std::vector<Token>& t, std::map<std::string, uint32_t>* params) {
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].type != Token::Ident || t[i + 1].text != ",")
            continue;
        const uint32_t p = ParamsAfter(t, i + 1);
        if (p)
            (*params)[t[i].text] |= p;
    }
}

// Reads in binary, so the bytes arrive unchanged. If the file cannot be opened, text keeps its old
// contents, and the caller has to write the error message.
bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// Adds the source files below dir, with paths that start with dir as given. One folder that cannot
// be opened fails the whole walk, and files gathered before that stay in the list.
bool Walk(const std::string& dir, std::vector<std::string>* files, std::string* error) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        *error = "cannot read the folder " + dir;
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        names.push_back(e->d_name);
    // Closed before going down, so no folder stays open during the recursion.
    closedir(d);
    // The order of readdir is not defined. Since the first find of an id is normally kept,
    // unsorted names could give different words on another machine.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Following "." or ".." would make the recursion go round in circles.
        if (name == "." || name == ".." || name == "Tests")
            continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        // An entry that cannot be examined, such as a link to nothing, is passed over without an
        // error.
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (!Walk(path, files, error))
                return false;
        } else {
            const size_t dot = name.rfind('.');
            const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
            if (ext == ".cpp" || ext == ".h" || ext == ".inc")
                files->push_back(path);
        }
    }
    return true;
}

}  // namespace

// Works on one text alone: parameters come from its own calls and struct tables from its own
// structs. ScanCode shares both between files.
std::vector<Found> ScanSource(const std::string& path, const std::string& text) {
    const std::vector<Token> tokens = Tokenize(text);
    std::map<std::string, uint32_t> params;
    ScanParamsTokens(tokens, &params);
    return ScanTokens(path, tokens, &params);
}

// Adds to the bits already in the map, so a caller can gather the uses of several files in one
// map.
void ScanParams(const std::string& text, std::map<std::string, uint32_t>* params) {
    ScanParamsTokens(Tokenize(text), params);
}

bool ScanTable(const std::string& fileName, const std::string& text, std::vector<Found>* found,
               std::string* error) {
    std::vector<ConstTable::TableText> texts;
    if (!ConstTable::TextIds(fileName, text, &texts, error))
        return false;
    const std::map<std::string, std::vector<RowValues>> rows = ReadRows(text);
    for (const ConstTable::TableText& t : texts) {
        // Ids outside the range are left out silently; they do not fail the table.
        if (t.id == 0 || t.id >= TEXT_IDS)
            continue;
        const auto table = rows.find(t.table);
        // Null when the table is not among the rows read, or has fewer rows than the index asks
        // for; TableWords is then called without values.
        const RowValues* values =
            table != rows.end() && t.row < table->second.size() ? &table->second[t.row] : nullptr;
        bool tableRow = false;
        const std::string words = TableWords(t, values, &tableRow);
        // The origin is the table, the member and the row counted from 0, not a file and a line as
        // with code finds.
        found->push_back({t.id, words, t.table + " " + t.member + " " + std::to_string(t.row), tableRow});
    }
    return true;
}

namespace {

// Every find of the code under root's Game, Engine and Net folders (tests excluded), in file order.
bool ScanCode(const std::string& root, std::vector<Found>* found, std::string* error) {
    std::vector<std::string> files;
    for (const char* dir : {"Game", "Engine", "Net"})
        if (!Walk(root + "/" + dir, &files, error))
            return false;
    // The tokens of all files are kept because two passes are needed: a constant may be declared
    // in one file and used with its parameters in a file read later.
    std::vector<std::pair<std::string, std::vector<Token>>> tokenized;
    std::map<std::string, uint32_t> params;
    // When two headers define a struct of the same name, the first in file order holds, as emplace
    // does not replace.
    Structs shared;
    for (const std::string& path : files) {
        std::string text;
        if (!ReadFile(path, &text)) {
            *error = "cannot read " + path;
            return false;
        }
        // The root is cut off, so origins do not depend on where the tree lies and the folder
        // check in IsNamedTextConstant sees a path that starts inside the tree.
        tokenized.push_back({path.substr(root.size() + 1), Tokenize(text)});
        ScanParamsTokens(tokenized.back().second, &params);
        // A header's named structs serve the tables that other files fill with them.
        if (EndsWith(path, ".h"))
            for (auto& [name, members] : FindStructs(tokenized.back().second))
                if (name[0] != '@')
                    shared.emplace(name, std::move(members));
    }
    // Starts only when params and shared are complete; scanning inside the loop above would miss
    // uses and structs from later files.
    for (const auto& [path, tokens] : tokenized) {
        const std::vector<Found> more = ScanTokens(path, tokens, &params, &shared);
        found->insert(found->end(), more.begin(), more.end());
    }
    return true;
}

// The finds of each data table file under root's Game/Const/Data, by file name in order.
bool ScanTables(const std::string& root, std::vector<std::pair<std::string, std::vector<Found>>>* files,
                std::string* error) {
    const std::string data = root + "/Game/Const/Data";
    DIR* d = opendir(data.c_str());
    if (!d) {
        *error = "cannot read the folder " + data;
        return false;
    }
    std::vector<std::string> tables;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The length check also leaves out a file named just ".txt".
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
            tables.push_back(name);
    }
    closedir(d);
    std::sort(tables.begin(), tables.end());
    for (const std::string& name : tables) {
        std::string text;
        if (!ReadFile(data + "/" + name, &text)) {
            *error = "cannot read " + data + "/" + name;
            return false;
        }
        // The entry is added first so that ScanTable can fill it in place. Finds stay grouped by
        // file name because ReservedIds decides file by file.
        files->push_back({name, {}});
        if (!ScanTable(name, text, &files->back().second, error))
            return false;
    }
    return true;
}

}  // namespace

// Gathers into local lists first, so a failure leaves found as it was.
bool ScanTree(const std::string& root, std::vector<Found>* found, std::string* error) {
    std::vector<Found> code;
    std::vector<std::pair<std::string, std::vector<Found>>> tables;
    if (!ScanCode(root, &code, error) || !ScanTables(root, &tables, error))
        return false;
    // The first find of an id holds, unless only a table's name gave it words and a later find
    // names it better. Code finds come before the data tables': the code's use of an id says
    // what it is; but a data table's named column (an attribute's name) reads better than a code
    // table's name and row number.
    std::map<uint32_t, size_t> seen;  // id -> index
    const auto add = [&](const std::vector<Found>& more) {
        for (const Found& f : more) {
            // The index is a guess that holds only if the id is new; in that case the find is
            // pushed to exactly that place. For a known id, at points to the earlier find.
            const auto [at, first] = seen.emplace(f.id, found->size());
            if (first)
                found->push_back(f);
            else if ((*found)[at->second].tableRow && !f.tableRow)
                (*found)[at->second] = f;
        }
    };
    // Code must come before the tables, or a table's words would win over the code's own.
    add(code);
    for (const auto& [name, finds] : tables)
        add(finds);
    return true;
}

// Ids go straight into the caller's set, so after a failure it may already hold some of them.
bool ReservedIds(const std::string& root, std::set<uint32_t>* ids, std::string* error) {
    // The ids the scan recognises as texts: a text the code passes through a helper the scan does
    // not know is kept by its written words (TextNamesCode.txt). Every other number of the code may
    // meet a table's text, so that a new size or delay never moves the tables' texts.
    std::vector<Found> code;
    std::vector<std::pair<std::string, std::vector<Found>>> tables;
    if (!ScanCode(root, &code, error) || !ScanTables(root, &tables, error))
        return false;
    for (const Found& f : code)
        ids->insert(f.id);
    // Finds of the files for which WritesFile is true are not reserved; those of the other data
    // files are.
    for (const auto& [name, finds] : tables)
        if (!ConstPlaceholders::WritesFile(name))
            for (const Found& f : finds)
                ids->insert(f.id);
    // The hand-written words, the login screen's own words and the texts the local server's script
    // sends by id.
    std::string text;
    for (const char* list : {"/tools/TextNamesHand.txt", "/tools/TextNamesCode.txt"}) {
        if (!ReadFile(root + list, &text)) {
            *error = "cannot read " + root + list;
            return false;
        }
        // Only the ids matter here; the words are not used.
        for (const auto& [id, words] : Parse(text))
            ids->insert(id);
    }
    const std::string start = root + "/tools/UiStartFiles.cpp";
    if (!ReadFile(start, &text)) {
        *error = "cannot read " + start;
        return false;
    }
    const std::vector<Token> t = Tokenize(text);
    // Looks for entries of the form {451, "words"...}. The tokenizer has removed any encoding
    // prefix, so the string directly follows the comma.
    for (size_t i = 0; i + 3 < t.size(); ++i) {
        uint32_t id = 0;
        if (t[i].text == "{" && TextIdOf(t[i + 1], &id) && t[i + 2].text == "," &&
            t[i + 3].type == Token::String)
            ids->insert(id);
    }
    const std::string script = root + "/tools/VhServerOutpost.script";
    if (!ReadFile(script, &text)) {
        *error = "cannot read " + script;
        return false;
    }
    // The number is read right after each "text:" and ends at the first character that is no
    // digit. Where no number follows, the result is 0 and nothing is added.
    for (size_t at = text.find("text:"); at != std::string::npos; at = text.find("text:", at + 5))
        if (const uint32_t id = uint32_t(std::strtoul(text.c_str() + at + 5, nullptr, 10));
            id && id < TEXT_IDS)
            ids->insert(id);
    return true;
}

std::string Write(const std::vector<Found>& found) {
    std::vector<Found> sorted = found;
    // The sort must be stable: for equal ids the earlier find stays in front, and only the front
    // one is written.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Found& a, const Found& b) { return a.id < b.id; });
    std::string out =
        "# Placeholder words of the text ids the code and the data tables name, written by TextNameGen\n"
        "# from the source tree: run it again after naming new texts. <id><tab><words><tab># where\n"
        "# (\"#row\": words made from a table's name and the row's number, which want hand words)\n";
    // No scan yields id 0, so it can stand for "none written yet"; a find with id 0 would be
    // skipped.
    uint32_t last = 0;
    for (const Found& f : sorted) {
        if (f.id == last)
            continue;
        last = f.id;
        // A line reads 451, tab, "Play", tab, "# Game/..."; weak table words get "#row" instead,
        // which ParseTableRows looks for.
        out += std::to_string(f.id) + "\t" + f.words + (f.tableRow ? "\t#row " : "\t# ") + f.origin + "\n";
    }
    return out;
}

namespace {

std::map<uint32_t, std::string> ParseLines(const std::string& text, bool tableRowsOnly) {
    std::map<uint32_t, std::string> out;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        // The first character that is no digit must be the tab, after one to six digits. That
        // keeps stoul from failing; other lines are skipped without an error.
        if (tab == std::string::npos || tab == 0 || tab > 6 || line.find_first_not_of("0123456789") != tab)
            continue;
        const uint32_t id = uint32_t(std::stoul(line.substr(0, tab)));
        std::string words = line.substr(tab + 1);
        // A comment starts only at a tab followed by '#', so a '#' within the words is kept.
        const size_t comment = words.find("\t#");
        if (tableRowsOnly && (comment == std::string::npos || words.compare(comment, 5, "\t#row") != 0))
            continue;
        if (comment != std::string::npos)
            words.resize(comment);
        // "\n" stands for a line break.
        for (size_t at = words.find("\\n"); at != std::string::npos; at = words.find("\\n", at + 1))
            words.replace(at, 2, "\n");
        // If an id is listed twice, the first line holds.
        out.emplace(id, words);
    }
    return out;
}

}  // namespace

// Takes all well-formed lines, with or without a comment after the words.
std::map<uint32_t, std::string> Parse(const std::string& text) {
    return ParseLines(text, false);
}

// Takes only the lines marked "#row", whose words were made from a table's name and a row number.
std::map<uint32_t, std::string> ParseTableRows(const std::string& text) {
    return ParseLines(text, true);
}

}  // namespace TextNames
