// The processor and memory stress test: a deterministic floating-point and integer workload over
// 4 MiB whose results are compared with those of a sound machine. It runs in slices on the
// calling thread, so the program keeps running while its hardware is tested.
#pragma once

#include <cstddef>
#include <cstdint>

// Spends roughly budgetMs on the test. 1 while no error has been found; 0 once one has, and at
// once without work on every later call.
int OsStressTest(uint32_t budgetMs);
// Tells the user the hardware computed wrongly, marks the process as failing and ends it with
// exit code 1.
[[noreturn]] void OsShowMalfunction();
// The application's name in the malfunction message; at most 255 bytes are kept.
void OsSetAppCaption(const char* text);

constexpr uint32_t STRESS_BLOCKS = 8;
constexpr uint32_t STRESS_BLOCK_DOUBLES = 65536;
constexpr uint32_t STRESS_PASSES = 1024;
constexpr uint32_t STRESS_ITERATIONS = 1024;  // mixing steps per test step

// The hash a block holds after each pass on a correctly working machine.
extern const uint32_t STRESS_EXPECTED[STRESS_PASSES];

// One instance of the test's state; OsStressTest runs a process-wide one.
class CStressTest {
public:
    CStressTest();
    ~CStressTest();
    CStressTest(const CStressTest&) = delete;
    CStressTest& operator=(const CStressTest&) = delete;

    bool Run(uint32_t budgetMs);
    bool Failed() const { return m_failed; }
    // Fills a block so that element j holds j + 1.0.
    static void Fill(double* block);
    // Runs the mixing step over a block the given number of times. False when a quotient came out
    // infinite or not a number: the hardware computed wrongly, and scaling it would never end.
    static bool Mix(double* block, uint32_t* hash, uint32_t iterations);

    // For tests: the work area and the position of the next step.
    double* Block(uint32_t index) { return m_area + size_t(index) * STRESS_BLOCK_DOUBLES; }
    uint32_t BlockIndex() const { return m_block; }
    uint32_t PassIndex() const { return m_pass; }
    uint32_t Hash(uint32_t block) const { return m_hashes[block]; }
    uint32_t StepsDone() const { return m_stepsDone; }

private:
    void Step();

    double* m_area;
    uint32_t m_block = 0;
    uint32_t m_pass = 0xFFFFFFFF;  // fill first
    uint32_t m_hashes[STRESS_BLOCKS] = {};
    bool m_failed = false;
    uint32_t m_stepsDone = 0;
    uint32_t m_msSpent = 0;
};
