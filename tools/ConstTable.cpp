/*
 * Turns a line-based text description of data tables into a C++ header of constexpr arrays. Run
 * splits each line into tokens and hands it on by its first word: a table line starts a new table,
 * col lines describe its members, and other lines are rows checked against those columns. Rows
 * become initialiser text at once, while the file names and list elements they point to gather in
 * pools of the same table. When the next table or the end of the text comes, Finish writes the
 * pools first and the rows after them, since the rows refer to the pools. The first error stops
 * the run with a reason, and the caller's header is then left as it was.
 */
#include "tools/ConstTable.h"

#include <iconv.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

namespace ConstTable {

namespace detail {

// The largest value a text column accepts when it gives no range of its own; the bound itself is
// allowed.
constexpr uint32_t TEXT_NONE = 100298;
// A file id is written as two digits of this base, each moved up by NAME_FIRST_CHAR. The largest
// digit gives 65279 + 256 = 65535, so a digit always fits one char16_t and is never zero, which
// would end the name early.
constexpr uint32_t NAME_RADIX = 65280;
constexpr uint32_t NAME_FIRST_CHAR = 256;

// Cp has no entry in ParseKind's list, because it is only valid with code pages after a colon and
// ParseColumn reads it itself.
enum class Kind { U8, U16, U32, I32, F32, Text, File, CStr, WStr, Cp, List, CList, Range };

struct Column {
    std::string member;  // the member, or "count,list" / "begin,end" for the two-member kinds
    Kind kind = Kind::U32;
    Kind elem = Kind::U32;  // element kind of the list kinds
    // Set only by an explicit range. Numbers with a point are checked against a range only when
    // this is set, and a list hands its range to its elements only then.
    bool ranged = false;
    int64_t minValue = 0;
    int64_t maxValue = 0;
    // The value must equal the row's position in the table, so a row that is lost, doubled or
    // moved is reported.
    bool isIndex = false;
    uint32_t repeat = 0;  // 0: a single value; N: an array of N values
    // For Cp only: one page for a single value, or one page for each element of the array, in
    // order.
    std::vector<uint32_t> codePages;
};

// The type keeps quoted text apart from bare words: a bare - means null, while "-" in quotes is a
// string of one character.
struct Token {
    enum Type { Word, String, Open, Close } type;
    std::string text;
};

// Fills in the error as file:line: reason and returns false, so that a caller can report and leave
// in one return statement.
class Failure {
public:
    Failure(std::string* error, const std::string& file) : m_error(error), m_file(file) {}
    bool operator()(uint32_t line, const std::string& reason) const {
        *m_error = m_file + ":" + std::to_string(line) + ": " + reason;
        return false;
    }

private:
    std::string* m_error;
    // Held by reference, so the name given to the constructor must outlive this object.
    const std::string& m_file;
};

// Appends the line's tokens to the vector without clearing it. A string cannot run on to the next
// line, as each line is read alone. On failure the reason has no file or line; Run adds them.
bool Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* reason) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Skipping the carriage return lets files with either kind of line ending read the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '[') {
            // Brackets are tokens of their own with or without spaces, so [1 2] gives four tokens.
            tokens->push_back({Token::Open, "["});
            ++i;
        } else if (c == ']') {
            tokens->push_back({Token::Close, "]"});
            ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    *reason = "unterminated string";
                    return false;
                }
                char ch = line[i++];
                if (ch == '"')
                    break;
                if (ch != '\\') {
                    text += ch;
                    continue;
                }
                if (i >= line.size()) {
                    *reason = "unterminated string";
                    return false;
                }
                ch = line[i++];
                if (ch == 'n') {
                    text += '\n';
                } else if (ch == '\\' || ch == '"') {
                    // Exactly two hex digits are taken, so what follows is plain text even if it
                    // is a hex digit: \x41B reads as AB. Quote relies on this when it writes such
                    // escapes.
                    text += ch;
                } else if (ch == 'x' && i + 2 <= line.size() && isxdigit(uint8_t(line[i])) &&
                           isxdigit(uint8_t(line[i + 1]))) {
                    text += char(strtoul(line.substr(i, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    *reason = std::string("bad escape \\") + ch;
                    return false;
                }
            }
            // An empty pair of quotes still gives a token, so an empty string counts as a value in
            // its row.
            tokens->push_back({Token::String, text});
        } else {
            const size_t start = i;
            while (i < line.size() && !strchr(" \t\r[]\"", line[i]))
                ++i;
            tokens->push_back({Token::Word, line.substr(start, i - start)});
        }
    }
    return true;
}

// Reads a whole token as decimal, or as hex after 0x. A leading zero does not mean octal: 010 is
// ten. Trailing characters make it fail, as in 12a.
bool ParseInt(const std::string& text, int64_t* value) {
    if (text.empty())
        return false;
    // The conversion functions set errno on overflow but do not clear it on success, so an old
    // error would otherwise be taken for a new one.
    errno = 0;
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex)
        *value = int64_t(strtoull(text.c_str(), &end, 16));
    else
        *value = strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == 0 && (!hex || *value <= int64_t(0xFFFFFFFF));
}

bool ParseKind(const std::string& name, Kind* kind) {
    static const struct {
        const char* name;
        Kind kind;
    } s_kinds[] = {{"u8", Kind::U8},     {"u16", Kind::U16},     {"u32", Kind::U32},
                   {"i32", Kind::I32},   {"f32", Kind::F32},     {"text", Kind::Text},
                   {"file", Kind::File}, {"cstr", Kind::CStr},   {"wstr", Kind::WStr},
                   {"list", Kind::List}, {"clist", Kind::CList}, {"range", Kind::Range}};
    for (const auto& k : s_kinds) {
        if (name == k.name) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

// Sets the bounds a column has when it gives none. For the list kinds the result is not used as it
// stands: ListValue calls this again with the element kind.
void DefaultRange(Column* col) {
    switch (col->kind) {
        case Kind::U8:
            col->minValue = 0, col->maxValue = 0xFF;
            break;
        case Kind::U16:
            col->minValue = 0, col->maxValue = 0xFFFF;
            break;
        case Kind::I32:
            col->minValue = std::numeric_limits<int32_t>::min();
            col->maxValue = std::numeric_limits<int32_t>::max();
            break;
        case Kind::Text:
            col->minValue = 0, col->maxValue = TEXT_NONE;
            break;
        case Kind::File:
            // Ids start at 1 because FileIdToName takes one away before splitting. The top, 65280
            // * 65280, is the last id whose two digits both fit.
            col->minValue = 1, col->maxValue = int64_t(NAME_RADIX) * NAME_RADIX;
            break;
        default:
            col->minValue = 0, col->maxValue = 0xFFFFFFFF;
            break;
    }
}

// Reads one col line: member, kind with an optional part after a colon, then options in any order.
// The pages of a cp kind also fix its array length, so cp:1252,932 gives an array of two values,
// the first in page 1252 and the second in 932.
bool ParseColumn(const std::vector<Token>& tokens, Column* col, std::string* reason) {
    if (tokens.size() < 3 || tokens[1].type != Token::Word || tokens[2].type != Token::Word) {
        *reason = "expected: col <member> <kind> [<min>..<max>] [=index] [x<N>]";
        return false;
    }
    col->member = tokens[1].text;
    std::string kind = tokens[2].text;
    const size_t colon = kind.find(':');
    const std::string base = kind.substr(0, colon);
    if (base == "cp" && colon != std::string::npos) {
        col->kind = Kind::Cp;
        std::stringstream list(kind.substr(colon + 1));
        std::string page;
        while (std::getline(list, page, ',')) {
            int64_t value = 0;
            if (!ParseInt(page, &value) || value <= 0) {
                *reason = "bad code page '" + page + "'";
                return false;
            }
            col->codePages.push_back(uint32_t(value));
        }
        // One page leaves a plain value rather than an array of one; Row then uses page 0 of the
        // list for it.
        col->repeat = col->codePages.size() > 1 ? uint32_t(col->codePages.size()) : 0;
    } else if (!ParseKind(base, &col->kind)) {
        *reason = "unknown kind '" + kind + "'";
        return false;
    }
    const bool listKind = col->kind == Kind::List || col->kind == Kind::CList || col->kind == Kind::Range;
    if (listKind) {
        const std::string elem = colon == std::string::npos ? "u32" : kind.substr(colon + 1);
        if (elem == "u32")
            col->elem = Kind::U32;
        else if (elem == "file")
            col->elem = Kind::File;
        else {
            *reason = "lists hold u32 or file, not '" + elem + "'";
            return false;
        }
        // A counted list and a range each fill two members, so their name must hold a comma; a
        // plain list fills one and must not.
        const bool twoMembers = col->kind != Kind::List;
        if (twoMembers != (col->member.find(',') != std::string::npos)) {
            *reason = twoMembers ? "this kind names two members, as \"count,list\"" : "one member expected";
            return false;
        }
    } else if (colon != std::string::npos && col->kind != Kind::Cp) {
        *reason = "unknown kind '" + kind + "'";
        return false;
    }
    // Must come before the options are read, since an explicit range overwrites these bounds.
    DefaultRange(col);
    for (size_t i = 3; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        const size_t dots = t.find("..");
        int64_t n = 0;
        if (t == "=index") {
            col->isIndex = true;
        } else if (t.size() > 1 && t[0] == 'x' && ParseInt(t.substr(1), &n) && n > 0 &&
                   col->kind != Kind::Cp) {
            col->repeat = uint32_t(n);
        } else if (dots != std::string::npos && ParseInt(t.substr(0, dots), &col->minValue) &&
                   ParseInt(t.substr(dots + 2), &col->maxValue) && col->minValue <= col->maxValue) {
            col->ranged = true;
        } else {
            *reason = "bad column option '" + t + "'";
            return false;
        }
    }
    return true;
}

std::string Hex(uint32_t value, int digits) {
    char buf[16];
    snprintf(buf, sizeof(buf), "\\x%0*X", digits, value);
    return buf;
}

// Writes bytes as a C++ string literal. A hex escape in C++ takes in every hex digit after it, so
// the literal is closed and reopened behind each one: byte E9 followed by A becomes "\xE9""A",
// which the language joins again. The question mark is escaped too, so that no trigraph can form.
std::string NarrowLiteral(const std::string& bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        if (b >= 0x20 && b < 0x7F && ch != '"' && ch != '\\' && ch != '?')
            out += ch;
        else if (ch == '\n')
            out += "\\n";
        else
            out += Hex(b, 2) + "\"\"";
    }
    return out + "\"";
}

// Appends one UTF-16 unit for each character. Sequences of four bytes are refused, as their
// characters need two units. The bytes C3 A9 give 3 from the lead byte, then 3 * 64 + 41 = 233,
// which is E9.
bool Utf8ToUtf16(const std::string& utf8, std::u16string* out) {
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = uint8_t(utf8[i]);
        uint32_t cp = 0;
        size_t n = 0;
        if (b < 0x80)
            cp = b, n = 1;
        else if ((b & 0xE0) == 0xC0)
            cp = b & 0x1F, n = 2;
        else if ((b & 0xF0) == 0xE0)
            cp = b & 0x0F, n = 3;
        else
            return false;
        // A sequence cut off by the end of the string fails here, before the loop below would read
        // past it.
        if (i + n > utf8.size())
            return false;
        for (size_t k = 1; k < n; ++k) {
            if ((uint8_t(utf8[i + k]) & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        }
        out->push_back(char16_t(cp));
        i += n;
    }
    return true;
}

// Works as NarrowLiteral does, but each reopened piece needs its own u prefix, and a line feed is
// written as a hex escape like other control characters.
std::string WideLiteral(const std::u16string& text) {
    std::string out = "u\"";
    for (const char16_t ch : text) {
        if (ch >= 0x20 && ch < 0x7F && ch != u'"' && ch != u'\\' && ch != u'?')
            out += char(ch);
        else
            out += Hex(ch, 4) + "\" u\"";
    }
    return out + "\"";
}

// Converts a whole string or fails; a byte sequence that is not valid in the source encoding is a
// failure. The strings in and out must be different objects, because out is cleared before in is
// read.
bool Convert(const char* to, const char* from, const std::string& in, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    out->clear();
    std::string buffer(in.size() * 4 + 16, '\0');
    // iconv takes a pointer to non-const characters although it does not change the input.
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    // Input left over counts as failure too, so a partial conversion is never handed back.
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (ok)
        out->assign(buffer.data(), buffer.size() - outLeft);
    return ok;
}

std::string CodePageName(uint32_t codePage) {
    return "CP" + std::to_string(codePage);
}

// One table being compiled: its columns, the rows as emitted initialisers, and the pools that
// rows point into.
struct Table {
    uint32_t line = 0;
    std::string name;
    std::string type;
    // Stays -1 when the table line gives no row count, and Finish then skips the count check.
    int64_t count = -1;
    std::vector<Column> cols;
    std::vector<std::string> rows;
    // Filled only when the table has a cp column, one entry for each entry of rows.
    std::vector<std::string> utf8Rows;
    std::vector<uint32_t> names;           // file ids of the name pool
    std::vector<std::string> u32Pool;      // u32 list elements
    std::vector<std::string> filePtrPool;  // file-name list elements
    bool hasCp = false;
    // Set by a list even if it is empty, since its row still names the pool and the pool must then
    // be written.
    bool u32PoolUsed = false;
    bool filePtrPoolUsed = false;
    // A lone column named _ that is not an array makes a table of bare values: every token on a
    // line is a row of its own, without braces or a member name.
    bool Scalar() const { return cols.size() == 1 && cols[0].member == "_" && !cols[0].repeat; }
};

// Holds one open table at a time and collects the finished ones in m_out. After any failure the
// run ends, so half-filled pools are never written.
class Compiler {
public:
    Compiler(const std::string& file, std::string* error) : m_fail(error, file) {}
    // Every text id a row names is also added here, with where it stands.
    void CollectTexts(std::vector<TableText>* texts) { m_texts = texts; }

    bool Run(const std::string& text, std::string* header, const std::string& sourceName);

private:
    bool Begin(uint32_t line, const std::vector<Token>& tokens);
    bool Finish();
    bool Row(uint32_t line, const std::vector<Token>& tokens);
    bool Value(uint32_t line, const Column& col, const Token& token, uint32_t index, std::string* out);
    bool ListValue(uint32_t line, const Column& col, const std::vector<Token>& tokens, size_t* pos,
                   std::string* out);
    std::string FileName(uint32_t fileId);

    Failure m_fail;
    Table m_table;
    bool m_open = false;
    std::string m_out;
    std::vector<TableText>* m_texts = nullptr;
    uint32_t m_element = 0;  // of the value Value reads, within its column
};

// Adds the id to the table's name pool and returns the expression for its first character; in a
// table Foo the first id gives &Foo_names[0][0]. Repeated ids get an entry each.
std::string Compiler::FileName(uint32_t fileId) {
    m_table.names.push_back(fileId);
    return "&" + m_table.name + "_names[" + std::to_string(m_table.names.size() - 1) + "][0]";
}

// Checks one token against its column and writes it as C++ source. For a cp string it succeeds
// with out left empty, which is Row's sign to convert the text itself; out must therefore be empty
// on entry.
bool Compiler::Value(uint32_t line, const Column& col, const Token& token, uint32_t index, std::string* out) {
    const bool nullable =
        col.kind == Kind::File || col.kind == Kind::CStr || col.kind == Kind::WStr || col.kind == Kind::Cp;
    // This must come before the check for quotes, which would refuse a bare - in the string kinds.
    if (nullable && token.type == Token::Word && token.text == "-") {
        *out = "nullptr";
        return true;
    }
    const bool stringKind = col.kind == Kind::CStr || col.kind == Kind::WStr || col.kind == Kind::Cp;
    if (stringKind != (token.type == Token::String))
        return m_fail(line, "'" + token.text + "' in column " + col.member + ": " +
                                (stringKind ? "a quoted string" : "a value") + " expected");
    if (col.kind == Kind::CStr) {
        *out = NarrowLiteral(token.text);
        return true;
    }
    if (col.kind == Kind::WStr) {
        std::u16string wide;
        if (!Utf8ToUtf16(token.text, &wide))
            return m_fail(line, "column " + col.member + ": not UTF-8");
        *out = WideLiteral(wide);
        return true;
    }
    if (col.kind == Kind::Cp)
        return true;  // handled by the row, which knows the element's code page
    if (col.kind == Kind::F32) {
        // Plain decimal notation only, so that the text is also a valid C++ literal.
        char* end = nullptr;
        const float value = strtof(token.text.c_str(), &end);
        // strtof also accepts forms such as inf, nan and hex floats, so the characters are checked
        // as well.
        if (token.text.empty() || *end ||
            token.text.find_first_not_of("0123456789+-.eE") != std::string::npos)
            return m_fail(line, "'" + token.text + "' in column " + col.member + " is not a number");
        if (col.ranged && (value < float(col.minValue) || value > float(col.maxValue)))
            return m_fail(line, "column " + col.member + ": " + token.text + " is outside " +
                                    std::to_string(col.minValue) + ".." + std::to_string(col.maxValue));
        // An f suffix is not valid after a plain integer, so 5 becomes 5.0f, while 1.5 and 1e3
        // only gain the f.
        const bool hasPoint = token.text.find_first_of(".eE") != std::string::npos;
        *out = token.text + (hasPoint ? "f" : ".0f");
        return true;
    }
    int64_t value = 0;
    if (!ParseInt(token.text, &value))
        return m_fail(line, "'" + token.text + "' in column " + col.member + " is not a number");
    if (value < col.minValue || value > col.maxValue)
        return m_fail(line, "column " + col.member + ": " + token.text + " is outside " +
                                std::to_string(col.minValue) + ".." + std::to_string(col.maxValue));
    if (col.isIndex && value != int64_t(index))
        return m_fail(line, "column " + col.member + ": " + token.text + " differs from the row index " +
                                std::to_string(index));
    // A file id becomes a pointer into the name pool. The smallest int32 is written as a sum
    // because C++ reads its plain form as a minus before 2147483648, which does not fit an int.
    // Other values are printed in decimal, with a u unless the column is signed.
    if (col.kind == Kind::File || (col.kind == Kind::List && col.elem == Kind::File))
        *out = FileName(uint32_t(value));
    else if (col.kind == Kind::I32 && value == std::numeric_limits<int32_t>::min())
        *out = "(-2147483647 - 1)";
    else
        *out = std::to_string(value) + (col.kind == Kind::I32 ? "" : "u");
    // Comes after all the checks, so only accepted ids are collected.
    if (m_texts && col.kind == Kind::Text)
        m_texts->push_back({m_table.name, col.member, index, m_element, uint32_t(value)});
    return true;
}

// Reads a bracketed list, or a bare - for null, and leaves pos behind it. Elements go to the
// table's shared pool and the row gets its place there: if the pool holds 3 elements, [7 8] in a
// counted list of table Foo gives a count of 2u and the pointer Foo_u32 + 3. A range gets begin
// and one past the end instead, and a plain list records no length.
bool Compiler::ListValue(uint32_t line, const Column& col, const std::vector<Token>& tokens, size_t* pos,
                         std::string* out) {
    const size_t twoAt = col.member.find(',');
    const std::string first = col.member.substr(0, twoAt);
    const std::string second = twoAt == std::string::npos ? "" : col.member.substr(twoAt + 1);
    const Token& open = tokens[*pos];
    if (open.type == Token::Word && open.text == "-") {
        ++*pos;
        if (col.kind == Kind::List)
            *out = "." + first + " = nullptr";
        else if (col.kind == Kind::CList)
            *out = "." + first + " = 0, ." + second + " = nullptr";
        else
            *out = "." + first + " = nullptr, ." + second + " = nullptr";
        return true;
    }
    if (open.type != Token::Open)
        return m_fail(line, "column " + col.member + ": '[' or '-' expected");
    ++*pos;
    // A copy of the column with the element's kind lets Value check each element. The index rule
    // is dropped, as it concerns rows and not list elements.
    Column elem = col;
    elem.kind = col.elem;
    elem.isIndex = false;
    if (!col.ranged)
        DefaultRange(&elem);
    std::vector<std::string>& pool = col.elem == Kind::File ? m_table.filePtrPool : m_table.u32Pool;
    // Elements are added in one unbroken run from here, so a start and a length describe the list.
    const size_t start = pool.size();
    (col.elem == Kind::File ? m_table.filePtrPoolUsed : m_table.u32PoolUsed) = true;
    for (;;) {
        if (*pos >= tokens.size())
            return m_fail(line, "column " + col.member + ": ']' missing");
        const Token& t = tokens[(*pos)++];
        if (t.type == Token::Close)
            break;
        std::string value;
        if (elem.kind == Kind::File && t.type == Token::Word && t.text == "-")
            value = "nullptr";
        else if (!Value(line, elem, t, 0, &value))
            return false;
        pool.push_back(value);
    }
    const size_t length = pool.size() - start;
    const std::string poolName = m_table.name + (col.elem == Kind::File ? "_filePtrs" : "_u32");
    const std::string begin = poolName + " + " + std::to_string(start);
    if (col.kind == Kind::List)
        *out = "." + first + " = " + begin;
    else if (col.kind == Kind::CList)
        *out = "." + first + " = " + std::to_string(length) + "u, ." + second + " = " + begin;
    else
        *out = "." + first + " = " + begin + ", ." + second + " = " + begin + " + " + std::to_string(length);
    return true;
}

// Turns one line into one initialiser, or into several rows for a table of bare values. Tokens are
// used up in column order: a list takes all up to its closing bracket, an array its fixed number,
// and other columns one.
bool Compiler::Row(uint32_t line, const std::vector<Token>& tokens) {
    if (!m_open)
        return m_fail(line, "a row before any table");
    Table& t = m_table;
    if (t.Scalar()) {
        m_element = 0;
        for (const Token& token : tokens) {
            std::string value;
            if (!Value(line, t.cols[0], token, uint32_t(t.rows.size()), &value))
                return false;
            t.rows.push_back(value);
        }
        return true;
    }
    const uint32_t index = uint32_t(t.rows.size());
    std::string row = "{";
    std::string utf8;
    size_t pos = 0;
    for (const Column& col : t.cols) {
        if (row.size() > 1)
            row += ", ";
        if (col.kind == Kind::List || col.kind == Kind::CList || col.kind == Kind::Range) {
            if (pos >= tokens.size())
                return m_fail(line, "too few values: column " + col.member + " missing");
            std::string value;
            if (!ListValue(line, col, tokens, &pos, &value))
                return false;
            row += value;
            continue;
        }
        const uint32_t n = col.repeat ? col.repeat : 1;
        if (pos + n > tokens.size())
            return m_fail(line, "too few values: column " + col.member + " missing");
        std::string values;
        for (uint32_t k = 0; k < n; ++k) {
            const Token& token = tokens[pos++];
            std::string value;
            m_element = k;
            if (!Value(line, col, token, index, &value))
                return false;
            // A quoted literal is never empty, not even for an empty string, so an empty result
            // can only be a cp string still to be converted.
            if (col.kind == Kind::Cp && value.empty()) {
                const uint32_t codePage = col.codePages[col.codePages.size() == 1 ? 0 : k];
                std::string converted;
                if (!CodePageToUtf8(codePage, token.text, &converted))
                    return m_fail(
                        line, "column " + col.member + ": not text of code page " + std::to_string(codePage));
                // The row keeps the bytes in their own code page, and the UTF-8 form goes to the
                // parallel array. The conversion above also proves that the bytes are valid in
                // that page.
                value = NarrowLiteral(token.text);
                utf8 += (utf8.empty() ? "" : ", ") + NarrowLiteral(converted);
            } else if (col.kind == Kind::Cp) {
                // A null takes its place in the UTF-8 row too, so that later values stay in their
                // own positions.
                utf8 += std::string(utf8.empty() ? "" : ", ") + "nullptr";
            }
            values += (k ? ", " : "") + value;
        }
        // C++ requires designated members in the order of their declaration, so the col lines must
        // follow the order of the row type.
        row += "." + col.member + " = " + (col.repeat ? "{" + values + "}" : values);
    }
    if (pos != tokens.size())
        return m_fail(line, "too many values: " + std::to_string(tokens.size() - pos) + " left over");
    t.rows.push_back(row + "}");
    if (t.hasCp)
        t.utf8Rows.push_back("{" + utf8 + "}");
    return true;
}

bool Compiler::Begin(uint32_t line, const std::vector<Token>& tokens) {
    // The table before has no end mark; the next table line closes it. This must happen before
    // m_table is replaced, or its rows would be lost.
    if (m_open && !Finish())
        return false;
    if (tokens.size() < 3 || tokens.size() > 4)
        return m_fail(line, "expected: table <array name> <row type> [<row count>]");
    m_table = Table();
    m_table.line = line;
    m_table.name = tokens[1].text;
    m_table.type = tokens[2].text;
    if (tokens.size() == 4 && (!ParseInt(tokens[3].text, &m_table.count) || m_table.count <= 0))
        return m_fail(line, "bad row count '" + tokens[3].text + "'");
    m_open = true;
    return true;
}

// Checks the open table and appends its arrays to m_out. Names come first, then the list pools,
// then the rows, because each may point into those before it.
bool Compiler::Finish() {
    Table& t = m_table;
    m_open = false;
    if (t.cols.empty())
        return m_fail(t.line, "table " + t.name + " has no columns");
    if (t.rows.empty())
        return m_fail(t.line, "table " + t.name + " has no rows");
    if (t.count >= 0 && int64_t(t.rows.size()) != t.count)
        return m_fail(t.line, "table " + t.name + " has " + std::to_string(t.rows.size()) + " rows, " +
                                  std::to_string(t.count) + " expected");
    std::string& o = m_out;
    if (!t.names.empty()) {
        // Each name has four units: the two characters and two zeros, so it ends as a string.
        o +=
            "inline constexpr char16_t " + t.name + "_names[" + std::to_string(t.names.size()) + "][4] = {\n";
        for (const uint32_t id : t.names) {
            char16_t name[2];
            FileIdToName(id, name);
            o += "    {" + std::to_string(uint32_t(name[0])) + ", " + std::to_string(uint32_t(name[1])) +
                 ", 0, 0},\n";
        }
        o += "};\n";
    }
    // A pool that only empty lists point into still needs one element to exist.
    if (t.u32PoolUsed) {
        o += "inline constexpr uint32_t " + t.name + "_u32[] = {\n";
        for (const std::string& v : t.u32Pool)
            o += "    " + v + ",\n";
        o += t.u32Pool.empty() ? "    0u,\n};\n" : "};\n";
    }
    if (t.filePtrPoolUsed) {
        o += "inline constexpr const char16_t* " + t.name + "_filePtrs[] = {\n";
        for (const std::string& v : t.filePtrPool)
            o += "    " + v + ",\n";
        o += t.filePtrPool.empty() ? "    nullptr,\n};\n" : "};\n";
    }
    o += "inline constexpr " + t.type + " " + t.name + "[" + std::to_string(t.rows.size()) + "] = {\n";
    for (const std::string& row : t.rows)
        o += "    " + row + ",\n";
    o += "};\n";
    if (t.hasCp) {
        // The width of a UTF-8 row is the number of cp values in a row, with arrays counted by
        // their length.
        uint32_t width = 0;
        for (const Column& col : t.cols)
            width += col.kind == Kind::Cp ? (col.repeat ? col.repeat : 1) : 0;
        o += "inline constexpr const char* " + t.name + "Utf8[" + std::to_string(t.rows.size()) + "][" +
             std::to_string(width) + "] = {\n";
        for (const std::string& row : t.utf8Rows)
            o += "    " + row + ",\n";
        o += "};\n";
    }
    o += "\n";
    return true;
}

// The header is assigned only after the last table has passed its checks.
bool Compiler::Run(const std::string& text, std::string* header, const std::string& sourceName) {
    m_out = "// Made from " + sourceName + " by the data-table compiler: edit that file, not this one.\n";
    m_out += "#pragma once\n\n#include \"Game/Const/Const.h\"\n\nnamespace ConstData {\n\n";
    std::stringstream lines(text);
    std::string lineText;
    uint32_t line = 0;
    while (std::getline(lines, lineText)) {
        ++line;
        std::vector<Token> tokens;
        std::string reason;
        if (!Tokenize(lineText, &tokens, &reason))
            return m_fail(line, reason);
        // Comment lines are split into tokens before they are skipped, so quotes in them must be
        // closed as well.
        if (tokens.empty() || (tokens[0].type == Token::Word && tokens[0].text[0] == '#'))
            continue;
        // Only a bare word counts as a keyword, so a row may begin with the quoted string "table".
        if (tokens[0].type == Token::Word && tokens[0].text == "table") {
            if (!Begin(line, tokens))
                return false;
        } else if (tokens[0].type == Token::Word && tokens[0].text == "col") {
            // Rows are written out as they are read, so a column added after the first row would
            // be missing from the rows before it.
            if (!m_open || !m_table.rows.empty())
                return m_fail(line, "columns belong right after a table line");
            Column col;
            if (!ParseColumn(tokens, &col, &reason))
                return m_fail(line, reason);
            m_table.hasCp |= col.kind == Kind::Cp;
            m_table.cols.push_back(col);
        } else if (!Row(line, tokens)) {
            return false;
        }
    }
    // Once a table has begun, m_open is true here, so this fails only for a text without tables.
    if (!m_open)
        return m_fail(line, "no table");
    if (!Finish())
        return false;
    *header = m_out + "}  // namespace ConstData\n";
    return true;
}

}  // namespace detail

bool Compile(const std::string& sourceName, const std::string& text, std::string* header,
             std::string* error) {
    detail::Compiler compiler(sourceName, error);
    return compiler.Run(text, header, sourceName);
}

// Runs the full compilation and throws the header away, so the ids pass the same checks as in
// Compile. They are added to texts as rows are read, so a failure can leave some there.
bool TextIds(const std::string& sourceName, const std::string& text, std::vector<TableText>* texts,
             std::string* error) {
    detail::Compiler compiler(sourceName, error);
    compiler.CollectTexts(texts);
    std::string header;
    return compiler.Run(text, &header, sourceName);
}

// Collects the quoted strings of a line and passes over words and brackets. The error is the bare
// reason, without a file or line.
bool ReadStrings(const std::string& line, std::vector<std::string>* strings, std::string* error) {
    std::vector<detail::Token> tokens;
    if (!detail::Tokenize(line, &tokens, error))
        return false;
    for (const detail::Token& t : tokens) {
        if (t.type == detail::Token::String)
            strings->push_back(t.text);
    }
    return true;
}

// The reverse of Tokenize's reading of a string: what it writes reads back as the same bytes. No
// split is needed after a hex escape, as the reader stops at two digits.
std::string Quote(const std::string& bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        if (ch == '\n')
            out += "\\n";
        else if (ch == '"' || ch == '\\')
            out += std::string("\\") + ch;
        else if (b >= 0x20 && b < 0x7F)
            out += ch;
        else
            out += detail::Hex(b, 2);
    }
    return out + "\"";
}

bool CodePageFromUtf8(uint32_t codePage, const std::string& utf8, std::string* out) {
    return detail::Convert(detail::CodePageName(codePage).c_str(), "UTF-8", utf8, out);
}

bool CodePageToUtf8(uint32_t codePage, const std::string& bytes, std::string* out) {
    return detail::Convert("UTF-8", detail::CodePageName(codePage).c_str(), bytes, out);
}

// Splits the id less one into two digits, the low one first: 1 gives 256, 256 and 65281 gives 256,
// 257. The id must be at least 1, since taking one from 0 wraps round.
void FileIdToName(uint32_t fileId, char16_t name[2]) {
    name[0] = char16_t((fileId - 1) % detail::NAME_RADIX + detail::NAME_FIRST_CHAR);
    name[1] = char16_t((fileId - 1) / detail::NAME_RADIX + detail::NAME_FIRST_CHAR);
}

}  // namespace ConstTable
