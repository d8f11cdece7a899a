// The skill and equipment template stores: one text file per template under the per-user data
// folder ("Templates/Skills", "Templates/Equipment"), optionally in subfolders, each holding the
// template's code text. Loading lists folders and files only; a template's file is read the first
// time its data is asked for.
//
// Template names do not differ by case, but Linux file names do: when a listing finds two spellings
// of one name, the first one listed stands for the template and the others are logged and left
// alone; later reads and writes use that first spelling.
#include "Base/Os/Assert.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Store.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Account/AccountCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace AccountTemplateDetail {

// Keeps each type's templates as records with an id, a name, a store and a data cache. Loading a
// type turns its folders and files into records without opening a template; the getters read and
// decode a file when the record's cache is still empty. Save encodes the data, writes the file and
// only then touches the record, and a rename is a save under the new name followed by a delete.
// The records live in the account context's id managers, beside one load state per type, and
// template changes are broadcast with the id as the message's value.
const char16_t* const s_directory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates/Skills", u"Templates/Equipment"};
constexpr char16_t kExtension[] = u".txt";
// The length of kExtension without its terminator. The two must change together: RelativeName cuts
// this many characters off a listed path, and TemplateFilePath keeps this much room free for the
// extension.
constexpr uint32_t EXTENSION_CHARS = 4;
// Far longer than any valid code: what a template file holds beyond it is never converted.
constexpr uint32_t CODE_TEXT_MAX_CHARS = 1024;
// Template files are the user's own, readable by others like any document.
constexpr uint32_t TEMPLATE_FILE_MODE = 0644;

// The context is asked for at each call and not kept, so it must exist before anything here
// touches the records.
AcctCliTemplate& Module() {
    return AccountCliGetContext()->templates;
}

// The value travels in the pointer argument itself. A listener casts the pointer back to a number
// and must not dereference it.
void BroadcastValue(uint32_t msgId, uint32_t value) {
    FrameBroadcastMsg(msgId, reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
}

// The terminator is stored with the name, so Ptr() can be handed on as zero-ended text. Count() is
// therefore one more than the length: 5 for "Fire".
void SetName(TArray<char16_t>* name, const char16_t* text) {
    name->Assign(text, StrLen(text) + 1);
}

// The backslash is let through because it separates the folders inside a template name. The slash
// is refused, so a path from the file system needs its slashes turned into backslashes before it
// is cleaned, as RelativeName does.
bool IsBadNameChar(char16_t ch) {
    if (ch < 32)
        return true;
    // The range also runs over the literal's terminating zero, which the test of bad skips.
    for (char16_t bad : u".*:/<>|\"?")
        if (bad && ch == bad)
            return true;
    return false;
}

// The name as a template or folder name: see the store's rules. False when nothing is left.
bool CleanName(char16_t* dst, const char16_t* src, uint32_t destChars) {
    ASSERT(destChars);
    while (*src && *src <= 32)
        ++src;
    while (*src == u'.')
        ++src;
    uint32_t length = 0;
    // One place stays free for the terminator: with destChars 4, "abcde" ends as "abc". Bad
    // characters are dropped, not replaced, so "Pvp/Fire: 1" becomes "PvpFire 1". Dots go too,
    // which leaves no ".." step that could lead out of the type's folder.
    for (; *src && length + 1 < destChars; ++src)
        if (!IsBadNameChar(*src))
            dst[length++] = *src;
    // Trimming comes after the filtering because a dropped character can bring a space to the end:
    // "Fire :" first becomes "Fire " and then "Fire".
    while (length && dst[length - 1] <= 32)
        --length;
    dst[length] = 0;
    return length != 0;
}

// The type is used as an array index without a check, so callers must pass one below
// ACCOUNT_TEMPLATE_TYPES. The path buffer must hold MAX_PATH characters.
void TypeDirPath(uint32_t type, char16_t* path) {
    char16_t userData[MAX_PATH];
    // On failure the user part becomes empty text, so that PathCombine does not read an
    // uninitialised buffer.
    if (!InstallGetUserDataPath(userData, MAX_PATH))
        userData[0] = 0;
    PathCombine(path, userData, s_directory[type], MAX_PATH);
}

// The file of a template name (which may hold subfolders).
void TemplateFilePath(uint32_t type, const char16_t* name, char16_t* path) {
    char16_t dir[MAX_PATH];
    char16_t file[MAX_PATH];
    TypeDirPath(type, dir);
    // The smaller limit keeps room for ".txt": an overlong name is cut here, and the extension
    // still fits behind it.
    StrCopy(file, name, MAX_PATH - EXTENSION_CHARS);
    StrCat(file, kExtension, MAX_PATH);
    PathCombine(path, dir, file, MAX_PATH);
}

AccountTemplateDirRecord* FindDir(const AcctCliTemplate& module, const char16_t* name, uint32_t type) {
    // Ids begin at 1, since 0 means "no folder" to the enumeration. The slot of a removed id
    // yields null and is passed over. The type is part of the key, so "Pvp" can exist for skills
    // and for equipment at once.
    for (uint32_t id = 1; id < module.m_templateDirIdManager.End(); ++id) {
        AccountTemplateDirRecord* record = module.m_templateDirIdManager.At(id);
        if (record && record->type == type && !StrCmpI(record->name.Ptr(), name, 0xFFFFFFFF))
            return record;
    }
    return nullptr;
}

AccountTemplateRecord* FindTemplate(const AcctCliTemplate& module, const char16_t* name, uint32_t store,
                                    uint32_t type) {
    // Store and type belong to the key along with the name, and case is ignored: "fire" finds
    // "Fire". The scan is linear and a listing runs it once per file, so the cost of a load grows
    // with the square of the number of templates.
    for (uint32_t id = 1; id < module.m_templateIdManager.End(); ++id) {
        AccountTemplateRecord* record = module.m_templateIdManager.At(id);
        if (record && record->store == store && record->type == type &&
            !StrCmpI(record->name.Ptr(), name, 0xFFFFFFFF))
            return record;
    }
    return nullptr;
}

// No separate flag tells whether the data was read; a zero primary profession or a zero item count
// means "not yet". ReadFile must therefore leave the data zeroed when it fails, and an equipment
// template without items is read again each time it is asked for.
bool CacheFilled(const AccountTemplateRecord& record) {
    return record.type == ACCOUNT_TEMPLATE_TYPE_SKILL ? record.skill.profPrimary != 0
                                                      : record.equip.itemCount != 0;
}

// A name starts with the filter (a folder path, or empty for the top level) and has no backslash
// after it: what lies directly in that folder. A folder whose path merely contains the filter
// ("Team\\Pvp\\" holds "Pvp\\") is another folder.
bool MatchesFilter(const char16_t* name, const char16_t* filterPath) {
    // With the filter "Pvp\", "Pvp\Fire" matches, "Pvp\Old\Fire" has a further backslash and
    // "Fire" fails the prefix test. The prefix test must come first: only after it is name +
    // length known to lie inside the name.
    const uint32_t length = StrLen(filterPath);
    return !StrCmpI(name, filterPath, length) && !StrChr(name + length, u'\\', 0xFFFFFFFF);
}

// The part of a listed path below the type's folder, cleaned as a name.
bool RelativeName(const char16_t* dir, const char16_t* path, bool dropExtension, char16_t* name) {
    const uint32_t dirChars = StrLen(dir);
    // Unlike the name lookups, this compare respects case. An entry whose path does not begin with
    // the listed folder is left out of the listing.
    if (StrCmp(path, dir, dirChars))
        return false;
    path += dirChars;
    while (OsPathIsSlash(*path))
        ++path;
    char16_t relative[MAX_PATH];
    StrCopy(relative, path, MAX_PATH);
    for (char16_t* p = relative; *p; ++p)
        if (*p == u'/')
            *p = u'\\';
    // The extension has to go before CleanName, which would drop only the dot and turn "Fire.txt"
    // into "Firetxt". For "Pvp/Fire.txt" the relative path has 12 characters, the zero goes to
    // index 8, and the name is "Pvp\Fire".
    if (dropExtension) {
        const uint32_t length = StrLen(relative);
        if (length >= EXTENSION_CHARS)
            relative[length - EXTENSION_CHARS] = 0;
    }
    return CleanName(name, relative, MAX_PATH);
}

void LogCaseTwin(const char16_t* kind, const char16_t* path, const char16_t* kept) {
    // The kept spelling is passed twice because the format text names it twice.
    LogMsgW(LOG_ERROR, u"Template %s '%s' differs only in case from '%s'; '%s' is used", kind, path, kept,
            kept);
}

void ListDirs(AcctCliTemplate* module, uint32_t type, const char16_t* dir) {
    char16_t pattern[MAX_PATH];
    PathCombine(pattern, dir, u"*", MAX_PATH);
    TArray<OsFindEntry> entries;
    // The search is recursive, so a nested folder gets a record of its own, with its whole
    // relative path as the name, such as "Pvp\Old".
    PathFindFiles(&entries, pattern, PATH_FIND_DIRECTORIES | PATH_FIND_RECURSE);
    for (const OsFindEntry& entry : entries) {
        char16_t name[MAX_PATH];
        if (!RelativeName(dir, entry.path, false, name))
            continue;
        // A folder already known in the same spelling is skipped without a word; only a different
        // spelling is logged. In both cases the first record stays, so a name has one record per
        // type.
        if (const AccountTemplateDirRecord* twin = FindDir(*module, name, type)) {
            if (StrCmp(twin->name.Ptr(), name, 0xFFFFFFFF))
                LogCaseTwin(u"folder", entry.path, twin->name.Ptr());
            continue;
        }
        auto* record = new AccountTemplateDirRecord();
        SetName(&record->name, name);
        record->type = type;
        // The manager hands out the id, so it can be written into the record only after the record
        // has been added. From here on the record is reached through the manager, and whoever
        // removes the id must also delete the record.
        record->id = module->m_templateDirIdManager.Add(record);
    }
}

AccountTemplateRecord* AddTemplate(AcctCliTemplate* module, const char16_t* name, uint32_t store,
                                   uint32_t type) {
    // Nothing is broadcast here. A listing announces the whole store once at its end, while Save
    // first fills in the data and then announces the single template, so that a listener can read
    // it at once.
    auto* record = new AccountTemplateRecord();
    SetName(&record->name, name);
    record->store = store;
    record->type = type;
    record->id = module->m_templateIdManager.Add(record);
    return record;
}

void ListFiles(AcctCliTemplate* module, uint32_t type, const char16_t* dir) {
    char16_t pattern[MAX_PATH];
    PathCombine(pattern, dir, u"*.txt", MAX_PATH);
    TArray<OsFindEntry> entries;
    PathFindFiles(&entries, pattern, PATH_FIND_FILES | PATH_FIND_RECURSE);
    for (const OsFindEntry& entry : entries) {
        char16_t name[MAX_PATH];
        if (!RelativeName(dir, entry.path, true, name))
            continue;
        // A template saved before its type was loaded already has a record, and its own file turns
        // up here in the same spelling. It is skipped silently and keeps its id and its cached
        // data.
        if (const AccountTemplateRecord* twin =
                FindTemplate(*module, name, ACCOUNT_TEMPLATE_STORE_LOCAL, type)) {
            if (StrCmp(twin->name.Ptr(), name, 0xFFFFFFFF))
                LogCaseTwin(u"file", entry.path, twin->name.Ptr());
            continue;
        }
        AddTemplate(module, name, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    }
}

void DropTemplate(AcctCliTemplate* module, AccountTemplateRecord* record) {
    // The id is copied because the record is gone by the time of the broadcast. Listeners hear of
    // the removal after it has happened, so they can use the id to forget the template but not to
    // ask for its data.
    const uint32_t id = record->id;
    module->m_templateIdManager.Remove(id);
    delete record;
    BroadcastValue(UI_MSG_TEMPLATE_REMOVED, id);
}

// Reads and decodes a template's file into its cache; error as the store reports it.
bool ReadFile(AccountTemplateRecord* record, uint32_t* error) {
    // Only records of the local store can be read from disk. A record in another store has to get
    // its data from Save.
    ASSERT(ACCOUNT_TEMPLATE_STORE_LOCAL == record->store);
    char16_t path[MAX_PATH];
    TemplateFilePath(record->type, record->name.Ptr(), path);
    uint32_t fileError = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &fileError);
    if (!file) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    uint32_t bytes = 0;
    const void* data = FileReadAll(file, &bytes);
    if (!data) {
        HandleClose(file);
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    TArray<uint8_t> bits;
    // The decoded bits go into an array of their own, so the file's buffer can be released before
    // the reader starts. The cap bounds the work on a huge file: of 5000 bytes, the first 1024 are
    // converted.
    AcctTemplateTextToBits(&bits, static_cast<const char*>(data),
                           bytes < CODE_TEXT_MAX_CHARS ? bytes : CODE_TEXT_MAX_CHARS);
    // The buffer is given back through the file it came from, so this must precede the closing of
    // the handle.
    FileFreeData(file, data);
    HandleClose(file);
    CBitReader reader(bits);
    bool valid;
    if (record->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        MemZero(&record->skill, sizeof(record->skill));
        valid = AcctTemplateReadSkill(&reader, &record->skill);
        // A decode that breaks off may already have set some fields. Left in place, they could
        // make CacheFilled true, and the next request would hand out half a template without an
        // error. The equipment branch clears its data for the same reason.
        if (!valid)
            MemZero(&record->skill, sizeof(record->skill));
    } else {
        MemZero(&record->equip, sizeof(record->equip));
        valid = AcctTemplateReadEquip(&reader, &record->equip);
        if (!valid)
            MemZero(&record->equip, sizeof(record->equip));
    }
    if (!valid) {
        LogMsgW(LOG_ERROR, u"Template file '%s' holds no valid code", path);
        *error = ACCOUNT_TEMPLATE_ERROR_DATA;
    }
    return valid;
}

// Saves a template's code under a name; replace false fails on a name already taken.
uint32_t Save(uint32_t store, uint32_t type, const char16_t* name, const AccountTemplateDataSkill* skill,
              const AccountTemplateDataEquip* equip, bool replace, uint32_t* error) {
    // Exactly one of skill and equip must be given, and it must fit the type: the pointer alone
    // decides which encoder runs and which cache is filled. The result is 1 or 0, and each failing
    // return sets the error first.
    ASSERT(name);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_OK;
    ASSERT(store < ACCOUNT_TEMPLATE_STORES);
    char16_t cleaned[MAX_PATH];
    if (!CleanName(cleaned, name, MAX_PATH)) {
        *error = ACCOUNT_TEMPLATE_ERROR_NAME;
        return 0;
    }
    TArray<uint8_t> bytes;
    CBitWriter writer(&bytes);
    if (skill)
        AcctTemplateWriteSkill(&writer, *skill);
    else
        AcctTemplateWriteEquip(&writer, *equip);
    writer.Flush();
    TArray<char> text;
    AcctTemplateBitsToText(&text, bytes);

    AcctCliTemplate& module = Module();
    // The lookup uses the cleaned name, so "Fire:" replaces an existing "fire".
    AccountTemplateRecord* record = FindTemplate(module, cleaned, store, type);
    if (record && !replace) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return 0;
    }
    // A known template keeps the spelling that its file has.
    const char16_t* fileName = record ? record->name.Ptr() : cleaned;
    char16_t path[MAX_PATH];
    TemplateFilePath(type, fileName, path);
    // A name may contain folders that do not exist yet, and the type's own folder may be missing
    // too. The flag says that the last part of the path is the file, so only the folders above it
    // are made. A folder that is already there counts as success.
    const uint32_t created = PathCreateDirectory(path, PATH_CREATE_PARENTS | PATH_NAMES_FILE);
    if (created != PATH_CREATE_OK && created != PATH_CREATE_DIR_EXISTS) {
        LogMsgW(LOG_ERROR, u"Template folder for '%s' cannot be made", path);
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return 0;
    }
    // The records may not know the file, for instance when the type has not been loaded. Without
    // this look at the disk, a rename would overwrite such a file.
    if (!replace && PathFileExists(path)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return 0;
    }
    // Written whole before the call returns (a temporary file renamed over the old one), so that a
    // save that cannot write fails here and the old file, if any, stays as it was.
    char native[MAX_PATH * 3];
    // The native buffer allows three bytes per UTF-16 unit, the most that UTF-8 needs. One
    // character less than the array holds is written, which keeps the text's terminator out of the
    // file.
    if (!OsPathToNative(path, native, sizeof(native)) ||
        !OsStoreWrite(native, text.Ptr(), text.Count() - 1, TEMPLATE_FILE_MODE)) {
        LogMsgW(LOG_ERROR, u"Template file '%s' cannot be written", path);
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return 0;
    }

    // The cache changes only after the write has succeeded, so a failed save leaves the record as
    // it was. An existing template keeps its id and is announced as changed, not as added.
    if (record) {
        if (skill)
            record->skill = *skill;
        else
            record->equip = *equip;
        BroadcastValue(UI_MSG_TEMPLATE_CHANGED, record->id);
        return 1;
    }
    record = AddTemplate(&module, cleaned, store, type);
    if (skill)
        record->skill = *skill;
    else
        record->equip = *equip;
    BroadcastValue(UI_MSG_TEMPLATE_ADDED, record->id);
    return 1;
}

AccountTemplateRecord* LiveTemplate(uint32_t templateId) {
    const AcctCliTemplate& module = Module();
    // Callers must pass the id of a template that still exists; an id kept after its removal
    // message does not qualify.
    ASSERT(module.m_templateIdManager.Validate(templateId));
    return module.m_templateIdManager.Get(templateId);
}

}  // namespace AccountTemplateDetail

using namespace AccountTemplateDetail;

void AcctCliTemplateDestroy(AcctCliTemplate* module) {
    // Removing while walking works because the ids of the other records stay as they are and End()
    // is asked again each round. Listeners still get one removal message per template here,
    // whereas folders go silently.
    for (uint32_t id = 1; id < module->m_templateIdManager.End(); ++id)
        if (AccountTemplateRecord* record = module->m_templateIdManager.At(id))
            DropTemplate(module, record);
    for (uint32_t id = 1; id < module->m_templateDirIdManager.End(); ++id)
        if (AccountTemplateDirRecord* record = module->m_templateDirIdManager.At(id)) {
            module->m_templateDirIdManager.Remove(id);
            delete record;
        }
    for (uint32_t& state : module->m_state)
        state = 0;
}

void AccountCliTemplateLoad(uint32_t type) {
    AcctCliTemplate& module = Module();
    ASSERT(type < arrsize(module.m_state));
    // The state is 0 for not loaded, 1 while listing and 2 when ready. A second call returns at
    // once and sends no second ready message, so a caller that may come late should ask
    // AccountCliTemplateIsReady first.
    if (module.m_state[type])
        return;
    module.m_state[type] = 1;
    char16_t dir[MAX_PATH];
    TypeDirPath(type, dir);
    ListDirs(&module, type, dir);
    ListFiles(&module, type, dir);
    // The state is set before the broadcast, so a listener that asks whether the store is ready
    // gets yes.
    module.m_state[type] = 2;
    BroadcastValue(UI_MSG_TEMPLATE_STORE_READY, type);
}

uint32_t AccountCliTemplateIsReady(uint32_t type) {
    const AcctCliTemplate& module = Module();
    ASSERT(type < arrsize(module.m_state));
    return module.m_state[type] == 2;
}

void AccountCliTemplateUnload(uint32_t type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    AcctCliTemplate& module = Module();
    for (uint32_t id = 1; id < module.m_templateDirIdManager.End(); ++id) {
        AccountTemplateDirRecord* record = module.m_templateDirIdManager.At(id);
        if (record && record->type == type) {
            module.m_templateDirIdManager.Remove(id);
            delete record;
        }
    }
    for (uint32_t id = 1; id < module.m_templateIdManager.End(); ++id) {
        AccountTemplateRecord* record = module.m_templateIdManager.At(id);
        // Templates of other stores stay, because a new listing brings back only what lies in the
        // local folder.
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            DropTemplate(&module, record);
    }
    // The state is cleared last. Until then, a removal listener that calls AccountCliTemplateLoad
    // returns at once and cannot refill the store while it is being emptied.
    module.m_state[type] = 0;
}

uint32_t AccountCliTemplateDirEnum(uint32_t type, const char16_t* filterPath, uint32_t* dirId) {
    ASSERT(dirId);
    ASSERT(filterPath);
    const AcctCliTemplate& module = Module();
    ASSERT(!*dirId || module.m_templateDirIdManager.Validate(*dirId));
    if (*dirId)
        ASSERT(module.m_templateDirIdManager.Get(*dirId)->type == type);
    // The caller starts with 0 and passes the last id back in. With "Pvp" as 1, "Pvp\Old" as 2 and
    // "Team" as 3, an empty filter gives 1, then 3, then 0 with a false result. That final 0 also
    // readies the variable for a new round.
    for (uint32_t id = *dirId + 1; id < module.m_templateDirIdManager.End(); ++id) {
        const AccountTemplateDirRecord* record = module.m_templateDirIdManager.At(id);
        if (record && record->type == type && MatchesFilter(record->name.Ptr(), filterPath)) {
            *dirId = id;
            return 1;
        }
    }
    *dirId = 0;
    return 0;
}

uint32_t AccountCliTemplateEnum(uint32_t type, const char16_t* filterPath, uint32_t* templateId) {
    ASSERT(templateId);
    ASSERT(filterPath);
    const AcctCliTemplate& module = Module();
    // The id passed in must still be alive, so a caller that deletes templates while enumerating
    // has to fetch the next id before it deletes the current one.
    ASSERT(!*templateId || module.m_templateIdManager.Validate(*templateId));
    if (*templateId) {
        const AccountTemplateRecord* record = module.m_templateIdManager.Get(*templateId);
        ASSERT(record->type == type);
        ASSERT(record->store == ACCOUNT_TEMPLATE_STORE_LOCAL);
    }
    for (uint32_t id = *templateId + 1; id < module.m_templateIdManager.End(); ++id) {
        const AccountTemplateRecord* record = module.m_templateIdManager.At(id);
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
            MatchesFilter(record->name.Ptr(), filterPath)) {
            *templateId = id;
            return 1;
        }
    }
    *templateId = 0;
    return 0;
}

const char16_t* AccountCliTemplateDirGetName(uint32_t dirId) {
    const AcctCliTemplate& module = Module();
    ASSERT(module.m_templateDirIdManager.Validate(dirId));
    // This is the whole path below the type's folder, unlike AccountCliTemplateGetName, which
    // returns the last part only. The text belongs to the record and ends with it.
    return module.m_templateDirIdManager.Get(dirId)->name.Ptr();
}

const char16_t* AccountCliTemplateGetName(uint32_t templateId) {
    const char16_t* name = LiveTemplate(templateId)->name.Ptr();
    // "Pvp\Fire" gives "Fire". The pointer leads into the record's own text, so it must not be
    // kept after the template is removed.
    const char16_t* slash = StrRChr(name, u'\\');
    return slash ? slash + 1 : name;
}

uint32_t AccountCliTemplateGetStore(uint32_t templateId) {
    return LiveTemplate(templateId)->store;
}

uint32_t AccountCliTemplateGetType(uint32_t templateId) {
    return LiveTemplate(templateId)->type;
}

// The second argument is ignored. The path buffer must hold MAX_PATH characters.
void AccountCliTemplateGetDirPath(uint32_t type, uint32_t, char16_t* path) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    ASSERT(path);
    TypeDirPath(type, path);
}

uint32_t AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error) {
    ASSERT(data);
    uint32_t scratch;
    error = error ? error : &scratch;
    AccountTemplateRecord* record = LiveTemplate(templateId);
    *error = ACCOUNT_TEMPLATE_ERROR_OK;
    // The output is cleared before anything can fail, so a caller that ignores the result sees an
    // empty template and not old data.
    MemZero(data, sizeof(*data));
    ASSERT(ACCOUNT_TEMPLATE_TYPE_SKILL == record->type);
    // The file is opened only while the cache is empty. A failed read leaves the cache empty, so
    // the next request tries again.
    if (!CacheFilled(*record) && !ReadFile(record, error))
        return 0;
    *data = record->skill;
    return 1;
}

uint32_t AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error) {
    ASSERT(data);
    uint32_t scratch;
    error = error ? error : &scratch;
    AccountTemplateRecord* record = LiveTemplate(templateId);
    *error = ACCOUNT_TEMPLATE_ERROR_OK;
    MemZero(data, sizeof(*data));
    ASSERT(record->type == ACCOUNT_TEMPLATE_TYPE_EQUIP);
    if (!CacheFilled(*record) && !ReadFile(record, error))
        return 0;
    *data = record->equip;
    return 1;
}

uint32_t AccountCliTemplateSaveSkill(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataSkill& data, uint32_t* error) {
    uint32_t scratch;
    // Saving from outside replaces a template of the same name without asking; only
    // AccountCliTemplateRename passes false.
    return Save(store, ACCOUNT_TEMPLATE_TYPE_SKILL, name, &data, nullptr, true, error ? error : &scratch);
}

uint32_t AccountCliTemplateSaveEquip(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataEquip& data, uint32_t* error) {
    uint32_t scratch;
    return Save(store, ACCOUNT_TEMPLATE_TYPE_EQUIP, name, nullptr, &data, true, error ? error : &scratch);
}

uint32_t AccountCliTemplateDelete(uint32_t templateId, uint32_t* error) {
    uint32_t scratch;
    error = error ? error : &scratch;
    AccountTemplateRecord* record = LiveTemplate(templateId);
    *error = ACCOUNT_TEMPLATE_ERROR_OK;
    ASSERT(record->type < arrsize(s_directory));
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        char16_t path[MAX_PATH];
        TemplateFilePath(record->type, record->name.Ptr(), path);
        uint32_t fileError = 0;
        // The file goes first. If it cannot be deleted, the record stays and the template can
        // still be used.
        if (!FileDelete(path, &fileError)) {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return 0;
        }
    }
    DropTemplate(&Module(), record);
    return 1;
}

uint32_t AccountCliTemplateRename(uint32_t templateId, const char16_t* newName, uint32_t* error) {
    ASSERT(newName);
    ASSERT(templateId);
    uint32_t scratch;
    error = error ? error : &scratch;
    AccountTemplateRecord* record = LiveTemplate(templateId);
    *error = ACCOUNT_TEMPLATE_ERROR_OK;
    // Data never read is read first, so that the new file holds the template, not an empty one.
    if (!CacheFilled(*record) && !ReadFile(record, error))
        return 0;
    const bool isSkill = record->type == ACCOUNT_TEMPLATE_TYPE_SKILL;
    // Copies are passed to Save, so the data it writes does not depend on the old record. Both
    // kinds are copied, and the type then decides which one is handed over.
    const AccountTemplateDataSkill skill = record->skill;
    const AccountTemplateDataEquip equip = record->equip;
    // The new name is a whole path below the type's folder: renaming "Pvp\Fire" to "Ice" moves it
    // to the top level. Save's result can be ignored because it resets the error at its start and
    // sets it on each failure.
    Save(record->store, record->type, newName, isSkill ? &skill : nullptr, isSkill ? nullptr : &equip, false,
         error);
    if (*error != ACCOUNT_TEMPLATE_ERROR_OK)
        return 0;
    // The renamed template has a new id; listeners hear an addition and then the removal of the
    // old id. If this delete fails, both templates exist and the call returns 0.
    return AccountCliTemplateDelete(templateId, error);
}
