// The network diagnostic tool that the program runs instead of the game with the diag switch.
#pragma once

// Runs the tool, writing what it finds to the log file; 1 or more when the player asked to see
// the results.
int DiagRun(const char16_t* logPath);
