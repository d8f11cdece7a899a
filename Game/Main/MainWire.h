// The program's wiring: the one place where the modules are connected to each other. Each module's
// hook tables and operations are set once, by one registration per module, in start-up order: the
// world (composites, the agent view and the game-state clients that feed it) first, then the
// interface's windows. The game's start runs both; tests start from the same calls, so a hook the
// program never sets is one that a test misses.
#pragma once

#include <cstdint>

// The platform's seams, set as the program starts, before it takes its instance lock: a second
// copy finds the running copy's window through the window layer.
void MainWirePlatform();
// The composites, the agent view, the character, item, party, friend, guild, gadget and mission
// clients: every table they read of each other.
void MainWireWorld();
// The game view's windows and the interface's screens that the state driver shows.
void MainWireInterface();

// Tests: every table the wiring set goes back to its unset state, so that the next test wires
// afresh (the program itself is wired once and never unwired).
void MainUnwireWorld();
void MainUnwireInterface();

// The wiring's own check that each table is set once between unwirings: a second set of the same
// table (named by its setter, and by its entry for tables set entry by entry) is a programmer
// error, asserted in debug builds as "hook table set twice: " and the setter's name.
class CMainWireMarks {
public:
    void Mark(const char* setter, uint32_t entry);
    void Clear() { m_count = 0; }

private:
    struct Mark_ {
        const char* setter;
        uint32_t entry;
    };
    static constexpr uint32_t MARKS = 128;
    Mark_ m_marks[MARKS] = {};
    uint32_t m_count = 0;
};
