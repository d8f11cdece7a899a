// The control-instance base: which operation each frame message reaches, the order of a create,
// and the life of the instance in the class's parameter slot.
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Tests/UiFixture.h"

#include <string>
#include <vector>

namespace {

// Checks which virtual operation of a control class each frame message lands in, using both real
// frames and message headers built by hand. The overrides of CCallLog append their names to one
// shared list, s_calls, and CallLogProc is the frame procedure that ties that class to
// UiCtlInstance. Most checks compare the whole list, so it has to be cleared between steps or
// earlier calls would count as failures. A spy class beneath the instance shows whether a message
// also travelled on downwards.
std::vector<std::string> s_calls;

// The calls without the frame system's own notices to the frame (created, destroyed).
std::vector<std::string> WithoutNotices() {
    std::vector<std::string> calls;
    for (const std::string& call : s_calls) {
        // Copies rather than erases, so s_calls keeps its full record and the order survives:
        // OnCreate, OnNotifySelf, OnPostCreate comes back as OnCreate, OnPostCreate.
        if (call != "OnNotifySelf")
            calls.push_back(call);
    }
    return calls;
}

// The overrides record the call and do not call the base, so the log shows dispatch alone. The
// three reserved slots share the name "reserved", which no expected list contains, so a call to
// one of them fails the comparison.
class CCallLog : public CCtlInstance {
public:
    void Log(const char* op) { s_calls.push_back(op); }
    void OnRender(void*) override { Log("OnRender"); }
    void OnUpdate(void*) override { Log("OnUpdate"); }
    void OnAdd(void*) override { Log("OnAdd"); }
    void OnChar(void*) override { Log("OnChar"); }
    void OnCloseQuery(void*) override { Log("OnCloseQuery"); }
    void OnContent(void*) override { Log("OnContent"); }
    void OnPostCreate(void* param, uint32_t flags) override {
        Log("OnPostCreate");
        m_postParam = param;
        m_postFlags = flags;
    }
    void OnCreate(void* param) override {
        Log("OnCreate");
        m_createParam = param;
    }
    void OnReserved0() override { Log("reserved"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void OnEnable(void*) override { Log("OnEnable"); }
    void OnGamepadInput(void*, void*) override { Log("OnGamepadInput"); }
    void OnGamepadNavigate(void*, void*) override { Log("OnGamepadNavigate"); }
    void OnGetClientRect(void*) override { Log("OnGetClientRect"); }
    void OnReserved1(void*) override { Log("reserved"); }
    void OnReserved2(void*) override { Log("reserved"); }
    void OnKey(void*) override { Log("OnKey"); }
    void OnKeysRemapped() override { Log("OnKeysRemapped"); }
    void OnUiScale(void*) override { Log("OnUiScale"); }
    void OnMouseButton(void*) override { Log("OnMouseButton"); }
    void OnMouseOver(void*) override { Log("OnMouseOver"); }
    void OnMouseMove(void*) override { Log("OnMouseMove"); }
    void OnMouseClick(void*) override { Log("OnMouseClick"); }
    void OnMouseWheelQuery(void*) override { Log("OnMouseWheelQuery"); }
    void OnMouseWheel(void*) override { Log("OnMouseWheel"); }
    void OnEvent(void*) override { Log("OnEvent"); }
    void OnNotify(void*) override { Log("OnNotify"); }
    void OnNotifySelf(void*, void*) override { Log("OnNotifySelf"); }
    void OnMove(void*) override { Log("OnMove"); }
    void OnPrepare(void*) override { Log("OnPrepare"); }
    void OnRender3d(void*) override { Log("OnRender3d"); }
    void OnShow(void*) override { Log("OnShow"); }
    void OnSize(void*) override { Log("OnSize"); }
    void OnMeasure(void*) override { Log("OnMeasure"); }
    void OnTextDecoded(void*) override { Log("OnTextDecoded"); }
    void OnTimer(void*) override { Log("OnTimer"); }

    // Kept as raw pointers to compare by address. They live in the instance, so a test has to read
    // them before it destroys the frame.
    void* m_createParam = nullptr;
    void* m_postParam = nullptr;
    uint32_t m_postFlags = 0;
};

// The address of this function is also the key by which FrameGetClassInstance finds the instance
// on a frame.
uint32_t CallLogProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CCallLog>(hdr, data, out);
}

class UiCtlInstanceTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The list is a global that outlives a test, so calls left by the previous one are dropped
        // here.
        s_calls.clear();
    }
    // A frame whose lower class is spy 1 and whose top class keeps a CCallLog.
    HFrame Framed(uint32_t classFlags = 0) {
        // The order sets the layering: the spy is there first and the subclass goes on top, so
        // CCallLog sees a message before the spy does. Attaching it already logs the create
        // operations.
        const HFrame frame = Make(m_parent, 1);
        FrameSubclass(frame, CallLogProc, classFlags);
        return frame;
    }
    uint32_t SpyHeard(HFrame frame, uint32_t msg) {
        uint32_t n = 0;
        // Taking the log also empties it, so each count covers only the time since the last take.
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Testing::SpyEntry& e : spy.TakeLog())
            n += e.frame == frame && e.msg == msg;
        return n;
    }
};

// Every message id the frame system uses reaches exactly its operation (none for ids without
// one), and the three reserved slots are never called.
TEST_F(UiCtlInstanceTest, EachMessageReachesItsOperationAndTheReservedSlotsNone) {
    // An id missing from this table is expected to log nothing, so a new operation needs its entry
    // here.
    const std::map<uint32_t, std::string> operations = {
        {FRAME_MSG_RENDER, "OnRender"},
        {FRAME_MSG_UPDATE, "OnUpdate"},
        {FRAME_MSG_ADD, "OnAdd"},
        {FRAME_MSG_CHAR, "OnChar"},
        {FRAME_MSG_CLOSE, "OnCloseQuery"},
        {FRAME_MSG_BUILD_CONTENT, "OnContent"},
        {FRAME_MSG_ENABLE, "OnEnable"},
        {FRAME_MSG_GAMEPAD_ACTION, "OnGamepadInput"},
        {FRAME_MSG_GAMEPAD_QUERY, "OnGamepadNavigate"},
        {FRAME_MSG_GET_CLIENT_RECT, "OnGetClientRect"},
        {FRAME_MSG_KEY_DOWN, "OnKey"},
        {FRAME_MSG_KEYS_REMAPPED, "OnKeysRemapped"},
        {FRAME_MSG_LANGUAGE, "OnUiScale"},
        {FRAME_MSG_MOUSE_DOWN, "OnMouseButton"},
        {FRAME_MSG_MOUSE_FOCUS, "OnMouseOver"},
        {FRAME_MSG_MOUSE_MOVE, "OnMouseMove"},
        {FRAME_MSG_MOUSE_UP, "OnMouseClick"},
        {FRAME_MSG_MOUSE_WHEEL, "OnMouseWheelQuery"},
        {FRAME_MSG_MOUSE_HWHEEL, "OnMouseWheel"},
        {FRAME_MSG_EVENT36, "OnEvent"},
        {FRAME_MSG_NOTIFY, "OnNotify"},
        {FRAME_MSG_NOTIFY_SELF, "OnNotifySelf"},
        {FRAME_MSG_MOVE, "OnMove"},
        {FRAME_MSG_PREPARE, "OnPrepare"},
        {FRAME_MSG_RENDER_3D, "OnRender3d"},
        {FRAME_MSG_SHOW, "OnShow"},
        {FRAME_MSG_SIZE, "OnSize"},
        {FRAME_MSG_MEASURE, "OnMeasure"},
        {FRAME_MSG_TEXT_DECODED, "OnTextDecoded"},
        {FRAME_MSG_TIMER, "OnTimer"},
    };
    const HFrame frame = Framed();
    // Drops the create operations logged while attaching the class, which would otherwise spoil
    // the first comparison.
    s_calls.clear();
    // A harmless record for every message: zeros read as no key, no point, no change.
    uint8_t data[64] = {};
    uint8_t out[64] = {};
    for (uint32_t msg = 1; msg < FRAME_MSG_EX; ++msg) {
        // A create on a filled slot asserts, and a destroy would empty the slot, leaving every
        // later message in the loop without an instance.
        if (msg == FRAME_MSG_CLASS_CREATE || msg == FRAME_MSG_CLASS_REGISTER ||
            msg == FRAME_MSG_CLASS_UNREGISTER || msg == FRAME_MSG_CREATE || msg == FRAME_MSG_DESTROY)
            continue;
        Send(frame, msg, data, out);
        const auto found = operations.find(msg);
        const std::vector<std::string> expected =
            found == operations.end() ? std::vector<std::string>{} : std::vector<std::string>{found->second};
        // Comparing the whole list also catches a message that reaches its operation twice or
        // reaches a second one.
        EXPECT_EQ(expected, s_calls) << "message " << msg;
        s_calls.clear();
    }
    FrameDestroy(frame);
    EXPECT_EQ(std::vector<std::string>{"OnDestroy"}, WithoutNotices());
}

// A create runs OnCreate, then OnPostCreate with the create parameter and the class's flags; every
// later message reaches the operation before the lower class.
TEST_F(UiCtlInstanceTest, CreateRunsOnCreateThenOnPostCreateAndOperationsPrecedeTheLowerClasses) {
    int param = 0;
    const HFrame frame = FrameCreate(m_parent, 0, 0, CallLogProc, &param, nullptr);
    EXPECT_EQ((std::vector<std::string>{"OnCreate", "OnPostCreate"}), WithoutNotices());
    // The cast from the untyped slot holds because CallLogProc creates only CCallLog instances.
    auto* instance = static_cast<CCallLog*>(FrameGetClassInstance(frame, CallLogProc));
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(&param, instance->m_createParam);
    EXPECT_EQ(&param, instance->m_postParam);
    EXPECT_EQ(frame, instance->m_frameId);
    FrameDestroy(frame);

    s_calls.clear();
    const HFrame sub = Framed(0x1234);
    instance = static_cast<CCallLog*>(FrameGetClassInstance(sub, CallLogProc));
    // The value only has to come back unchanged: flags given to FrameSubclass arrive as the second
    // argument of OnPostCreate.
    EXPECT_EQ(0x1234u, instance->m_postFlags);
    spy.TakeLog();
    // The handler for the lower class writes to the same list as the operations, so one comparison
    // proves their relative order.
    spy.On(sub, FRAME_MSG_SIZE, [](const FrameMsgHdr&, void*, void*, uint32_t*) {
        s_calls.push_back("lower");
        return false;
    });
    s_calls.clear();
    FrameSizeMsg size = {};
    Send(sub, FRAME_MSG_SIZE, &size);
    EXPECT_EQ((std::vector<std::string>{"OnSize", "lower"}), s_calls);
    FrameDestroy(sub);
}

// With an empty slot (before the create or after the destroy) a message reaches neither an
// operation nor the lower classes; the destroy runs OnDestroy and empties the slot.
TEST_F(UiCtlInstanceTest, AnEmptySlotPassesNothingOnAndTheDestroyEmptiesIt) {
    const HFrame frame = Make(m_parent, 1);
    // The returned index gives the hand-built headers a real class position on the frame from
    // which to pass messages on.
    const uint32_t index = FrameSubclass(frame, Testing::CFrameSpy::Proc(2), 0);
    void* slot = nullptr;
    // The header holds the address of the slot, not its content, so this one constant header
    // serves the whole test and sees the slot empty, filled and empty again.
    const FrameMsgHdr size = {frame, FRAME_MSG_SIZE, &slot, 0, 0, index};
    FrameSizeMsg sizeData = {};
    spy.TakeLog();
    CallLogProc(size, &sizeData, nullptr);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(0u, SpyHeard(frame, FRAME_MSG_SIZE));

    void* createParam = nullptr;
    const FrameMsgHdr create = {frame, FRAME_MSG_CREATE, &slot, 0, 0, index};
    CallLogProc(create, &createParam, nullptr);
    // Stops the test here on failure, since the following steps need a live instance.
    ASSERT_NE(nullptr, slot);
    CallLogProc(size, &sizeData, nullptr);
    EXPECT_EQ(1u, SpyHeard(frame, FRAME_MSG_SIZE));

    s_calls.clear();
    const FrameMsgHdr destroy = {frame, FRAME_MSG_DESTROY, &slot, 0, 0, index};
    CallLogProc(destroy, nullptr, nullptr);
    // No filtering is needed, because the procedure is called directly and the frame system sends
    // no notice of its own.
    EXPECT_EQ(std::vector<std::string>{"OnDestroy"}, s_calls);
    EXPECT_EQ(nullptr, slot);
    s_calls.clear();
    CallLogProc(size, &sizeData, nullptr);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(0u, SpyHeard(frame, FRAME_MSG_SIZE));

    // Two different failures: this header has no slot address at all, while the earlier one points
    // to a slot that holds nothing. Each trips its own assertion.
    const FrameMsgHdr noSlot = {frame, FRAME_MSG_SIZE, nullptr, 0, 0, index};
    EXPECT_ASSERT(UiCtlInstanceGet(noSlot), "hdr.param");
    EXPECT_ASSERT(UiCtlInstanceGet(size), "ptr");
    // An emptied slot can be filled again, but a second create on the filled one asserts.
    CallLogProc(create, &createParam, nullptr);
    EXPECT_ASSERT(CallLogProc(create, &createParam, nullptr), "!*hdr.param");
    // The slot is a local variable unknown to the frame, so the instance has to be destroyed by
    // hand before the frame goes.
    CallLogProc(destroy, nullptr, nullptr);
    FrameDestroy(frame);
}

}  // namespace
