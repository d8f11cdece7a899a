// Decode requests: a decode copies its coded string, requests the strings of its innermost
// segments, replaces segments as their strings arrive, and hands the fixed-up text to its result
// function when nothing is outstanding. Also the unpacking of string records.
#include "Base/Crypt/Crypt.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

#include <cstring>

namespace {

// What codes 1 to 31 of a packed string stand for.
constexpr char16_t s_packedChars[32] = {
    0,   '0', '1', '2', '3', '4', '5', '6', 's', 't',  'r', 'n', 'u', 'm', '(', ')',
    '[', ']', '<', '>', '%', '#', '/', ':', '-', '\'', '"', ' ', ',', '.', '!', '\n',
};
constexpr uint32_t PACKED_TABLE_CODES = 32;

// Unpacked characters that coded strings cannot carry (1 to 9) are carried as this control
// character instead, so that the finished text is rejected as an invalid string rather than the
// file's data tripping the parser.
constexpr char16_t CONTROL_STAND_IN = 0x1A;
constexpr char16_t CHAR_LINE_FEED = 10;
constexpr char16_t CHAR_FIRST_PRINTABLE = 32;

uint32_t DecodeHash(TextResultProc resultFunc, uintptr_t param) {
    return uint32_t(reinterpret_cast<uintptr_t>(resultFunc)) ^ uint32_t(param);
}

TextDecodeRec* FindActive(TextContext* context, TextResultProc resultFunc, uintptr_t param) {
    return context->decodeTable.FindIf(DecodeHash(resultFunc, param), [&](const TextDecodeRec* decode) {
        return decode->resultFunc == resultFunc && decode->param == param;
    });
}

void CheckWords(const TArray<char16_t>& buffer, const char* text) {
    TEXT_ASSERT_TEXT(CParser::Validate(buffer.Ptr(), ArrayTerm(buffer), true) == ArrayTerm(buffer), text);
}

void RequestCollected(TextContext* context, TextDecodeRec* decode) {
    for (uint32_t id : context->decodeIdArray) {
        ++decode->m_pendingCount;
        TextCacheRequest(context, decode->language, id, decode);
    }
    context->decodeIdArray.Clear();
}

// A text with control characters other than the line feed is logged and replaced by "".
void RejectControlChars(TArray<char16_t>* text) {
    const uint32_t chars = text->Count() - 1;
    for (uint32_t i = 0; i < chars; ++i) {
        const char16_t ch = (*text)[i];
        if (ch < CHAR_FIRST_PRINTABLE && ch != CHAR_LINE_FEED) {
            // Only whole groups of eight words follow the line; the words of a last shorter group
            // are left out.
            LogMsgW(LOG_ERROR, u"Invalid string:");
            TextLogWords(text->Ptr(), chars, true);
            text->Clear();
            text->Add(0);
            return;
        }
    }
}

void ReleaseOnePending(TextContext* context, TextDecodeRec* decode) {
    ASSERT(decode->m_pendingCount);
    if (--decode->m_pendingCount)
        return;

    decode->current ^= 1;
    const TArray<char16_t>& resolved = decode->m_buffer[decode->current ^ 1];
    TArray<char16_t>* dest = &decode->m_buffer[decode->current];
    dest->Clear();
    TextFixupRun(context, dest, resolved.Ptr(), decode->language, decode->playerSex);
    ASSERT(dest->Count());
    TEXT_ASSERT_TEXT(!dest->Top(), "!*dest->Top()");
    RejectControlChars(dest);

    if (decode->resultFunc) {
        // A cancel from inside the call leaves the record to this function.
        decode->delivering = true;
        decode->resultFunc(decode->param, dest->Ptr());
        decode->delivering = false;
    }
    if (decode->m_hashLink.IsLinked())
        context->decodeTable.Unlink(decode);
    context->freeDecodeList.LinkTail(decode);
}

uint32_t ReadLe16(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8);
}

char16_t Printable(uint32_t ch) {
    return (ch && ch < STRING_CHAR_FIRST) ? CONTROL_STAND_IN : char16_t(ch);
}

}  // namespace

StringHeader TextReadStringHeader(const uint8_t* record) {
    StringHeader header;
    header.bytes = uint16_t(ReadLe16(record));
    header.charBase = uint16_t(ReadLe16(record + 2));
    header.charBits = record[4];
    return header;
}

const char16_t* TextUnpack(TextContext* context, const uint8_t* data, uint32_t bytes, uint64_t security) {
    TEXT_ASSERT_TEXT(bytes >= TEXT_STRING_HEADER_BYTES, "data->bytes >= sizeof(StringHeader)");
    const StringHeader header = TextReadStringHeader(data);
    ASSERT(header.charBits && header.charBits <= TEXT_STRING_MAX_BITS);
    const uint8_t* payload = data + TEXT_STRING_HEADER_BYTES;
    const uint32_t payloadBytes = bytes - TEXT_STRING_HEADER_BYTES;

    // A record without security is read where it lies; only a deciphered one needs a copy.
    TArray<uint8_t>& byteArray = context->byteArray;
    const uint8_t* bits = payload;
    uint32_t count = payloadBytes;
    if (security) {
        uint8_t securityBytes[8];
        for (uint32_t i = 0; i < 8; ++i)
            securityBytes[i] = uint8_t(security >> (8 * i));
        CryptDeriveKey(CRYPT_RC4, sizeof(securityBytes), securityBytes, &byteArray);
        HCryptKey key = CryptKeyCreate(CRYPT_RC4, byteArray.Count(), byteArray.Ptr());
        byteArray.Clear();
        CryptKeyProcess(key, &byteArray, payloadBytes, payload);
        CryptKeyClose(key);
        bits = byteArray.Ptr();
        count = byteArray.Count();
    }

    TArray<char16_t>& text = context->charArray;
    if (!header.charBase && header.charBits == 16 && !(count & 1)) {
        text.SetCount(count / 2 + 1);
        for (uint32_t i = 0; i < count / 2; ++i)
            text[i] = Printable(ReadLe16(bits + 2 * i));
        text[count / 2] = 0;
        return text.Ptr();
    }

    // Codes are read lowest bit first; bits past the payload read as 0, which ends the text. The
    // last code may still hold payload bits, so a terminator always follows the codes.
    const uint32_t codeBits = header.charBits;
    const uint32_t mask = (1u << codeBits) - 1;
    const uint32_t chars = uint32_t(uint64_t(count) * 8 / codeBits) + 1;
    text.SetCount(chars + 1);
    char16_t* out = text.Ptr();
    out[chars] = 0;
    // The window is filled up to 57 bits or more at a time, so that it is refilled once every few
    // codes instead of for each one.
    uint64_t window = 0;
    uint32_t windowBits = 0;
    uint32_t next = 0;
    for (uint32_t i = 0; i < chars; ++i) {
        if (windowBits < codeBits) {
            for (; windowBits <= 56; windowBits += 8, ++next)
                window |= uint64_t(next < count ? bits[next] : 0) << windowBits;
        }
        const uint32_t code = uint32_t(window) & mask;
        window >>= codeBits;
        windowBits -= codeBits;
        if (!code) {
            out[i] = 0;
            break;
        }
        out[i] = code < PACKED_TABLE_CODES
                     ? s_packedChars[code]
                     : Printable(uint32_t(uint16_t(header.charBase + code - PACKED_TABLE_CODES)));
    }
    return text.Ptr();
}

void TextStringArrived(TextContext* context, TextDecodeRec* decode, uint32_t index, const uint8_t* data,
                       uint32_t bytes) {
    decode->current ^= 1;
    const TArray<char16_t>& sourceBuffer = decode->m_buffer[decode->current ^ 1];
    TArray<char16_t>& destBuffer = decode->m_buffer[decode->current];
    destBuffer.Clear();
    // The source was checked when it was written: the coded string the decode began with, or the
    // result of the string before this one; nothing writes it in between.

    if (!data || bytes < TEXT_STRING_HEADER_BYTES) {
        LogMsg(LOG_ERROR, "Text: string %u arrived without its record; decoded as empty", index);
        data = TEXT_EMPTY_RECORD;
        bytes = sizeof(TEXT_EMPTY_RECORD);
    }
    const uint64_t security = TextFindSecurity(context, sourceBuffer.Ptr(), ArrayTerm(sourceBuffer), index);
    const char16_t* text = TextUnpack(context, data, bytes, security);
    ASSERT(!context->decodeIdArray.Count());
    TextReplaceSegments(context, sourceBuffer.Ptr(), ArrayTerm(sourceBuffer), index, text, &destBuffer,
                        &context->decodeIdArray);
    CheckWords(destBuffer,
               "CParser::Validate(destBuffer.Ptr(), destBuffer.Term(), true ) == destBuffer.Term()");

    RequestCollected(context, decode);
    ReleaseOnePending(context, decode);
}

HTextDecode TextDecode(CodedString codedString, TextResultProc resultFunc, uintptr_t param) {
    ASSERT(codedString);
    ASSERT(resultFunc);
    TEXT_ASSERT_TEXT(IsValueWord(codedString[0]), "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    const char16_t* codedStringTerm = codedString + StrLen(codedString) + 1;
    TEXT_ASSERT_TEXT(CParser::Validate(codedString, codedStringTerm, true) == codedStringTerm,
                     "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");

    TextContext* context = TextContextGet();
    TextDecodeRec* decode = context->freeDecodeList.Head();
    if (!decode)
        decode = NEW(TextDecodeRec);
    context->activeList.LinkTail(decode);
    decode->resultFunc = resultFunc;
    decode->param = param;
    context->decodeTable.Add(decode, DecodeHash(resultFunc, param));

    ASSERT(!decode->m_pendingCount);
    decode->current = 0;
    decode->m_buffer[0].Assign(codedString, uint32_t(codedStringTerm - codedString));
    decode->m_buffer[1].Clear();
    decode->language = context->language;
    decode->playerSex = context->playerSex;
    // The buffer is a copy of the coded string checked above.
    decode->m_pendingCount = 1;

    ASSERT(!context->decodeIdArray.Count());
    TextCollectIds(context, decode->m_buffer[0].Ptr(), ArrayTerm(decode->m_buffer[0]),
                   &context->decodeIdArray);
    ASSERT(context->decodeIdArray.Count());
    RequestCollected(context, decode);

    TextCacheTick(context, 0);
    ReleaseOnePending(context, decode);
    return decode;
}

void TextDecodeCancel(TextResultProc resultFunc, uintptr_t param) {
    TextContext* context = TextContextGet();
    while (TextDecodeRec* decode = FindActive(context, resultFunc, param)) {
        context->decodeTable.Unlink(decode);
        ASSERT(!decode->m_hashLink.IsLinked());
        decode->resultFunc = nullptr;
        decode->param = 0;
        if (!decode->m_pendingCount && !decode->delivering)
            context->freeDecodeList.LinkTail(decode);
    }
}

void TextDecodeDestroy(TextContext* context) {
    context->decodeTable.Destroy();
    while (TextDecodeRec* decode = context->activeList.Head())
        DEL(decode);
    while (TextDecodeRec* decode = context->freeDecodeList.Head())
        DEL(decode);
}
