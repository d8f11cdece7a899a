/*
 * Answers the store platform's calls from public fields that a test sets, and logs the calls that
 * act on the platform as text. Install routes StorePlatformBind to the object through a pointer
 * shared by this file, and the destructor undoes that. Callbacks queued by the test wait until
 * RunCallbacks, where the registration is checked at the moment of delivery.
 */
#include "Platform/StorePlatform/FakeStorePlatform.h"

namespace {

// One fake at a time: the latest Install wins. The pointer does not own the object.
FakeStorePlatform* s_installed;

IStorePlatform* BindFake(uint32_t* error) {
    *error = 0;
    return s_installed;
}

// Nothing to free, since the test owns the fake.
void ReleaseFake(IStorePlatform*) {}

}  // namespace

// The registration bit is tested when the callback runs, so a listener that unregisters after
// queueing hears nothing.
void FakeStorePlatform::QueueTicketResponse(uint32_t handle, int32_t result) {
    m_pending.push_back([this, handle, result] {
        if (listener && (registered & 1))
            listener->OnTicketResponse(handle, result);
    });
}

void FakeStorePlatform::QueueTextInputDismissed() {
    m_pending.push_back([this] {
        if (listener && (registered & 2))
            listener->OnTextInputDismissed();
    });
}

int32_t FakeStorePlatform::Init() {
    calls.push_back("Init");
    return initResult;
}

void FakeStorePlatform::Shutdown() {
    calls.push_back("Shutdown");
}

void FakeStorePlatform::RunCallbacks() {
    std::vector<std::function<void()>> pending;
    // The list is taken out first, so a callback queued by a listener during delivery waits for
    // the next RunCallbacks and does not disturb this loop.
    pending.swap(m_pending);
    for (auto& call : pending)
        call();
}

void FakeStorePlatform::RegisterCallback(IStorePlatformListener* target, uint32_t callback) {
    // One listener serves both callbacks; a later registration replaces it for both.
    listener = target;
    // Bit 1 is the ticket response and bit 2 the text input; other numbers add nothing.
    registered |= callback == STORE_CB_TICKET_RESPONSE        ? 1
                  : callback == STORE_CB_TEXT_INPUT_DISMISSED ? 2
                                                              : 0;
}

void FakeStorePlatform::UnregisterCallback(IStorePlatformListener*, uint32_t callback) {
    registered &= ~(callback == STORE_CB_TICKET_RESPONSE        ? 1u
                    : callback == STORE_CB_TEXT_INPUT_DISMISSED ? 2u
                                                                : 0u);
}

uint64_t FakeStorePlatform::GetAccountId() {
    return accountId;
}

uint32_t FakeStorePlatform::RequestTicket(const char* identity, uint8_t* buffer, uint32_t bufferBytes,
                                          uint32_t* written) {
    calls.push_back(std::string("RequestTicket ") + identity);
    uint32_t count = 0;
    // Cuts the ticket to the buffer: 10 bytes into room for 4 writes 4 and reports 4. The bytes
    // are written even when the returned handle is 0.
    for (; count < ticket.size() && count < bufferBytes; ++count)
        buffer[count] = ticket[count];
    *written = count;
    return nextTicketHandle;
}

void FakeStorePlatform::CancelTicket(uint32_t handle) {
    calls.push_back("CancelTicket " + std::to_string(handle));
}

const char* FakeStorePlatform::GetDisplayName() {
    return displayName.c_str();
}

uint32_t FakeStorePlatform::GetAppId() {
    return appId;
}

uint32_t FakeStorePlatform::GetPlatformFlag() {
    return platformFlag;
}

bool FakeStorePlatform::IsSteamDeck() {
    return steamDeck;
}

bool FakeStorePlatform::ShowTextInput(uint32_t mode, int32_t x, int32_t y, int32_t width, int32_t height) {
    calls.push_back("ShowTextInput " + std::to_string(mode) + " " + std::to_string(x) + " " +
                    std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height));
    return showTextInputResult;
}

bool FakeStorePlatform::DismissTextInput() {
    calls.push_back("DismissTextInput");
    return true;
}

void FakeStorePlatform::Install() {
    s_installed = this;
    m_installed = true;
    StorePlatformSetBinder(BindFake, ReleaseFake);
}

FakeStorePlatform::~FakeStorePlatform() {
    // A fake that was not installed leaves the binder alone, so its end does not unbind another
    // one.
    if (m_installed) {
        s_installed = nullptr;
        StorePlatformSetBinder(nullptr, nullptr);
    }
}
