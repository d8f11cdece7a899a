/*
 * Connects the client to the store platform: start-up and shutdown of its library, a login ticket
 * handed on as hex text, and its on-screen keyboard. GcPlatformInit binds and starts the library,
 * then creates one manager that is both the keyboard registered with the input layer and the
 * listener for the platform's callbacks. GcPlatformRequestTicket starts a request, and
 * OnTicketResponse later turns the bytes into text and calls the procedure given to
 * GcPlatformInit. The ticket functions assert that the manager exists, so they need a successful
 * GcPlatformInit first.
 */
#include "Game/Net/Cli/GcPlatform.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Platform/StorePlatform/StorePlatform.h"

#include <atomic>

namespace {

constexpr uint32_t TICKET_MAX_BYTES = 1024;
constexpr int32_t OSK_PRIORITY = 1000;

class CPlatformManager;

IStorePlatform* s_platform;
// Set and cleared together with s_platform by GcPlatformInit and GcPlatformShutdown; the manager's
// methods use s_platform without owning it.
CPlatformManager* s_steamManager;
char s_userName[65];
// Kept outside the manager, so ids go on counting when a shutdown and a new start replace the
// manager.
uint32_t s_textInputCounter;

class CPlatformManager : public IOsInputOsk, public IStorePlatformListener {
public:
    GcPlatformTicketProc m_ticketProc = nullptr;
    void* m_ticketParam = nullptr;
    // Id of the open keyboard, 0 when none is open.
    uint32_t m_textInputId = 0;
    uint32_t m_platformFlag = 0;
    // Stays set after the response, so that CancelPending can still cancel a ticket already
    // delivered; 0 means there is nothing to cancel.
    uint32_t m_ticketHandle = 0;
    // Owned here; null until a request succeeds, and again after a cancel or a failed response.
    char* m_ticketText = nullptr;
    uint8_t m_ticketBytes[TICKET_MAX_BYTES];
    uint32_t m_ticketCount = 0;
    // Set only while Poll runs.
    OsInputRecordProc m_inputProc = nullptr;
    void* m_inputParam = nullptr;

    void FreeTicketText() {
        FREE(m_ticketText);
        m_ticketText = nullptr;
    }

    // Clearing the handle also makes OnTicketResponse drop a late answer to the cancelled request.
    // The ticket procedure is not called.
    void CancelPending() {
        if (m_ticketHandle) {
            s_platform->CancelTicket(m_ticketHandle);
            m_ticketHandle = 0;
        }
        FreeTicketText();
    }

    // IOsInputOsk
    void Poll(OsInputRecordProc proc, void* param) override {
        m_inputProc = proc;
        m_inputParam = param;
        // Callbacks raised in here can reach the input procedure through OnTextInputDismissed,
        // which is why it is stored just for this call.
        s_platform->RunCallbacks();
        m_inputProc = nullptr;
        m_inputParam = nullptr;
    }

    bool IsAvailable() override { return s_platform && (m_platformFlag & 0xFF) != 0; }

    uint32_t TextInput(uint32_t kind, const char16_t* text, uint32_t selStart, uint32_t selEnd,
                       const OsInputRect& field, uint32_t completion) override {
        (void)text;
        (void)selStart;
        (void)selEnd;
        (void)completion;
        // One keyboard at a time: a second call gets the open one's id, and its new field is not
        // used.
        if (m_textInputId)
            return m_textInputId;
        uint32_t mode = kind == 1 ? 2 : kind == 3 ? 3 : kind == 4 ? 1 : 0;
        if (!s_platform->ShowTextInput(mode, static_cast<int32_t>(field.left),
                                       static_cast<int32_t>(field.top),
                                       static_cast<int32_t>(field.right - field.left),
                                       static_cast<int32_t>(field.bottom - field.top)))
            return 0;
        // 0 means failure to the caller and "none open" in m_textInputId, so the counter skips it
        // on wrap.
        if (++s_textInputCounter == 0)
            ++s_textInputCounter;
        m_textInputId = s_textInputCounter;
        return m_textInputId;
    }

    void Hide() override {
        if (m_textInputId) {
            s_platform->DismissTextInput();
            m_textInputId = 0;
        }
    }

    // IStorePlatformListener
    void OnTicketResponse(uint32_t handle, int32_t result) override {
        if (handle != m_ticketHandle)
            return;
        FreeTicketText();
        if (result == 1) {
            static const char s_digits[] = "0123456789abcdef";
            // Two digits a byte and the terminator: 3 bytes take 7 characters, and byte 0x3F
            // becomes "3f".
            m_ticketText = static_cast<char*>(ALLOC(m_ticketCount * 2 + 1));
            for (uint32_t i = 0; i < m_ticketCount; ++i) {
                m_ticketText[i * 2] = s_digits[m_ticketBytes[i] >> 4];
                m_ticketText[i * 2 + 1] = s_digits[m_ticketBytes[i] & 15];
            }
            m_ticketText[m_ticketCount * 2] = 0;
        }
        // Called on failure too, with null text. The text stays the manager's, valid until the
        // next response, request or cancel.
        if (m_ticketProc)
            m_ticketProc({0, m_ticketText}, m_ticketParam);
    }

    void OnTextInputDismissed() override {
        if (m_inputProc) {
            // The event carries the id, so it is built before the id is cleared below.
            OsInputEvent event{OS_INPUT_OSK_DISMISSED, 0, 0, m_textInputId, 0, nullptr};
            m_inputProc(event, m_inputParam);
        }
        m_textInputId = 0;
    }
};

char AccountTypeLetter(uint32_t type) {
    switch (type) {
        case 1:
            return 'U';
        case 3:
            return 'G';
        case 4:
            return 'A';
        case 7:
            return 'g';
        case 10:
            return 'a';
        default:
            return '?';
    }
}

}  // namespace

// The type is the low four bits of the id's top 12, the first number its top byte, the second its
// low 32 bits. For 0x0110000100000001 the high half is 0x01100001, giving type 1 and "[U:1:1]".
void GcPlatformFormatAccountId(char* dst, uint32_t dstChars, uint64_t accountId) {
    uint32_t high = static_cast<uint32_t>(accountId >> 32);
    char letter[2] = {AccountTypeLetter((high >> 20) & 15), 0};
    StrPrintfA(dst, dstChars, "[%s:%u:%u]", letter, high >> 24, static_cast<uint32_t>(accountId));
}

bool GcPlatformInit(bool* failure, GcPlatformTicketProc ticketProc, void* param) {
    ASSERT(!s_platform);
    *failure = false;
    uint32_t error = 0;
    IStorePlatform* platform = StorePlatformBind(&error);
    if (!platform) {
        // Absent (error 2, no such file) is how this platform ships: said once, as a note. Any
        // other failure to load it is a fault.
        static std::atomic<bool> s_absentNoted{false};
        if (error != 2)
            LogMsg(LOG_ERROR, "Failed to load steam .dll '%S' err=%u", STORE_PLATFORM_LIBRARY, error);
        else if (!s_absentNoted.exchange(true))
            LogMsg(LOG_DEBUG, "Failed to load steam .dll '%S' err=%u", STORE_PLATFORM_LIBRARY, error);
        return false;
    }
    if (platform->Init() != 0) {
        LogMsg(LOG_DEBUG, "Failed to initialize Steam - VH probably not launched from Steam");
        platform->Shutdown();
        StorePlatformRelease(platform);
        return false;
    }
    // Published only once Init has succeeded, so GcPlatformIsActive stays false after either
    // failure above.
    s_platform = platform;

    uint64_t accountId = platform->GetAccountId();
    StrPrintfA(s_userName, arrsize(s_userName), "%llu", static_cast<unsigned long long>(accountId));
    char idText[64];
    GcPlatformFormatAccountId(idText, arrsize(idText), accountId);
    LogMsg(LOG_DEBUG, "Steam Account Id %s (%I64u)", idText, accountId);
    LogMsg(LOG_DEBUG, "User %s; Steam App Id %u", platform->GetDisplayName(), platform->GetAppId());

    s_steamManager = NEW(CPlatformManager);
    platform->RegisterCallback(s_steamManager, STORE_CB_TICKET_RESPONSE);
    platform->RegisterCallback(s_steamManager, STORE_CB_TEXT_INPUT_DISMISSED);
    s_steamManager->m_ticketProc = ticketProc;
    s_steamManager->m_ticketParam = param;
    s_steamManager->m_platformFlag = platform->GetPlatformFlag() & 0xFF;
    // Registered last, when the flag that IsAvailable reads is already set.
    OsInputOskRegister(s_steamManager, OSK_PRIORITY);
    return true;
}

void GcPlatformShutdown() {
    if (!s_platform)
        return;
    if (s_steamManager) {
        // Input polling is detached first; the cancel and the unregistering still need s_platform,
        // and both must precede deleting the manager the platform points to.
        OsInputOskUnregister(s_steamManager);
        s_steamManager->CancelPending();
        s_platform->UnregisterCallback(s_steamManager, STORE_CB_TICKET_RESPONSE);
        s_platform->UnregisterCallback(s_steamManager, STORE_CB_TEXT_INPUT_DISMISSED);
        DEL(s_steamManager);
        s_steamManager = nullptr;
    }
    s_platform->Shutdown();
    StorePlatformRelease(s_platform);
    s_platform = nullptr;
    s_userName[0] = 0;
}

bool GcPlatformIsActive() {
    return s_platform != nullptr;
}

void GcPlatformRequestTicket() {
    ASSERT(s_steamManager);
    CPlatformManager* manager = s_steamManager;
    manager->CancelPending();
    manager->m_ticketCount = 0;
    manager->m_ticketHandle =
        s_platform->RequestTicket("auth", manager->m_ticketBytes, TICKET_MAX_BYTES, &manager->m_ticketCount);
    // Keeps the hex loop in OnTicketResponse within m_ticketBytes.
    if (manager->m_ticketCount > TICKET_MAX_BYTES)
        manager->m_ticketCount = 0;
    // With no handle the failure is reported at once, before this function returns.
    if (!manager->m_ticketHandle && manager->m_ticketProc)
        manager->m_ticketProc({0, nullptr}, manager->m_ticketParam);
}

void GcPlatformCancelTicket() {
    ASSERT(s_steamManager);
    s_steamManager->CancelPending();
}

// Null until a ticket has arrived; the caller must not free it or keep it across a new request or
// cancel.
const char* GcPlatformGetTicket() {
    ASSERT(s_steamManager);
    return s_steamManager->m_ticketText;
}

const char16_t* GcPlatformGetProviderName() {
    return u"Steam";
}

const char* GcPlatformGetUserName() {
    return s_userName;
}

bool GcPlatformIsSteamDeck() {
    return s_steamManager && s_platform->IsSteamDeck();
}

bool GcPlatformHasCredentialStore() {
    return true;
}

bool GcPlatformRequiresLink() {
    return false;
}

const char16_t* GcPlatformGetString(uint32_t string) {
    static const char16_t s_platformName[] = {0xDABF, 0x0105, 0};
    static const TextId s_ids[] = {79626, 79624, 79627, 79628, 79629, 79630, 79631, 79632, 79625};
    switch (string) {
        case 0:
            return s_platformName;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            // Values 1 to 9 index from 0: 1 gives 79626 and 9 gives 79625.
            return TextEncodeId(s_ids[string - 1]);
        default:
            ASSERT_NO_CASE(string);
            return s_platformName;
    }
}
