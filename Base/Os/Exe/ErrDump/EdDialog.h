// Inside the report dialog: its model (controls, texts, the sending states and the countdown),
// the presenters that show it, and the mail job.
#pragma once

#include "Base/Os/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Thread.h"

#include <atomic>
#include <cstdint>

constexpr uint32_t ERR_NOTES_CHARS = 512;
constexpr uint32_t ERR_NOTES_BYTES = 1536;
constexpr uint32_t ERR_ADDRESS_BYTES = 128;
constexpr uint32_t ERR_RECIPIENT_BYTES = 256;
constexpr uint32_t ERR_MAIL_TIMEOUT_MS = 60000;
constexpr uint32_t ERR_MAIL_JOB_BYTES = 2332;
constexpr uint32_t ERR_DIALOG_TIMER_MS = 50;

// What the mail sends and where.
struct ErrMailJob {
    const char* text;  // the report
    uint32_t textBytes;
    uint32_t port;
    char server[128];
    char sender[ERR_ADDRESS_BYTES];
    char subject[512];
    char notes[1554];
    // Fixed for a program; carried here so that tests can point them elsewhere.
    char recipients[ERR_RECIPIENT_BYTES];
    const char* noReply;
    const char* domain;
    std::atomic<bool> done;
    std::atomic<uint32_t> result;
    std::atomic<int> socket;  // while connected, so that a closing dialog can cut the exchange
    std::atomic<bool> cancelled;
};

// Fills port and server from "host[:port]" (port 25 without one).
void ErrMailSetServer(ErrMailJob* job, const char* serverText);
// The SMTP exchange: 0 when it reached its last step, 1 otherwise.
uint32_t ErrMailRun(ErrMailJob* job);
// The message body as sent after "354": dot-stuffed, every line ending in CR LF, then the
// terminating "\r\n.\r\n". Appends to out (bytes at most) and returns the length.
uint32_t ErrMailFormatMessage(const ErrMailJob& job, char* out, uint32_t bytes);

constexpr const char* ERR_NO_REPLY = "noreply@halvane.invalid";
constexpr const char* ERR_MAIL_DOMAIN = "halvane.invalid";
constexpr const char* ERR_REPORT_SERVER = "crashmail.halvane.invalid:6112";
constexpr const char* ERR_RECIPIENTS = "crashreports@halvane.invalid";

// Control ids.
enum : uint32_t {
    ERR_ID_SEND = 1,
    ERR_ID_CANCEL = 2,
    ERR_ID_TEXT1 = 1000,
    ERR_ID_TEXT2 = 1001,
    ERR_ID_NOTES_LABEL = 1002,
    ERR_ID_DETAILS_EDIT = 1003,
    ERR_ID_NOTES = 1004,
    ERR_ID_REPLY_CHECK = 1005,
    ERR_ID_DETAILS = 1006,
};
enum ErrControlKind : uint32_t {
    ERR_STATIC,
    ERR_BUTTON,
    ERR_DEFAULT_BUTTON,
    ERR_CHECK,
    ERR_EDIT,
    ERR_READ_ONLY_EDIT
};

struct ErrControl {
    uint32_t id;
    ErrControlKind kind;
    int32_t x, y, width, height;  // dialog units
    const char* text;
    bool visible;
    bool enabled;
};
constexpr uint32_t ERR_CONTROLS = 9;
// The second line of text with the report's place after it.
constexpr uint32_t ERR_WHERE_BYTES = 2048;
constexpr int32_t ERR_DIALOG_WIDTH = 420;
constexpr int32_t ERR_DIALOG_HEIGHT = 122;

enum ErrDialogStatus { ERR_DIALOG_IDLE, ERR_DIALOG_SENDING, ERR_DIALOG_SENT, ERR_DIALOG_FAILED };

struct ErrDialogParams {
    const char* programName;
    const char* kind;
    const char* sourceFile;
    int line;
    uint32_t capacity;
    const char* text;
    const char* crashTexts[ERR_CRASH_TEXTS];
    const char* replyAddress;
    const char* server;
    const char* recipients;
    uint32_t timeoutMs;
    const char* reportPath;  // where the report was written; null or empty: not named
};

class CErrDialog {
public:
    explicit CErrDialog(const ErrDialogParams& params);
    ~CErrDialog();
    CErrDialog(const CErrDialog&) = delete;
    CErrDialog& operator=(const CErrDialog&) = delete;

    // A button, or the close command (ERR_ID_CANCEL).
    void Command(uint32_t id, uint32_t nowMs);
    // Every ERR_DIALOG_TIMER_MS while sending.
    void Timer(uint32_t nowMs);
    void SetNotes(const char* utf8);
    void SetReplyChecked(bool checked);

    bool Ended() const { return m_ended; }
    bool TimerArmed() const { return m_timerArmed; }
    ErrDialogStatus Status() const { return m_status; }
    // A message box the presenter shows once (then takes it away); null when none.
    const char* TakeMessage();
    const char* Title() const { return m_params.programName; }
    const char* ReportPath() const { return m_params.reportPath; }
    const char* Notes() const { return m_notes; }
    bool ReplyChecked() const { return m_replyChecked; }
    uint32_t Attempts() const { return m_attempts; }
    // The dialog's height in dialog units (grows when the details are shown).
    int32_t Height() const { return m_height; }
    int32_t Top() const { return m_top; }
    ErrControl* Control(uint32_t id);
    ErrControl* Controls() { return m_controls; }
    const ErrMailJob& Job() const { return m_job; }

private:
    void SendStart(uint32_t nowMs);
    void ShowCountdown(uint32_t nowMs);

    ErrDialogParams m_params;
    ErrControl m_controls[ERR_CONTROLS];
    char m_notes[ERR_NOTES_BYTES + 1];
    char m_countdown[64];
    char m_where[ERR_WHERE_BYTES];
    bool m_replyChecked = true;
    uint32_t m_attempts = 0;
    HThread m_thread = nullptr;
    uint32_t m_deadline = 0;
    uint32_t m_secondsShown = 0xFFFFFFFF;
    bool m_timerArmed = false;
    bool m_ended = false;
    ErrDialogStatus m_status = ERR_DIALOG_IDLE;
    const char* m_message = nullptr;
    int32_t m_height = ERR_DIALOG_HEIGHT;
    int32_t m_top = 0;
    ErrMailJob m_job;
};

// Runs the dialog until it ends; false when the presenter cannot show it (no display).
bool ErrDialogRunWindow(CErrDialog* dialog);
// Answers from the environment: HV_CRASH_DIALOG=send to send (anything else: don't send),
// HV_CRASH_NOTES for the notes, HV_CRASH_REPLY=0 to clear the reply check box. Writes the dialog's
// outcome to the standard error.
void ErrDialogRunHeadless(CErrDialog* dialog);
// No display, or a scripted answer in HV_CRASH_DIALOG (set, even to nothing: cancel).
bool ErrDialogHeadlessWanted();
