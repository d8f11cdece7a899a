/*
 * Tests reference-counted handles, where several records can refer to one object and closing the
 * last of them destroys it. CProbe counts its own destruction through a pointer into the test, and
 * the OnClose and OnDuplicate callbacks log into two shared vectors. Records come from chunks
 * shared by the whole program, so the tests measure counts against a starting value. Misuse is
 * checked through the text of the assertion it raises, and THandleKind is tested as a typed layer
 * over the same records.
 */
#include "Base/Rtl/Handle.h"
#include "Testing/Testing.h"

#include <cstdio>
#include <vector>

namespace {

class CProbe : public CHandleObject {
public:
    // The counter must outlive the object, because the destructor writes through this pointer.
    explicit CProbe(int* deaths) : m_deaths(deaths) {}
    ~CProbe() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// A probe in storage its test owns on its stack. The stack lies above 4 GiB on every build (the
// heap of a position-dependent program may not), so this object's address needs all 64 bits to
// print. Closing its last handle runs its destructor and leaves the storage to the test.
class CStackProbe : public CProbe {
public:
    using CProbe::CProbe;
    static void* operator new(size_t, void* place) { return place; }
    // The destructor is virtual, so a delete through a base pointer picks this empty version; the
    // global one would try to free stack memory.
    static void operator delete(void*) {}
};

HANDLE_DECLARE(HProbe);
constexpr uint32_t KEY_PROBE = HandleKey("prob");
// Holds the type name and the key together, so calls through it pass neither, and a handle made
// with another nonzero key asserts.
constexpr THandleKind<HProbe, CProbe> s_probes{"HProbe", KEY_PROBE};

std::vector<std::pair<HandleRec*, CHandleObject*>> s_closed;
std::vector<std::pair<HandleRec*, HandleRec*>> s_duplicated;

// Stores the object pointer as it is during the callback, since the record can change afterwards.
void OnClose(HandleRec* rec) {
    s_closed.push_back({rec, rec->object});
}
void OnDuplicate(HandleRec* oldRec, HandleRec* newRec) {
    s_duplicated.push_back({oldRec, newRec});
}

// Builds the exact assertion text for a key mismatch. The keys print in lower-case hex without
// padding, the object in upper case padded to 16 digits, which makes at most 86 characters and
// fits the buffer.
std::string MismatchText(uint32_t given, uint32_t recKey, const void* object) {
    char text[128];
    std::snprintf(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%016llX)",
                  given, recKey, (unsigned long long)(uintptr_t)object);
    return text;
}

}  // namespace

TEST(Handle, KeysAreFourCharacterCodes) {
    // The first character lands in the highest byte: 'f' 0x66, 'i' 0x69, 'l' 0x6C, 'e' 0x65.
    static_assert(HandleKey("file") == 0x66696C65);
    EXPECT_EQ(0x70726F62u, KEY_PROBE);
}

TEST(Handle, NullHandleLooksUpAsNull) {
    EXPECT_EQ(nullptr, HandleGetObject(nullptr, 0));
    EXPECT_EQ(nullptr, HandleGetObject(nullptr, KEY_PROBE));
    EXPECT_EQ(nullptr, s_probes.Get(nullptr));
    // The Safe forms ignore a null handle, while HandleClose and HandleDuplicate assert on it.
    HandleCloseSafe(nullptr);
    s_probes.CloseSafe(nullptr);
    EXPECT_ASSERT(HandleClose(nullptr), "handle");
    EXPECT_ASSERT(HandleDuplicate(nullptr), "handle");
    EXPECT_ASSERT(HandleCreate(nullptr, "HProbe", 0, nullptr, nullptr), "object");
}

TEST(Handle, KeyZeroAnswersAnyKeyAndAMismatchAssertsWithTheFullObject) {
    int deaths = 0;
    alignas(CStackProbe) unsigned char storage[sizeof(CStackProbe)];
    auto* probe = new (storage) CStackProbe(&deaths);
    // The key belongs to the record, not to the object: two records with different keys share one
    // probe, which dies once, after both are closed.
    HandleRec* open = HandleCreate(probe, "HProbe", 0, nullptr, nullptr);
    HandleRec* keyed = HandleCreate(probe, "HProbe", HandleKey("file"), nullptr, nullptr);
    EXPECT_EQ(probe, HandleGetObject(open, 0));
    EXPECT_EQ(probe, HandleGetObject(open, HandleKey("abcd")));
    EXPECT_EQ(probe, HandleGetObject(keyed, HandleKey("file")));

    EXPECT_ASSERT(HandleGetObject(keyed, HandleKey("filf")), MismatchText(0x66696c66, 0x66696c65, probe));
    EXPECT_EQ("accessKey (0x66696c66) != rec->accessKey (0x66696c65),  recObject (0x00000000ABCDEF12)",
              MismatchText(0x66696c66, 0x66696c65, reinterpret_cast<void*>(uintptr_t(0xABCDEF12))));
    EXPECT_GT(uintptr_t(probe), 0xFFFFFFFFu) << "so the check above proves the object prints whole";
    // Zero matches anything only as the record's key; passed by the caller it is compared like any
    // other value.
    EXPECT_ASSERT(HandleGetObject(keyed, 0), MismatchText(0, 0x66696c65, probe));

    HandleClose(open);
    HandleClose(keyed);
    EXPECT_EQ(1, deaths);
}

TEST(Handle, ObjectLivesUntilItsLastHandleCloses) {
    s_closed.clear();
    s_duplicated.clear();
    int deaths = 0;
    // Handles opened elsewhere may still be open, so only the difference from this count is
    // meaningful.
    const uint32_t before = HandleGetAllocCount();
    auto* probe = new CProbe(&deaths);
    HandleRec* first = HandleCreate(probe, "HProbe", KEY_PROBE, OnClose, OnDuplicate);
    HandleRec* second = HandleDuplicate(first);
    EXPECT_NE(first, second);
    EXPECT_EQ(2, probe->m_refCount);
    EXPECT_EQ(before + 2, HandleGetAllocCount());
    ASSERT_EQ(1u, s_duplicated.size());
    EXPECT_EQ(first, s_duplicated[0].first);
    EXPECT_EQ(second, s_duplicated[0].second);
    EXPECT_STREQ("HProbe", second->typeName);
    EXPECT_EQ(KEY_PROBE, second->accessKey);

    HandleClose(first);
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(probe, HandleGetObject(second, KEY_PROBE));
    HandleClose(second);
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(before, HandleGetAllocCount());

    // The callbacks were given to the first handle only; two entries show that the duplicate took
    // over OnClose.
    ASSERT_EQ(2u, s_closed.size());
    EXPECT_EQ(first, s_closed[0].first);
    EXPECT_EQ(nullptr, s_closed[0].second) << "the record no longer holds the object";
    // A closed record stays readable, and its key is overwritten with all ones.
    EXPECT_EQ(0xFFFFFFFFu, first->accessKey);
}

TEST(Handle, ClosedHandleAssertsAndIsNotHandedOutAgainAtOnce) {
    int deaths = 0;
    HandleRec* closed = HandleCreate(new CProbe(&deaths), "HProbe", KEY_PROBE, nullptr, nullptr);
    HandleClose(closed);
    EXPECT_ASSERT(HandleGetObject(closed, KEY_PROBE), "rec->object");
    EXPECT_ASSERT(HandleClose(closed), "rec->object");
    EXPECT_ASSERT(HandleDuplicate(closed), "rec->object");

    HandleRec* next = HandleCreate(new CProbe(&deaths), "HProbe", KEY_PROBE, nullptr, nullptr);
    // If the record were reused at once, the stale handle would reach the new object instead of
    // asserting.
    EXPECT_NE(closed, next);
    HandleClose(next);
    EXPECT_EQ(2, deaths);
}

TEST(Handle, ChunksAreAddedWhenFullAndKeptWhenEveryHandleCloses) {
    int deaths = 0;
    auto* probe = new CProbe(&deaths);
    const uint32_t chunks = HandleGetChunkCount();
    // Free records left in the existing chunks. With no chunk yet this is 0, and the first create
    // after the loop adds one.
    const uint32_t room = chunks * HANDLE_CHUNK_RECORDS - HandleGetAllocCount();
    std::vector<HandleRec*> handles;
    for (uint32_t i = 0; i < room; ++i)
        handles.push_back(HandleCreate(probe, "HProbe", 0, nullptr, nullptr));
    EXPECT_EQ(chunks, HandleGetChunkCount()) << "free records are used before a new chunk";
    handles.push_back(HandleCreate(probe, "HProbe", 0, nullptr, nullptr));
    EXPECT_EQ(chunks + 1, HandleGetChunkCount());
    handles.push_back(HandleCreate(probe, "HProbe", 0, nullptr, nullptr));
    EXPECT_EQ(handles[handles.size() - 2] + 1, handles.back()) << "a new chunk hands out in order";

    for (HandleRec* handle : handles)
        HandleClose(handle);
    // One probe served all room + 2 handles, so it dies once, with the last of them.
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(chunks + 1, HandleGetChunkCount());
    // With every handle of this test closed the stale ones still point at live records.
    EXPECT_ASSERT(HandleGetObject(handles.back(), 0), "rec->object");
}

TEST(Handle, CloseOfAnObjectWithoutReferencesAsserts) {
    int deaths = 0;
    auto* probe = new CProbe(&deaths);
    HandleRec* handle = HandleCreate(probe, "HProbe", 0, nullptr, nullptr);
    // Forces a count that normal use does not reach while a handle is open. The failed close
    // leaves the record in place, so restoring the count to 1 lets the same handle close properly.
    probe->m_refCount = 0;
    EXPECT_ASSERT(HandleClose(handle), "prevCount");
    probe->m_refCount = 1;
    HandleClose(handle);
    EXPECT_EQ(1, deaths);
}

TEST(HandleKind, TypedHandlesCheckTheirKeyOnEveryUse) {
    HANDLE_DECLARE(HOther);
    struct COther : CHandleObject {};
    constexpr THandleKind<HOther, COther> others{"HOther", HandleKey("othr")};

    int deaths = 0;
    HProbe probe = s_probes.Create(new CProbe(&deaths));
    EXPECT_NE(nullptr, s_probes.Get(probe));
    HProbe copy = s_probes.Duplicate(probe);
    EXPECT_EQ(s_probes.Get(probe), s_probes.Get(copy));

    // A handle of one kind smuggled in as another.
    HOther wrong = reinterpret_cast<HOther>(probe);
    // The key check comes before anything is released, so the probe's handle is still open and is
    // closed under its own kind next.
    EXPECT_ASSERT(others.Close(wrong), MismatchText(HandleKey("othr"), KEY_PROBE, s_probes.Get(probe)));
    s_probes.Close(probe);
    s_probes.CloseSafe(copy);
    EXPECT_EQ(1, deaths);

    COther* other = new (__FILE__, __LINE__) COther;
    HOther h = others.Create(other);
    EXPECT_EQ(other, others.Get(h));
    others.Close(h);
}
