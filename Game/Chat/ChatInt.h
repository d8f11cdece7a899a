// What the chat module's files share and no caller needs.
#pragma once

// ChatStartup's half for the edit line: cleared, registered for the game client's notifications,
// and empty fragments stored.
void ChatEditStart();
