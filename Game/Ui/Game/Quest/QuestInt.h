// What the quest log's and tracker's files share.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Game/Quest/Quest.h"

#include <cstdint>

constexpr TextId QUEST_TEXT_EMPTY = 1;

// Whether the character client holds the quest (the commands assert one it does not).
bool QuestLogIsStored(uint32_t quest);
// Whether the quest can be listed: stored, with an id that has an entry code. A quest id past the
// codes is logged once and ignored.
bool QuestLogIsListable(uint32_t quest);
// A server text fit to show or to build on: null when empty or not a valid coded text.
const char16_t* QuestLogValid(const char16_t* coded);
uint32_t QuestLogCodeOfTag(const QuestTag& tag);
QuestTag QuestLogTagOfCode(uint32_t code);
// Ends a text with its terminator when it lacks one.
inline void QuestTerminate(TArray<char16_t>* text) {
    if (!text->Count() || text->Top() != 0)
        text->Add(0);
}
void QuestGroupStatesForget();
