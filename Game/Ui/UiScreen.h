// Screenshots: the screenshot key raises the world's detail (and, on request, hides the
// interface) for one drawn frame; after that frame the back buffer goes to the next numbered
// picture "vhNNN.jpg" (or ".bmp") in the player's "Screens" folder, the chat log names the file,
// and every setting is put back.
#pragma once

#include <cstdint>

void UiScreenPrepare(bool showInterface);
void UiScreenCapture();
// The next free picture path ("vh%03u.jpg"); false when the folder cannot be made or all numbers
// 1 to 999 are taken.
bool UiScreenMakePath(uint32_t chars, char16_t* path);
bool UiScreenIsWaiting();
