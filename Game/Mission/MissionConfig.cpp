// The game server's named configuration values: three tables keyed by the ANSI form of the name.
// Only the list values are read by the program; the numbers and texts are kept as the server sent
// them.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Game/Mission/MissionCliInt.h"

#include <cstring>

namespace MissionConfigDetail {

// Stores named numbers, values and texts from server messages and answers lookups in the value
// table. Each receive handler turns the wide name in the record into an ANSI key, finds or creates
// that name's entry, and overwrites what it held. The client can also set an entry in the value
// table itself, so there the last writer wins, whether server or client. All three tables live in
// one Config part of the mission client context.
struct Name {
    char text[MISSION_CONFIG_NAME_CHARS + 1];
};

template <class V>
struct Table {
    struct Entry {
        Name name;
        V value;
    };
    TArray<Entry> entries;

    V* Find(const char* name) {
        for (Entry& entry : entries)
            if (!strcmp(entry.name.text, name))
                return &entry.value;
        return nullptr;
    }
    // Null when the table is full.
    V* FindOrAdd(const char* name) {
        // A name already present is returned before the size check, so a full table still accepts
        // updates to its known names.
        if (V* value = Find(name))
            return value;
        if (entries.Count() >= MISSION_CONFIG_NAMES_MAX)
            return nullptr;
        Entry& entry = entries[entries.Add(Entry{})];
        strcpy(entry.name.text, name);
        // The pointer leads into the array, so the callers write through it at once, before
        // another add could move the entries.
        return &entry.value;
    }
};

struct Text {
    char16_t text[MISSION_CONFIG_TEXT_CHARS];
};

struct Config {
    Table<uint32_t> numbers;
    Table<uint32_t> values;
    Table<Text> texts;
    // The values come from the server once per session and outlive the context's reset.
    void Reset() {}
};

[[maybe_unused]] const unsigned s_configPart = MissionCliAddPart<Config, MISSION_PART_CONFIG>();

Config& Get() {
    return MissionCliPart<Config, MISSION_PART_CONFIG>();
}

void ReadName(const void* record, Name* name) {
    char16_t wide[MISSION_CONFIG_NAME_CHARS];
    CliMsgWide(record, 4, MISSION_CONFIG_NAME_CHARS, wide, MISSION_CONFIG_NAME_CHARS);
    // The target has one character more than the wide buffer, which leaves room for the terminator
    // of a name of full length.
    WideToAnsi(name->text, wide, arrsize(name->text));
}

// The name starts at byte 4 and takes two bytes per character; the number or text follows it
// directly.
constexpr uint32_t VALUE_OFFSET = 4 + MISSION_CONFIG_NAME_CHARS * 2;

bool RecvNumber(Table<uint32_t>& table, const void* record) {
    Name name;
    ReadName(record, &name);
    uint32_t* value = table.FindOrAdd(name.text);
    if (!value)
        return CliMsgBad(record, "too many configuration names");
    *value = CliMsgDword(record, VALUE_OFFSET);
    return true;
}

}  // namespace MissionConfigDetail

bool MissionCliRecvConfigNumber(const void* record, void*) {
    return MissionConfigDetail::RecvNumber(MissionConfigDetail::Get().numbers, record);
}

bool MissionCliRecvConfigValue(const void* record, void*) {
    return MissionConfigDetail::RecvNumber(MissionConfigDetail::Get().values, record);
}

bool MissionCliRecvConfigText(const void* record, void*) {
    using namespace MissionConfigDetail;
    Name name;
    ReadName(record, &name);
    Text* text = Get().texts.FindOrAdd(name.text);
    if (!text)
        return CliMsgBad(record, "too many configuration names");
    CliMsgWide(record, VALUE_OFFSET, MISSION_CONFIG_TEXT_CHARS, text->text, MISSION_CONFIG_TEXT_CHARS);
    return true;
}

uint32_t MissionCliGetConfigValue(const char* name, uint32_t defaultValue) {
    ASSERT(name);
    const uint32_t* value = MissionConfigDetail::Get().values.Find(name);
    return value ? *value : defaultValue;
}

bool MissionCliGetConfigFlag(const char* name, bool defaultValue) {
    // The default passes through as 1 or 0, and a stored number other than 0 counts as true, so 2
    // reads as true.
    return MissionCliGetConfigValue(name, defaultValue ? 1 : 0) != 0;
}

void MissionCliSetConfigValue(const char* name, uint32_t value) {
    ASSERT(name);
    // FindOrAdd copies the name with strcpy into a buffer of this many characters plus the
    // terminator.
    ASSERT(strlen(name) <= MISSION_CONFIG_NAME_CHARS);
    uint32_t* stored = MissionConfigDetail::Get().values.FindOrAdd(name);
    if (!stored) {
        LogMsg(LOG_ERROR, "Configuration value %s not kept: too many names", name);
        return;
    }
    *stored = value;
}
