// The word filter: the built-in filter of the network constants, the user's "ChatFilter.ini" and
// the second word list of the data archive, each a packed list of {kind, phrase, 0} entries.
#include "Game/Chat/Chat.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Game/Net/Cli/Gc.h"
#include "Net/Const/GmText.h"

namespace {

// Runs a text through three stages in place: the constants' filter, the user's lists, then the
// second lists, which are used only for a nonzero level. Each of the last two stages has a
// suppress list, tried first, that empties the text, and a censor list that overwrites phrases
// with dashes. ChatFilterText loads the lists on demand and reads the user's file again when its
// write time has grown. The loaders only append entries, so EndList has to follow them before
// ChatFilterMatch may walk a list.
constexpr const char16_t* SECTION = u"ChatFilter";
constexpr const char16_t* FILE_NAME = u"ChatFilter.ini";

// A list has a count of 0 until it is loaded and at least its end mark afterwards. The two loaded
// flags guard ChatFilterMatch, which asserts a count other than 0.
struct FilterLists {
    TArray<char16_t> userCensor;
    TArray<char16_t> userSuppress;
    TArray<char16_t> secondCensor;
    TArray<char16_t> secondSuppress;
    bool userLoaded = false;
    uint64_t userWriteTime = 0;
    uint32_t userCheckMs = 0;
    bool secondLoaded = false;
};

FilterLists s_lists;

// The zero stands where the next entry's kind would be and stops ChatFilterMatch. It is added even
// when loading failed, so that the list can still be walked.
void EndList(TArray<char16_t>* list) {
    list->Add(0);
}

// The terminator counts as a boundary, so a word at the very end of the text matches. Characters
// not named here, such as '!' or a digit, do not bound a word.
bool IsBoundary(char16_t ch) {
    switch (ch) {
        case 0:
        case u' ':
        case u'"':
        case u',':
        case u'-':
        case u'.':
        case u':':
        case u';':
        case u'<':
        case u'>':
            return true;
        default:
            return false;
    }
}

// The kind must not be 0, since a zero in that place ends the list.
void AppendEntry(TArray<char16_t>* list, char16_t kind, const char16_t* phrase) {
    list->Add(kind);
    for (const char16_t* p = phrase; *p; ++p)
        list->Add(*p);
    list->Add(0);
}

// The write time of the user's file; false when it cannot be opened.
bool UserFileWriteTime(const char16_t* path, uint64_t* writeTime) {
    TArray<OsFindEntry> found;
    // The path carries no wildcard, so one entry is expected; any other number is taken as no
    // usable file.
    PathFindFiles(&found, path, PATH_FIND_FILES | PATH_FIND_HIDDEN);
    if (found.Count() != 1)
        return false;
    *writeTime = found[0].writeTime;
    return true;
}

// A file that is missing later leaves the lists already loaded in force.
void CheckUserFile() {
    s_lists.userCheckMs = TimeGetMs();
    char16_t path[MAX_PATH];
    if (!InstallGetUserDataPath(path, MAX_PATH))
        return;
    const uint32_t length = StrLen(path);
    if (length && path[length - 1] != u'\\')
        StrCat(path, u"\\", MAX_PATH);
    StrCat(path, FILE_NAME, MAX_PATH);
    uint64_t writeTime = 0;
    if (!UserFileWriteTime(path, &writeTime))
        return;
    // Only a later write time causes a reload; a file replaced by one with an older time is not
    // read until ChatFilterReset.
    if (s_lists.userLoaded && writeTime <= s_lists.userWriteTime)
        return;
    s_lists.userWriteTime = writeTime;
    // Loading appends, so the old entries have to go first.
    s_lists.userCensor.Clear();
    s_lists.userSuppress.Clear();
    ChatFilterLoadFile(path, &s_lists.userCensor, &s_lists.userSuppress, false);
    EndList(&s_lists.userCensor);
    EndList(&s_lists.userSuppress);
    s_lists.userLoaded = true;
}

void LoadSecondList() {
    char16_t path[3];
    MakeArchiveFilePath(CHAT_FILTER_FILE_ID, path);
    ChatFilterLoadFile(path, &s_lists.secondCensor, &s_lists.secondSuppress, true);
    EndList(&s_lists.secondCensor);
    EndList(&s_lists.secondSuppress);
    // A missing file is not asked for again.
    s_lists.secondLoaded = true;
}

}  // namespace

void ChatFilterText(char16_t* text, uint32_t level) {
    ASSERT(text);
    ConstFilterChatText(text, level);
    // The interval applies once a file has been loaded. Until then each filtered text looks for it
    // again.
    if (!s_lists.userLoaded || TimeGetMs() - s_lists.userCheckMs > CHAT_FILTER_CHECK_MS)
        CheckUserFile();
    if (s_lists.userLoaded) {
        // A suppressed text is already emptied, so there is nothing left to censor.
        if (!ChatFilterMatch(text, s_lists.userSuppress, false))
            ChatFilterMatch(text, s_lists.userCensor, true);
    }
    if (!level)
        return;
    if (!s_lists.secondLoaded) {
        // The login server lets the game read the list only once it has sent it.
        if (GcGetFileStatus())
            return;
        LoadSecondList();
    }
    if (!ChatFilterMatch(text, s_lists.secondSuppress, false))
        ChatFilterMatch(text, s_lists.secondCensor, true);
}

// False means that the file could not be read. Content that ChatFilterLoadBytes rejects still
// gives true, with nothing appended.
bool ChatFilterLoadFile(const char16_t* path, TArray<char16_t>* censor, TArray<char16_t>* suppress,
                        bool logFailure) {
    ASSERT(path);
    uint32_t bytes = 0;
    void* data = FileLoadAll(path, &bytes);
    if (!data) {
        if (logFailure)
            LogMsg(LOG_PERF, "Chat filter: cannot read %S", CFileDisplayName(path).Str());
        return false;
    }
    ChatFilterLoadBytes(data, bytes, censor, suppress);
    FileLoadFree(data);
    return true;
}

void ChatFilterLoadBytes(const void* data, uint32_t bytes, TArray<char16_t>* censor,
                         TArray<char16_t>* suppress) {
    ASSERT(censor && suppress);
    const auto* raw = static_cast<const uint8_t*>(data);
    // Either byte order of the two-byte mark is accepted. A UTF-8 mark, which begins with 0xEF
    // 0xBB, is not.
    const bool marked =
        bytes >= 2 && ((raw[0] == 0xFF && raw[1] == 0xFE) || (raw[0] == 0xFE && raw[1] == 0xFF));
    if (!marked) {
        LogMsg(LOG_PERF, "Chat filter: a word list without its byte-order mark is ignored");
        return;
    }
    uint32_t textBytes = 0;
    char16_t* text = TextToWide(data, bytes, &textBytes);
    if (!text)
        return;
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, text, textBytes / 2);
    MemFree(text);
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, SECTION);
    while (const char16_t* phrase = ProfileKeyEnumNext(keys)) {
        // An empty phrase would match every text at its start.
        if (!*phrase)
            continue;
        // The key is the phrase; its value's first field is the action and its second the mode. A
        // phrase with "Suppress" and "Word" becomes a word entry in the suppress list.
        const char16_t* action = ProfileGetString(profile, SECTION, phrase, u"", 0);
        const char16_t* mode = ProfileGetString(profile, SECTION, phrase, u"", 1);
        const char16_t kind =
            !StrCmpI(mode, u"Word", 0xFFFFFFFF) ? CHAT_FILTER_KIND_WORD : CHAT_FILTER_KIND_ANYWHERE;
        // A missing action means censoring, while an unknown one drops the phrase.
        if (!*action || !StrCmpI(action, u"Censor", 0xFFFFFFFF))
            AppendEntry(censor, kind, phrase);
        else if (!StrCmpI(action, u"Suppress", 0xFFFFFFFF))
            AppendEntry(suppress, kind, phrase);
    }
    ProfileKeyEnumClose(keys);
    ProfileClose(profile);
}

// Returns true only when the text was suppressed; a pass that censors returns false even if it
// replaced something.
bool ChatFilterMatch(char16_t* text, const TArray<char16_t>& list, bool censor) {
    ASSERT(list.Count() != 0);
    const char16_t* entry = list.Ptr();
    while (*entry) {
        const char16_t kind = *entry++;
        const char16_t* phrase = entry;
        const uint32_t length = StrLen(phrase);
        // Moves to the next entry before any of the skips below. For {kind, 'b', 'a', 'd', 0, 0}
        // the length is 3, and entry lands on the final 0, which ends the loop.
        entry += length + 1;
        if (!length)
            continue;
        char16_t* found = const_cast<char16_t*>(StrStrI(text, phrase));
        if (!found)
            continue;
        if (kind == CHAT_FILTER_KIND_WORD) {
            // found[-1] is read only when the match is not at the start, and found[length] is at
            // most the terminator. "cat" is refused in "concat" because of the 'n' before it and
            // accepted in "a cat.".
            if ((found != text && !IsBoundary(found[-1])) || !IsBoundary(found[length]))
                continue;
        }
        if (!censor) {
            text[0] = 0;
            return true;
        }
        // The length stays the same. A dash is also a boundary, so later word entries can match
        // right beside the replaced part.
        for (uint32_t i = 0; i < length; ++i)
            found[i] = u'-';
    }
    return false;
}

// Lists and flags are cleared together, so the next text loads them anew instead of walking an
// unterminated list.
void ChatFilterReset() {
    s_lists.userCensor.Clear();
    s_lists.userSuppress.Clear();
    s_lists.secondCensor.Clear();
    s_lists.secondSuppress.Clear();
    s_lists.userLoaded = false;
    s_lists.userWriteTime = 0;
    s_lists.userCheckMs = 0;
    s_lists.secondLoaded = false;
}

// Works in place, since out never overtakes in. Codes 1 to 9 are removed, which includes the tab;
// a line feed, code 10, stays.
void ChatStripControlChars(char16_t* text) {
    ASSERT(text);
    char16_t* out = text;
    for (const char16_t* in = text; *in; ++in) {
        if (*in < 1 || *in > 9)
            *out++ = *in;
    }
    *out = 0;
}
