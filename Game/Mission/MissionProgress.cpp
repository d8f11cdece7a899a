// Mission progress bars: up to 32 bars that the server adds, changes and removes, and whose fill
// the client moves on every frame at the server's rate.
#include "Base/Os/Assert.h"
#include "Engine/Frame/Frame.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace MissionProgressDetail {

constexpr uint32_t TEXT_CHARS = MISSION_TEXT_PART_CHARS;

struct Bar {
    int32_t value;
    uint32_t x;
    uint32_t y;
    std::u16string text1;  // empty: no caption
    std::u16string text2;
    uint32_t id;
    // Change of the fraction per second; a negative rate empties the bar.
    float rate;
    float fraction;
};

// Each bar is held twice, in bars for lookup by id and in order for walking. Both must change
// together: Reset deletes through order alone, so a bar missing there would not be freed.
struct Progress {
    Bar* bars[MISSION_PROGRESS_BARS] = {};
    // Creation order, which the advance walks.
    TArray<Bar*> order;

    void Reset() {
        for (Bar* bar : order)
            delete bar;
        order.Destroy();
        // Clears the lookup pointers, which would otherwise still name deleted bars.
        std::memset(bars, 0, sizeof(bars));
    }
    ~Progress() { Reset(); }
};

[[maybe_unused]] const unsigned s_progressPart = MissionCliAddPart<Progress, MISSION_PART_PROGRESS>();

Progress& Get() {
    return MissionCliPart<Progress, MISSION_PART_PROGRESS>();
}

// The byte arrives zero-extended, so its sign must be restored: 0xFF becomes -1 and 0x80 becomes
// -128.
int32_t SignedByte(uint32_t value) {
    return int32_t(int8_t(uint8_t(value)));
}

// Copies the bits without converting the number: 0x3F000000 gives 0.5.
float FloatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The bar a message names, or null after logging why the message is dropped.
Bar* Existing(const void* record) {
    const uint32_t id = CliMsgDword(record, 4);
    // The range test comes before the lookup, so an id of 32 or more does not index the array.
    Bar* bar = id < MISSION_PROGRESS_BARS ? Get().bars[id] : nullptr;
    if (!bar)
        CliMsgBad(record, "no progress bar of that id");
    return bar;
}

// Reads value, rate, fraction, x and y from offset on; false when a float is not finite.
bool ReadValues(const void* record, uint32_t offset, Bar* bar) {
    const float rate = FloatOf(CliMsgDword(record, offset + 4));
    const float fraction = FloatOf(CliMsgDword(record, offset + 8));
    // Both floats are checked before the bar is written, so a refusal leaves it unchanged. A NaN
    // would also get past both clamps in MissionCliAdvanceProgress, as its comparisons are false.
    if (!CliMsgFloatOk(rate) || !CliMsgFloatOk(fraction))
        return false;
    bar->value = SignedByte(CliMsgDword(record, offset));
    bar->rate = rate;
    bar->fraction = fraction;
    bar->x = CliMsgDword(record, offset + 12);
    bar->y = CliMsgDword(record, offset + 16);
    return true;
}

// The first text may already be replaced when the second one fails, so callers must pass a bar
// they can throw away.
bool ReadTexts(const void* record, Bar* bar) {
    return MissionCliReadText(record, 8, TEXT_CHARS, &bar->text1) &&
           MissionCliReadText(record, 8 + TEXT_CHARS * 2, TEXT_CHARS, &bar->text2);
}

// Listeners get the address of the parameter, which is good only during the broadcast.
void Broadcast(uint32_t msg, uint32_t id) {
    FrameBroadcastMsg(msg, &id, nullptr);
}

const char16_t* TextOrNull(const std::u16string& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace MissionProgressDetail

bool MissionCliRecvProgressAdd(const void* record, void*) {
    using namespace MissionProgressDetail;
    const uint32_t id = CliMsgDword(record, 4);
    if (id >= MISSION_PROGRESS_BARS)
        return CliMsgBad(record, "progress bar id of 32 or more");
    Progress& progress = Get();
    // A second add does not replace the bar: the one already there keeps its contents.
    if (progress.bars[id])
        return CliMsgBad(record, "progress bar id in use");
    auto* bar = new Bar{};
    bar->id = id;
    // The values start after the id and two texts of TEXT_CHARS * 2 bytes each. The bar is not yet
    // in either container, so deleting it is all the cleanup a failure needs.
    if (!ReadTexts(record, bar) || !ReadValues(record, 8 + TEXT_CHARS * 4, bar)) {
        delete bar;
        return CliMsgBad(record, "progress bar text or value is not valid");
    }
    progress.bars[id] = bar;
    progress.order.Add(bar);
    // Sent after the bar is stored, so a listener can fetch it at once with MissionCliGetProgress.
    Broadcast(UI_MSG_PROGRESS_BAR_ADDED, id);
    return true;
}

bool MissionCliRecvProgressRemove(const void* record, void*) {
    using namespace MissionProgressDetail;
    Bar* bar = Existing(record);
    if (!bar)
        return true;
    // The interface reads the bar once more while it hears the removal.
    Broadcast(UI_MSG_PROGRESS_BAR_REMOVED, bar->id);
    Progress& progress = Get();
    // The slot is cleared while bar->id can still be read; the delete must come last.
    progress.bars[bar->id] = nullptr;
    for (uint32_t i = 0; i < progress.order.Count(); ++i)
        if (progress.order[i] == bar) {
            // Deleting shifts the later elements, but the loop stops here, as a bar is listed only
            // once.
            progress.order.DeleteRange(i, 1);
            break;
        }
    delete bar;
    return true;
}

bool MissionCliRecvProgressUpdate(const void* record, void*) {
    using namespace MissionProgressDetail;
    Bar* bar = Existing(record);
    if (!bar)
        return true;
    // Works on a copy, which also carries over the id and texts that this message lacks. The
    // result is moved into the same object, so the pointers in bars and order stay valid.
    Bar updated = *bar;
    if (!ReadValues(record, 8, &updated))
        return CliMsgBad(record, "progress bar value is not finite");
    *bar = std::move(updated);
    Broadcast(UI_MSG_PROGRESS_BAR_CHANGED, bar->id);
    return true;
}

bool MissionCliRecvProgressText(const void* record, void*) {
    using namespace MissionProgressDetail;
    Bar* bar = Existing(record);
    if (!bar)
        return true;
    // The copy keeps the shown texts intact if only the first new one can be read, and preserves
    // the current fraction and rate.
    Bar updated = *bar;
    if (!ReadTexts(record, &updated))
        return CliMsgBad(record, "progress bar text is not a valid coded string");
    *bar = std::move(updated);
    Broadcast(UI_MSG_PROGRESS_BAR_CHANGED, bar->id);
    return true;
}

// Keeps the fill within 0 to 1: 0.95 at a rate of 0.1 reaches 1.05 after one second and is stored
// as 1. No broadcast is made, so the interface must read the fraction when it draws.
void MissionCliAdvanceProgress(float seconds) {
    for (MissionProgressDetail::Bar* bar : MissionProgressDetail::Get().order) {
        float fraction = bar->fraction + seconds * bar->rate;
        if (fraction < 0.0f)
            fraction = 0.0f;
        if (fraction > 1.0f)
            fraction = 1.0f;
        bar->fraction = fraction;
    }
}

// The output is zeroed first, so it is defined even when false is returned. The text pointers are
// borrowed from the bar and end with its removal or a change of its texts; an empty text is given
// as null.
bool MissionCliGetProgress(uint32_t id, MissionProgressInfo* out) {
    using namespace MissionProgressDetail;
    ASSERT(out);
    std::memset(out, 0, sizeof(*out));
    const Bar* bar = id < MISSION_PROGRESS_BARS ? Get().bars[id] : nullptr;
    if (!bar)
        return false;
    *out = {
        bar->id, TextOrNull(bar->text1), TextOrNull(bar->text2), bar->value, bar->rate, bar->fraction, bar->x,
        bar->y};
    return true;
}
