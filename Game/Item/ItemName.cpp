// The item name composer: its reset, the opening and closing lines, the cutting of the codes into
// groups, the line end step, and the assembly of the name and the description.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemNameInt.h"

#include <iterator>

namespace {

// Indexed by the colour number passed to Line. Entry 2 is COLOR_OWN and has no text, because
// LineEnd replaces it with one of 3 to 7 before the lookup. A new colour needs an entry here, or
// the bounds assert in LineEnd fires.
constexpr TextId s_colorText[] = {2366, 2363, ITEM_TEXT_NONE, 2364, 2370, 2368, 2371, 65820, 71727};

// The terminator is added by hand, since only StrLen units are assigned. It also makes Count()
// nonzero for an empty text, so a prefix or suffix set to one still counts as set.
void ItemNameCopy(TArray<char16_t>* out, CodedString text) {
    out->Assign(text, StrLen(text));
    out->Add(TERM_FINAL);
}

// Turns an empty buffer into null, which is how Compose reports an item without a description.
CodedString ItemNameView(const TArray<char16_t>& buffer) {
    return buffer.Count() ? buffer.Ptr() : nullptr;
}

}  // namespace

CItemNameComposer::CItemNameComposer() {
    m_restrict.SetAlloc(32, 0);
    m_prefix.SetAlloc(16, 0);
    m_suffix.SetAlloc(16, 0);
    m_line.SetAlloc(16, 0);
    for (TArray<char16_t>& section : m_section)
        section.SetAlloc(32, 0);
}

// Sums the buffers by name, so one added to the class has to be added here too or its growth goes
// unseen.
uint32_t CItemNameComposer::BufferCapacity() const {
    uint32_t total = m_line.Alloc() + m_restrict.Alloc() + m_prefix.Alloc() + m_suffix.Alloc() +
                     m_scratch.Alloc() + m_name.Alloc() + m_nameSingle.Alloc() + m_description.Alloc();
    for (const TArray<char16_t>& section : m_section)
        total += section.Alloc();
    return total;
}

// The first prefix of a composition wins; later calls change nothing until Reset clears the
// buffer. Flag 0x10 alone blocks prefixes, while 0x10 together with 0x10000000 lets them through.
void CItemNameComposer::SetPrefix(CodedString text) {
    if ((m_itemFlags & 0x10000010) != 0x10 && !m_prefix.Count())
        ItemNameCopy(&m_prefix, text);
}

// Follows the same rules as SetPrefix: first text wins, and flag 0x10 without 0x10000000 blocks
// it.
void CItemNameComposer::SetSuffix(CodedString text) {
    if ((m_itemFlags & 0x10000010) != 0x10 && !m_suffix.Count())
        ItemNameCopy(&m_suffix, text);
}

void CItemNameComposer::SignedLine(uint32_t section, uint32_t color, CodedString t, int32_t x,
                                   TextId positive, TextId negative) {
    using namespace ItemNameDetail;
    // Zero takes the positive text. A negative x is shown by its magnitude, so -5 gives the
    // negative text with 5. Widening to 64 bits before negating keeps the smallest int32_t from
    // overflowing; it becomes 2147483648.
    if (x >= 0)
        Line(section, color, positive, C1, t, N1, uint32_t(x));
    else
        Line(section, color, negative, C1, t, N1, uint32_t(-int64_t(x)));
}

// Moves the pending line, followed by its restriction list, into the section that the last Line
// call chose. With no pending text it returns early and leaves m_restrict alone, so gathered
// restrictions wait for the next line that has text.
void CItemNameComposer::LineEnd() {
    using namespace ItemNameDetail;
    if (!m_line.Count())
        return;
    TArray<char16_t>& section = m_section[m_lineSection];
    // The separator goes in only between lines, so a section never starts with one.
    if (section.Count())
        TextAppendIdToBuffer(&section, 2);
    // The item's own colour depends on its flags, with 0x10 tested before the others. For example,
    // 0x10 with 0x10000000 gives 7, which is text 65820. The flag set here is read later by
    // NameText when it picks the name's colour.
    if (m_colorCurr == COLOR_OWN) {
        m_flags |= CF_OWN_COLOR_USED;
        if (m_itemFlags & 0x10)
            m_colorCurr = (m_itemFlags & 0x10000000) ? 7 : 6;
        else if (m_itemFlags & 0x400000)
            m_colorCurr = 4;
        else if (m_itemFlags & 0x20000)
            m_colorCurr = 5;
        else
            m_colorCurr = 3;
    }
    ASSERT(m_colorCurr < std::size(s_colorText));
    ASSERT(s_colorText[m_colorCurr] != ITEM_TEXT_NONE);
    if (m_flags & CF_COLOR)
        TextAppendToBuffer(&section, s_colorText[m_colorCurr], C1, m_line.Ptr(), uint32_t(TEXT_PARAM_END));
    else
        TextAppendCodedToBuffer(&section, m_line.Ptr());
    // The restrictions are appended straight after the line's text with no separator 2 between, so
    // they belong to the line just written.
    if (m_restrict.Count()) {
        CodedString r = TextEncode(2472, C1, m_restrict.Ptr(), uint32_t(TEXT_PARAM_END));
        if (m_flags & CF_COLOR) {
            // Text 2369 needs both the caller's option and an attribute restriction on this line;
            // either one alone gives 2366.
            const TextId wrap =
                (m_flags & (CF_ALT_RESTRICT | CF_ATTRIB_RESTRICT)) == (CF_ALT_RESTRICT | CF_ATTRIB_RESTRICT)
                    ? 2369
                    : 2366;
            TextAppendToBuffer(&section, wrap, C1, r, uint32_t(TEXT_PARAM_END));
        } else {
            TextAppendCodedToBuffer(&section, r);
        }
        // Both the flag and the list apply to one line only. Left in place, they would carry over
        // to the next line.
        m_flags &= ~CF_ATTRIB_RESTRICT;
        m_restrict.Clear();
    }
    m_line.Clear();
}

// For texts without parameters. Ending the line at once matters because Line appends to m_line, so
// two calls in a row would otherwise merge into one line.
void CItemNameComposer::OpeningLine(uint32_t section, uint32_t color, TextId id) {
    Line(section, color, id);
    LineEnd();
}

// Builds the name from the base name, the prefix and suffix collected so far and the composer
// flags, replacing what out held. It has to run after all lines are ended, since the recipes can
// still set affixes and LineEnd can still set CF_OWN_COLOR_USED.
void CItemNameComposer::NameText(TArray<char16_t>* out, uint32_t count) {
    using namespace ItemNameDetail;
    ASSERT(m_baseName);
    out->Clear();
    const bool prefix = m_prefix.Count() != 0;
    const bool suffix = m_suffix.Count() != 0;
    const bool alt = (m_flags & CF_ALT_NAMES) != 0;
    // An inscribed item of type 8 is named by its inscription alone: count, prefix, suffix and
    // colour are all passed over, and only the price text can follow.
    if (m_type == 8 && m_inscription != ITEM_TEXT_NONE) {
        TextAppendToBuffer(out, 56261, C1, TextEncodeId(m_inscription), uint32_t(TEXT_PARAM_END));
        if (m_flags & CF_PRICE)
            TextAppendIdToBuffer(out, 71729);
        return;
    }
    const uint32_t end = TEXT_PARAM_END;
    // A count of 0 or 1 takes the uncounted texts unless CF_COUNTED is set. With that flag even
    // the single-count name uses a counted text, with the number 1.
    if (count > 1 || (m_flags & CF_COUNTED)) {
        if (prefix && suffix)
            TextAppendToBuffer(out, alt ? 2360 : 2359, N1, count, C1, m_baseName, C2, m_prefix.Ptr(), C3,
                               m_suffix.Ptr(), end);
        else if (prefix)
            TextAppendToBuffer(out, 2358, N1, count, C1, m_baseName, C2, m_prefix.Ptr(), end);
        else if (suffix)
            TextAppendToBuffer(out, alt ? 2362 : 2361, N1, count, C1, m_baseName, C2, m_suffix.Ptr(), end);
        else
            TextAppendToBuffer(out, 2357, N1, count, C1, m_baseName, end);
    } else {
        if (prefix && suffix)
            TextAppendToBuffer(out, alt ? 2354 : 2353, C1, m_baseName, C2, m_prefix.Ptr(), C3, m_suffix.Ptr(),
                               end);
        else if (prefix)
            TextAppendToBuffer(out, 2352, C1, m_baseName, C2, m_prefix.Ptr(), end);
        else if (suffix)
            TextAppendToBuffer(out, alt ? 2356 : 2355, C1, m_baseName, C2, m_suffix.Ptr(), end);
        else
            TextAppendCodedToBuffer(out, m_baseName);
    }
    // The flags decide first. Only when none of them applies does it matter whether some line used
    // the item's own colour: 2367 if so, else 2365.
    if (m_flags & CF_COLOR) {
        TextId wrap;
        if (m_itemFlags & 0x10)
            wrap = (m_itemFlags & 0x10000000) ? 65820 : 2371;
        else if (m_itemFlags & 0x20000)
            wrap = 2368;
        else if (m_itemFlags & 0x400000)
            wrap = 2370;
        else if (m_flags & CF_OWN_COLOR_USED)
            wrap = 2367;
        else
            wrap = 2365;
        // The finished name becomes a parameter of the colour text written to out, so it is moved
        // to m_scratch before out is cleared.
        m_scratch.Assign(out->Ptr(), out->Count());
        out->Clear();
        TextAppendToBuffer(out, wrap, C1, m_scratch.Ptr(), end);
    }
    // Added after the colour step so that it stays outside the colour text.
    if (m_flags & CF_PRICE)
        TextAppendIdToBuffer(out, 71729);
}

// Must come first in a composition, because it zeroes m_flags and OpeningLines then adds to them.
// baseName and codes are kept as pointers, so both must outlive the composition. The name and
// description buffers are not cleared here but just before they are refilled.
void CItemNameComposer::Reset(CodedString baseName, uint32_t type, uint32_t value, uint32_t options,
                              uint32_t itemFlags, const ItemCode* codes) {
    using namespace ItemNameDetail;
    m_baseName = baseName;
    m_itemFlags = itemFlags;
    m_type = type;
    m_value = value;
    m_attribRestrict = 51;
    m_attribRank = 0;
    m_colorCurr = 1;
    m_damage = NO_DAMAGE;
    m_inscription = ITEM_TEXT_NONE;
    m_lineSection = 2;
    m_kind = 0;
    m_keptAttrib = 51;
    m_keptNumber = 0;
    m_hasSkill = false;
    m_pendingKind = KIND_NONE;
    m_skipNext = false;
    m_codes = codes;
    m_line.Clear();
    m_restrict.Clear();
    for (TArray<char16_t>& section : m_section)
        section.Clear();
    m_prefix.Clear();
    m_suffix.Clear();
    m_flags = 0;
    if (options & ITEM_NAME_OPT_COLOR)
        m_flags |= CF_COLOR;
    if (options & ITEM_NAME_OPT_ALT_RESTRICT)
        m_flags |= CF_ALT_RESTRICT;
    if (options & ITEM_NAME_OPT_COUNTED)
        m_flags |= CF_COUNTED;
    if (options & ITEM_NAME_OPT_NO_NAMING)
        m_flags |= CF_SKIP_NAMING;
}

void CItemNameComposer::OpeningLines(uint32_t options, uint32_t itemFlags, uint32_t type, uint32_t price) {
    using namespace ItemNameDetail;
    // A price of zero counts as no price, so neither the price line nor the mark on the name
    // appears.
    if ((options & ITEM_NAME_OPT_PRICE) && price)
        m_flags |= CF_PRICE;
    if (options & ITEM_NAME_OPT_CLOSING)
        m_flags |= CF_CLOSING;
    if (itemFlags & 0x800000)
        OpeningLine(1, COLOR_OWN, 2453);
    // Bits 26 and 27 are read as one two-bit number. 0x08000000 gives 2 and adds the line;
    // 0x0C000000 gives 3 and does not.
    if (((itemFlags >> 26) & 3) == 2)
        OpeningLine(2, COLOR_OWN, 55327);
    if ((itemFlags & 0x2) && type != 0 && (itemFlags & 0x4000))
        OpeningLine(2, 1, 70534);
    // Makes Compose pass over the code groups for this type. Its opening and closing lines are
    // still written.
    if (type == 17)
        m_flags |= CF_SKIP_GROUPS;
    // This line goes to section 0, which Compose joins first, so it leads the description although
    // other opening lines are written before it.
    if (options & ITEM_NAME_OPT_TYPE_LINE) {
        switch (type) {
            case 0:
            case 17:
                OpeningLine(0, 1, 2461);
                break;
            case 8:
                OpeningLine(0, 1, 2454);
                break;
            case 21:
                OpeningLine(0, 1, 2460);
                break;
            case 11:
                // Either of the bits 0x100 and 0x20000 is enough to drop the line.
                if (!(itemFlags & 0x20100))
                    OpeningLine(0, 1, (itemFlags & 0x20) ? 2458 : 2457);
                break;
            default:
                break;
        }
    }
    if ((itemFlags & 0x200000) && type != 5)
        OpeningLine(2, 0, type == 32 ? 2451 : 2452);
}

namespace {

// The closing text of an item type; none for the types that have none.
TextId ItemNameClosingText(uint32_t type) {
    switch (type) {
        case 0:
        case 17:
            return 2462;
        case 8:
            return 2455;
        case 10:
            return 2456;
        case 14:
            return 2459;
        case 31:
            return 2463;
        case 33:
            return 771;
        case 34:
            return 770;
        default:
            return ITEM_TEXT_NONE;
    }
}

}  // namespace

void CItemNameComposer::ClosingLines(uint32_t options, uint32_t itemFlags, uint32_t type, uint32_t quantity,
                                     uint32_t unitValue, uint32_t price) {
    using namespace ItemNameDetail;
    // Type 20 is left out because its unitValue serves as the name's count in Compose.
    if ((options & ITEM_NAME_OPT_VALUE) && unitValue && type != 20 && type != 3 && !(itemFlags & 0x1)) {
        // The amount is for the whole stack: 3 items of unit value 25 show 75.
        Line(2, 0, 2442, C1, TextEncodeId(2393), C2, ItemCliFormatGold(quantity * unitValue, 1));
        LineEnd();
    }
    if (m_flags & CF_PRICE) {
        Line(2, 8, 2442, C1, TextEncodeId(71728), C2, ItemCliFormatGold(price, 1));
        LineEnd();
    }
    const TextId closing = (m_flags & CF_CLOSING) ? ItemNameClosingText(type) : ITEM_TEXT_NONE;
    if (closing != ITEM_TEXT_NONE) {
        Line(2, 0, closing);
        LineEnd();
    }
    // Flushes a line still pending from the code groups when none of the lines above was written;
    // otherwise m_line is empty and this does nothing.
    LineEnd();
}

// The order of steps is fixed: reset, opening lines, attribute restriction, code groups, closing
// lines, then the outputs. Each step reads flags or buffers that the earlier ones filled. A null
// output pointer skips the work for that text.
void CItemNameComposer::Compose(CodedString baseName, uint32_t quantity, uint32_t type, uint32_t value,
                                uint32_t options, uint32_t itemFlags, uint32_t unitValue, uint32_t price,
                                uint32_t codeCount, const ItemCode* codes, CodedString* outName,
                                CodedString* outSingleName, CodedString* outDescription) {
    Reset(baseName, type, value, options, itemFlags, codes);

    // A terminator among the words ends them.
    uint32_t codesEnd = 0;
    while (codesEnd < codeCount && codes[codesEnd] != ITEM_CODE_TERMINATOR)
        ++codesEnd;

    OpeningLines(options, itemFlags, type, price);
    // Word 633 is looked up before any group is handled, so its attribute and rank are known to
    // all groups wherever it stands. If there are several, the last one counts.
    for (uint32_t i = 0; i < codesEnd; ++i) {
        if (ItemCodeId(codes[i]) == 633) {
            m_attribRestrict = ItemCodeP(codes[i]);
            m_attribRank = ItemCodeB(codes[i]);
        }
    }

    // The code groups, each ending at a word that ends a group or at the last word.
    if (!(m_flags & ItemNameDetail::CF_SKIP_GROUPS)) {
        uint32_t first = 0;
        for (uint32_t i = 0; i < codesEnd; ++i) {
            // Ranges are half-open. With five words and a group end at index 1, the calls are
            // Modify(0, 2, 5) and Modify(2, 5, 5). The second test closes a last group that has no
            // ending word.
            if (ItemCodeIsGroupEnd(codes[i]) || i + 1 == codesEnd) {
                Modify(first, i + 1, codesEnd);
                first = i + 1;
            }
        }
    }
    ClosingLines(options, itemFlags, type, quantity, unitValue, price);

    if (outName) {
        NameText(&m_name, type == 20 ? unitValue : quantity);
        *outName = m_name.Ptr();
    }
    if (outSingleName) {
        NameText(&m_nameSingle, 1);
        *outSingleName = m_nameSingle.Ptr();
    }
    if (outDescription) {
        m_description.Clear();
        // Empty sections are skipped and separator 2 goes only between filled ones, so sections 0
        // and 2 alone give one separator.
        for (const TArray<char16_t>& section : m_section) {
            if (!section.Count())
                continue;
            if (m_description.Count())
                TextAppendIdToBuffer(&m_description, 2);
            TextAppendCodedToBuffer(&m_description, section.Ptr());
        }
        *outDescription = ItemNameView(m_description);
    }
}

void ItemNameCompose(CodedString baseName, uint32_t quantity, uint32_t type, uint32_t value, uint32_t options,
                     uint32_t itemFlags, uint32_t unitValue, uint32_t price, uint32_t codeCount,
                     const ItemCode* codes, CodedString* outName, CodedString* outSingleName,
                     CodedString* outDescription) {
    // The outputs point into this composer's own buffers, which the next composition through it
    // overwrites.
    ItemNameGetComposer()->Compose(baseName, quantity, type, value, options, itemFlags, unitValue, price,
                                   codeCount, codes, outName, outSingleName, outDescription);
}
