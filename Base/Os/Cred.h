// The saved login credential: a user name and a secret kept under the product's name in the
// user's credential store, here a file of this user's alone (mode 0600) below $XDG_DATA_HOME.
#pragma once

#include <cstdint>

struct OsCredential {
    const char16_t* userName;
    const char16_t* secret;
};

// Receives whether the store call succeeded; its answer becomes the call's result.
using OsCredResultProc = int (*)(int succeeded, void* userData);
// Receives the credential, or null when there is none; the secret is wiped after it returns.
using OsCredReadProc = void (*)(const OsCredential* credential, void* userData);

int OsCredWrite(const char16_t* userName, const char16_t* secret, OsCredResultProc callback, void* userData);
void OsCredRead(OsCredReadProc callback, void* userData);
int OsCredDelete(OsCredResultProc callback, void* userData);

// The store's file, as a native path.
bool OsCredGetStorePath(char* dst, uint32_t bytes);
