// The steps of a quest's text, one line per step or objective, and the expanded state of the quest
// log's groups that outlives the log.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Quest/Quest.h"

#include <algorithm>

namespace queststep {

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

// Compares exactly, so {S} is not {s}. The caller keeps i below length: for a larger i the
// unsigned difference would wrap and the loop would read past the text.
bool TagAt(const char16_t* text, uint32_t length, uint32_t i, const char16_t* tag, uint32_t tagLength) {
    // A tag cut off by the end of the text is no match: for "{s" at 0 the 2 characters left are
    // fewer than 3.
    if (length - i < tagLength)
        return false;
    for (uint32_t k = 0; k < tagLength; ++k) {
        if (text[i + k] != tag[k])
            return false;
    }
    return true;
}

// ---- Group states ----

struct GroupState {
    uint32_t hash;
    // A copy owned by the table: FindState allocates it and QuestGroupStatesForget frees it.
    char16_t* title;
    bool expanded;
};
// Titles past the table's end are not remembered: such a group opens expanded every time.
constexpr uint32_t MAX_GROUP_STATES = 256;
GroupState s_questGroupStates[MAX_GROUP_STATES];
uint32_t s_questGroupStateCount;

// Searches the used entries in order. With add, an unknown title gets a new entry that starts
// expanded; without it, or with the table full, the result is null.
GroupState* FindState(const char16_t* title, bool add) {
    const uint32_t hash = StrHash(title, 0xFFFFFFFF);
    for (uint32_t i = 0; i < s_questGroupStateCount; ++i) {
        GroupState& state = s_questGroupStates[i];
        if (state.hash == hash && StrCmp(state.title, title, 0xFFFFFFFF) == 0)
            return &state;
    }
    if (!add || s_questGroupStateCount >= MAX_GROUP_STATES)
        return nullptr;
    const uint32_t chars = StrLen(title) + 1;
    auto* copy = static_cast<char16_t*>(MemAlloc(chars * sizeof(char16_t), 0, __FILE__, __LINE__));
    std::copy(title, title + chars, copy);
    s_questGroupStates[s_questGroupStateCount] = {hash, copy, true};
    return &s_questGroupStates[s_questGroupStateCount++];
}

// ---- Step line ----

class CTask : public CCtlInstance {
public:
    // Child 1 is the text and child 0 the bullet, which the no-bullet style leaves out. The other
    // methods ask for child 0 and go without it when it is missing, so they need not look at the
    // style again.
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const QuestTaskParam*>(createParam);
        if (!param)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (!param->codedText || !param->codedText[0])
            AssertFailed("codedText && codedText[0]", __FILE__, __LINE__);
        const HFrame text = FrameCreate(m_frameId, 0x300, 1, CtlTextMlProc, nullptr, nullptr);
        CtlTextMlSetCodedText(text, param->codedText);
        if (!FrameTestStyles(m_frameId, QUEST_TASK_STYLE_NO_BULLET))
            FrameCreate(m_frameId, 0, 0, UiCtlBulletProc, nullptr, nullptr);
        FrameSetGamepadFlags(m_frameId, 0, 48);
        // Comes last because it looks up both children.
        SetCompleted(param->completed != 0);
    }
    void SetCompleted(bool completed) {
        const HFrame text = FrameGetChild(m_frameId, 1);
        CtlMsgSend94(text, completed ? 0xffa0a0a0 : 0xfff0f0f0);
        CtlMsgSend96(text, completed ? 128 : 0);
        if (const HFrame bullet = FrameGetChild(m_frameId, 0))
            FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET, reinterpret_cast<void*>(uintptr_t(completed)),
                         nullptr);
    }
    void OnGetClientRect(void* out) override {
        if (out)
            *static_cast<FrameInsets*>(out) = {0, 1.0f, 0, 1.0f};
    }
    // The bullet against the upper left, the text beside it, centred on the rest of the height.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // Both placements are given these margins by address, and the bullet goes first, so the
        // text is placed in what that call leaves of them.
        Rect margins{0, 0, size->width, size->height};
        if (const HFrame bullet = FrameGetChild(m_frameId, 0)) {
            FrameMarginsParams params{};
            FramePlaceInMargins(bullet, 0x94, &margins, &params);
        }
        FrameMarginsParams params{};
        FramePlaceInMargins(FrameGetChild(m_frameId, 1), 0x06, &margins, &params);
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        Vec2 bullet{0, 0};
        if (const HFrame frame = FrameGetChild(m_frameId, 0))
            bullet = FrameMeasure(frame, {0, 0});
        const Vec2 text = FrameMeasure(FrameGetChild(m_frameId, 1), {std::max(0.0f, m->width - bullet.x), 0});
        *m->result = {m->width, std::max(text.y, bullet.y)};
    }
};

}  // namespace queststep

// Fills steps with offsets into text, not copies, so a reader of a step needs the same text.
// "{sc}Done{s}Open" gives {4, 4, true} and {11, 4, false}.
void QuestStepSplit(const char16_t* text, uint32_t length, TArray<QuestStep>* steps) {
    using namespace queststep;
    steps->Clear();
    if (!text)
        return;
    uint32_t i = 0;
    while (i < length && steps->Count() < QUEST_MAX_STEPS) {
        bool completed;
        uint32_t p;
        if (TagAt(text, length, i, u"{s}", 3)) {
            completed = false;
            p = i + 3;
        } else if (TagAt(text, length, i, u"{sc}", 4)) {
            completed = true;
            p = i + 4;
        } else {
            // Characters outside a step are passed over one at a time, which drops an introduction
            // and whatever follows an unknown tag: "{s}x{b}y" gives x alone.
            ++i;
            continue;
        }
        uint32_t q = p;
        while (q < length && text[q] != u'{')
            ++q;
        // The search goes on at the brace itself, since it may open the next step's tag.
        i = q;
        // The step's own characters, without the spaces and line ends around them.
        while (p < q && IsSpace(text[p]))
            ++p;
        uint32_t end = q;
        while (end > p && IsSpace(text[end - 1]))
            --end;
        if (end > p)
            steps->Add(QuestStep{p, end - p, completed});
    }
}

// Characters below STRING_CHAR_FIRST become spaces, and a zero is added, before the step goes into
// the coded text as a literal that is passed by pointer alone.
void QuestStepEncode(const char16_t* text, const QuestStep& step, TArray<char16_t>* coded) {
    TArray<char16_t> plain;
    for (uint32_t k = 0; k < step.length; ++k) {
        const char16_t c = text[step.start + k];
        plain.Add(c < STRING_CHAR_FIRST ? u' ' : c);
    }
    plain.Add(0);
    coded->Clear();
    TextEncodeToBuffer(coded, 8, TEXT_PARAM_LITERAL1, plain.Ptr(), TEXT_PARAM_END);
}

// Asking about an unknown title also gives it an entry. A null title shares the entry of the empty
// one, and a title the full table cannot take counts as expanded.
bool QuestGroupIsExpanded(const char16_t* codedTitle) {
    const queststep::GroupState* state = queststep::FindState(codedTitle ? codedTitle : u"", true);
    return !state || state->expanded;
}

void QuestGroupSetExpanded(const char16_t* codedTitle, bool expanded) {
    if (queststep::GroupState* state = queststep::FindState(codedTitle ? codedTitle : u"", true))
        state->expanded = expanded;
}

// Setting the count to 0 is enough to retire the entries: searches stop at it, and new titles
// overwrite the old slots with their freed pointers.
void QuestGroupStatesForget() {
    using namespace queststep;
    for (uint32_t i = 0; i < s_questGroupStateCount; ++i)
        MemFree(s_questGroupStates[i].title);
    s_questGroupStateCount = 0;
}

uint32_t QuestTaskProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace queststep;
    switch (hdr.msgId) {
        case QUEST_TASK_MSG_COMPLETED:
            UiCtlInstanceGet<CTask>(hdr)->SetCompleted(data != nullptr);
            return 0;
        case QUEST_TASK_MSG_TEXT: {
            const auto* coded = static_cast<const char16_t*>(data);
            if (!coded || !coded[0])
                AssertFailed("codedText && codedText[0]", __FILE__, __LINE__);
            CtlTextMlSetCodedText(FrameGetChild(hdr.frameId, 1), coded);
            FrameRelayout(hdr.frameId);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance<CTask>(hdr, data, out);
}
