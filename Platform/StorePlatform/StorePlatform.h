// Stands in for the store platform's client library. This machine has none, so the default
// binding answers "not available" and the game runs without the platform; tests bind a fake.
// The calls mirror the library's interface slots that the client uses.
#pragma once

#include <cstdint>

// Platform callback numbers the client registers for.
constexpr uint32_t STORE_CB_TICKET_RESPONSE = 168;
constexpr uint32_t STORE_CB_TEXT_INPUT_DISMISSED = 738;

// The library the platform's client would be bound from; named in the load failure's log line.
inline constexpr char16_t STORE_PLATFORM_LIBRARY[] = u"libsteam_api.so";

// Receives the platform's callbacks; they run inside RunCallbacks.
class IStorePlatformListener {
public:
    virtual ~IStorePlatformListener() = default;
    // result 1: the ticket of that handle is valid.
    virtual void OnTicketResponse(uint32_t handle, int32_t result) = 0;
    virtual void OnTextInputDismissed() = 0;
};

class IStorePlatform {
public:
    virtual ~IStorePlatform() = default;
    // 0 on success; non-zero when the program was not started from the platform.
    virtual int32_t Init() = 0;
    virtual void Shutdown() = 0;
    virtual void RunCallbacks() = 0;
    // Callback numbers outside the two above are ignored.
    virtual void RegisterCallback(IStorePlatformListener* listener, uint32_t callback) = 0;
    virtual void UnregisterCallback(IStorePlatformListener* listener, uint32_t callback) = 0;

    // User interface.
    virtual uint64_t GetAccountId() = 0;
    // Writes the ticket bytes at once; the handle (0: none) is confirmed by a ticket response.
    virtual uint32_t RequestTicket(const char* identity, uint8_t* ticket, uint32_t ticketBytes,
                                   uint32_t* written) = 0;
    virtual void CancelTicket(uint32_t handle) = 0;

    // Friends interface: the account's display name, UTF-8.
    virtual const char* GetDisplayName() = 0;

    // Utils interface.
    virtual uint32_t GetAppId() = 0;
    virtual uint32_t GetPlatformFlag() = 0;
    virtual bool IsSteamDeck() = 0;
    virtual bool ShowTextInput(uint32_t mode, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual bool DismissTextInput() = 0;
};

// Binds the platform's client: null with a system error code when it is not available.
using StorePlatformBinder = IStorePlatform* (*)(uint32_t* error);
IStorePlatform* StorePlatformBind(uint32_t* error);
// Gives back what StorePlatformBind returned.
void StorePlatformRelease(IStorePlatform* platform);
// Replaces the binder (null: the default "not available"); for tests.
void StorePlatformSetBinder(StorePlatformBinder binder, void (*release)(IStorePlatform*));
