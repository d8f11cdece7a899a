// The report dialog's model and texts, its headless presenter, and the child process that runs
// it: the failing process hands the report over in an anonymous file and starts the program
// again with the crash-dialog switch.
#include "Base/Os/Exe/ErrDump/EdDialog.h"
#include "Base/Os/Exe/ErrDump/EdInternal.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Positions are fixed: the dialog picks its texts by index, 0 and 1 for the buttons, 6 and 7 for
// the outcome. Text 8 is a format that gets the seconds left, so a replacement has to take one
// unsigned value.
const char* const s_defaultTexts[ERR_CRASH_TEXTS] = {
    "&Send report to Halvane",
    "Don't send",
    // The long texts are written in pieces; the parentheses mark each as one element.
    ("A serious error has occurred that prevents the program from continuing to run; however, your help can "
     "help prevent this error from occurring in the future by reporting the error to Halvane. Please press "
     "the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will not be used "
     "for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Halvane. Your help is appreciated!",
    "An error prevented your email from being sent to Halvane!",
    "Cancel send:%u",
    "Sho&w details >>",
};
// Overrides by index, null where the default holds. Only the pointer is kept, so the string must
// stay valid for as long as a report may be made.
const char* s_texts[ERR_CRASH_TEXTS];
char s_replyAddress[ERR_ADDRESS_BYTES] = "noreply@halvane.invalid";
char s_server[128] = "crashmail.halvane.invalid:6112";
char s_recipients[ERR_RECIPIENT_BYTES] = "crashreports@halvane.invalid";

constexpr uint32_t ERR_MAIL_STOP_MS = 5000;
constexpr uint32_t PAYLOAD_MAGIC = 0x44435648;  // "HVCD"

uint32_t ThreadProc(HExeThread* thread) {
    ErrMailJob* job = reinterpret_cast<ErrMailJob*>(thread->param);
    // The result goes in before done is raised, so that Timer, which looks at done first, never
    // reads an unfinished result.
    job->result.store(ErrMailRun(job));
    job->done.store(true);
    return 0;
}

// Points behind the last slash of either kind, without copying: src\a/b.cpp gives b.cpp.
const char* NamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; p && *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    return name;
}

}  // namespace

// ---- Texts ----

void ErrSetCrashText(uint32_t index, const char* text) {
    if (index < ERR_CRASH_TEXTS)
        s_texts[index] = text;
}

const char* ErrGetCrashText(uint32_t index) {
    if (index >= ERR_CRASH_TEXTS)
        return "";
    return s_texts[index] ? s_texts[index] : s_defaultTexts[index];
}

void ErrSetReplyAddress(const char16_t* address) {
    OsStrWideToAnsi(s_replyAddress, address, sizeof(s_replyAddress));
}

const char* ErrGetReplyAddress() {
    return s_replyAddress;
}

void ErrSetMailServer(const char* server, const char* recipients) {
    if (server)
        StrCopyA(s_server, server, sizeof(s_server));
    if (recipients)
        StrCopyA(s_recipients, recipients, sizeof(s_recipients));
}

// ---- The model ----

CErrDialog::CErrDialog(const ErrDialogParams& params) : m_params(params) {
    // The texts are borrowed from params, so their storage must outlive the dialog. The details
    // box starts hidden at y 121, at the foot of a dialog 122 high, and comes into view when
    // Command enlarges it.
    const ErrControl controls[ERR_CONTROLS] = {
        {ERR_ID_TEXT1, ERR_STATIC, 10, 3, 399, 24, params.crashTexts[2], true, true},
        {ERR_ID_TEXT2, ERR_STATIC, 10, 30, 399, 16, params.crashTexts[3], true, true},
        {ERR_ID_DETAILS, ERR_BUTTON, 10, 49, 66, 14, params.crashTexts[9], true, true},
        {ERR_ID_SEND, ERR_DEFAULT_BUTTON, 212, 49, 120, 14, params.crashTexts[0], true, true},
        {ERR_ID_CANCEL, ERR_BUTTON, 339, 49, 70, 14, params.crashTexts[1], true, true},
        {ERR_ID_REPLY_CHECK, ERR_CHECK, 212, 64, 185, 10, params.crashTexts[5], true, true},
        {ERR_ID_NOTES_LABEL, ERR_STATIC, 10, 73, 399, 8, params.crashTexts[4], true, true},
        {ERR_ID_NOTES, ERR_EDIT, 10, 84, 399, 33, "", true, true},
        {ERR_ID_DETAILS_EDIT, ERR_READ_ONLY_EDIT, 10, 121, 399, 126, params.text, false, true},
    };
    memcpy(m_controls, controls, sizeof(controls));
    // The player is told where the report stays, whatever becomes of the mail.
    if (params.reportPath && params.reportPath[0]) {
        StrPrintfA(m_where, sizeof(m_where), "%s The report is in %s.",
                   params.crashTexts[3] ? params.crashTexts[3] : "", params.reportPath);
        Control(ERR_ID_TEXT2)->text = m_where;
    }
    m_notes[0] = 0;
    m_countdown[0] = 0;
    memset(static_cast<void*>(&m_job), 0, sizeof(m_job));
    // 0 would be a valid descriptor, so -1 stands for no connection; the destructor shuts down
    // whatever is not negative.
    m_job.socket.store(-1);
}

CErrDialog::~CErrDialog() {
    if (!m_thread)
        return;
    // A mail still under way is cut off: its connection is shut, which ends the exchange.
    m_job.cancelled.store(true);
    const int fd = m_job.socket.load();
    // This is shutdown and not close because the mail thread may still be using the descriptor,
    // whose number could go to another file once closed.
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
    if (!ThreadWait(m_thread, ERR_MAIL_STOP_MS)) {
        // Still resolving the server's name: the process ends soon after the dialog does.
        LogMsg(LOG_ERROR, "ErrMail: the mail thread did not stop");
    }
}

ErrControl* CErrDialog::Control(uint32_t id) {
    for (ErrControl& control : m_controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

void CErrDialog::SetNotes(const char* utf8) {
    if (!Control(ERR_ID_NOTES)->enabled)
        return;
    // At most 512 characters, as the notes box takes.
    char16_t wide[ERR_NOTES_CHARS + 1];
    // The trip through UTF-16 applies the limit in 16-bit units. m_notes has room for the way
    // back: 512 units need at most 512 * 3 = 1536 bytes, plus the terminator.
    StrUtf8ToWide(wide, utf8 ? utf8 : "", arrsize(wide));
    StrWideToUtf8(m_notes, wide, sizeof(m_notes));
}

void CErrDialog::SetReplyChecked(bool checked) {
    if (Control(ERR_ID_REPLY_CHECK)->enabled)
        m_replyChecked = checked;
}

const char* CErrDialog::TakeMessage() {
    const char* message = m_message;
    m_message = nullptr;
    return message;
}

void CErrDialog::Command(uint32_t id, uint32_t nowMs) {
    switch (id) {
        case ERR_ID_DETAILS: {
            ErrControl* details = Control(ERR_ID_DETAILS_EDIT);
            const ErrControl* notes = Control(ERR_ID_NOTES);
            // With the table's numbers this is (121 + 126) - (84 + 33) = 130, so the height goes
            // from 122 to 252. Moving the top up by half of that, 65, keeps the middle of the
            // dialog in place.
            const int32_t grow = (details->y + details->height) - (notes->y + notes->height);
            m_top -= grow / 2;
            m_height += grow;
            Control(ERR_ID_DETAILS)->visible = false;
            details->visible = true;
            return;
        }
        case ERR_ID_SEND:
            // Send has two roles. On an idle dialog it starts the mail; once there is a thread,
            // the same button shows the countdown and ends the dialog, whose destructor then cuts
            // the mail off.
            if (!m_thread && m_status == ERR_DIALOG_IDLE)
                SendStart(nowMs);
            else if (m_thread)
                m_ended = true;
            return;
        case ERR_ID_CANCEL:
            m_ended = true;
            return;
        default:
            return;
    }
}

void CErrDialog::SendStart(uint32_t nowMs) {
    if (m_attempts++)
        return;
    m_timerArmed = true;
    Control(ERR_ID_REPLY_CHECK)->visible = false;
    Control(ERR_ID_CANCEL)->visible = false;
    Control(ERR_ID_REPLY_CHECK)->enabled = false;
    Control(ERR_ID_NOTES)->enabled = false;

    // The mail job's room is taken from the end of the report's capacity, which cuts a very long
    // report there.
    const uint32_t jobStart =
        m_params.capacity > ERR_MAIL_JOB_BYTES ? (m_params.capacity - ERR_MAIL_JOB_BYTES) & ~7u : 0;
    // For a capacity of 65536 the job starts at 65536 - 2332 = 63204, rounded down to 63200, and
    // the text is cut to 63199 bytes. A capacity of 2332 or less gives 0, which means no cut.
    uint32_t textBytes = StrLenA(m_params.text);
    if (jobStart && textBytes > jobStart - 1)
        textBytes = jobStart - 1;
    // Not copied: the mail thread reads the caller's text, which therefore must stay until the
    // thread has stopped.
    m_job.text = m_params.text;
    m_job.textBytes = textBytes;
    ErrMailSetServer(&m_job, m_params.server);
    StrCopyA(m_job.sender, m_replyChecked ? m_params.replyAddress : ERR_NO_REPLY, sizeof(m_job.sender));
    StrPrintfA(m_job.subject, sizeof(m_job.subject), "Error:%s %s (%s:%u)%s", m_params.kind,
               m_params.programName, NamePart(m_params.sourceFile), unsigned(m_params.line),
               m_notes[0] ? " (notes)" : "");
    // Without notes the field stays the empty string that the constructor's memset left. The
    // longest notes fit: 13 + 1536 + 2 characters and the terminator are 1552 of 1554 bytes.
    if (m_notes[0])
        StrPrintfA(m_job.notes, sizeof(m_job.notes), "User notes:\r\n%s\r\n", m_notes);
    StrCopyA(m_job.recipients, m_params.recipients, sizeof(m_job.recipients));
    m_job.noReply = ERR_NO_REPLY;
    m_job.domain = ERR_MAIL_DOMAIN;
    m_job.done.store(false);
    // Created last, when the job is filled: from here on the dialog's own code touches only the
    // job's atomic members.
    m_thread = ThreadCreate(ThreadProc, reinterpret_cast<uintptr_t>(&m_job), u"ErrMail");
    m_status = ERR_DIALOG_SENDING;
    m_deadline = nowMs + m_params.timeoutMs;
    ShowCountdown(nowMs);
}

void CErrDialog::ShowCountdown(uint32_t nowMs) {
    // The signed difference stays right when the tick counter wraps: started at 0xFFFFFF00 with
    // 60000 ms, the deadline is 59744, and the subtraction still gives 60000.
    const int32_t left = int32_t(m_deadline - nowMs);
    const uint32_t seconds = left > 0 ? uint32_t(left) / 1000 : 0;
    // Timer comes many times a second, so the label is rewritten only when the whole second
    // changes. m_secondsShown starts at 0xFFFFFFFF, which no count reaches, so the first call
    // writes it.
    if (seconds == m_secondsShown)
        return;
    m_secondsShown = seconds;
    StrPrintfA(m_countdown, sizeof(m_countdown), m_params.crashTexts[8], seconds);
    Control(ERR_ID_SEND)->text = m_countdown;
}

void CErrDialog::Timer(uint32_t nowMs) {
    if (!m_timerArmed)
        return;
    ShowCountdown(nowMs);
    // Success is tested before the deadline, so a mail that finished in the last interval counts
    // as sent. It also ends the dialog, whereas the failure branch leaves it open and brings back
    // Cancel, which SendStart had hidden.
    if (m_job.done.load() && m_job.result.load() == 0) {
        m_timerArmed = false;
        Control(ERR_ID_SEND)->visible = false;
        m_status = ERR_DIALOG_SENT;
        m_message = m_params.crashTexts[6];
        m_ended = true;
    } else if (m_job.done.load() || int32_t(nowMs - m_deadline) >= 0) {
        m_timerArmed = false;
        Control(ERR_ID_SEND)->visible = false;
        m_status = ERR_DIALOG_FAILED;
        m_message = m_params.crashTexts[7];
        // Cancel and close are what is left.
        Control(ERR_ID_CANCEL)->visible = true;
    }
}

// ---- Headless ----

bool ErrDialogHeadlessWanted() {
    // A scripted answer (set, even empty) means nobody is there to click: no window.
    if (getenv("HV_CRASH_DIALOG"))
        return true;
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return !(display && *display) && !(wayland && *wayland);
}

void ErrDialogRunHeadless(CErrDialog* dialog) {
    fprintf(stderr, "%s: %s\n", dialog->Title(), dialog->Control(ERR_ID_TEXT1)->text);
    if (const char* path = dialog->ReportPath(); path && path[0])
        fprintf(stderr, "%s: The report is in %s.\n", dialog->Title(), path);
    const char* answer = getenv("HV_CRASH_DIALOG");
    if (!answer || strcmp(answer, "send")) {
        fprintf(stderr, "%s: %s\n", dialog->Title(), dialog->Control(ERR_ID_CANCEL)->text);
        dialog->Command(ERR_ID_CANCEL, OsGetTickMs());
        return;
    }
    // Notes and check box come before the send command, which disables both and fills the job from
    // them.
    dialog->SetNotes(getenv("HV_CRASH_NOTES"));
    const char* reply = getenv("HV_CRASH_REPLY");
    dialog->SetReplyChecked(!reply || strcmp(reply, "0"));
    dialog->Command(ERR_ID_SEND, OsGetTickMs());
    while (dialog->TimerArmed()) {
        ExeSleep(ERR_DIALOG_TIMER_MS);
        dialog->Timer(OsGetTickMs());
    }
    if (const char* message = dialog->TakeMessage())
        fprintf(stderr, "%s: %s\n", dialog->Title(), message);
    // A failed mail leaves the dialog open for a click that nobody here will make.
    if (!dialog->Ended())
        dialog->Command(ERR_ID_CANCEL, OsGetTickMs());
}

// ---- The child process ----

namespace {

// The hand-over file: fields written one after another, little-endian, strings with their
// length first.
struct PayloadWriter {
    int fd;
    // Once false it stays false and later writes do nothing, so the caller checks it once at the
    // end.
    bool ok;
    void Bytes(const void* data, uint32_t bytes) {
        const char* p = static_cast<const char*>(data);
        while (ok && bytes) {
            const ssize_t n = write(fd, p, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                return;
            }
            p += n;
            bytes -= uint32_t(n);
        }
    }
    void U32(uint32_t value) { Bytes(&value, 4); }
    void Text(const char* text) {
        // Null is written as an empty text. The text abc becomes the bytes 3, 0, 0, 0 and the
        // three letters, without a terminator.
        const uint32_t bytes = text ? StrLenA(text) : 0;
        U32(bytes);
        Bytes(text, bytes);
    }
};

struct PayloadReader {
    const char* p;
    const char* end;
    // Stays false after the first failure; from then on Text returns an empty string and never
    // null, so the fields can be read in one run and checked afterwards.
    bool ok = true;
    uint32_t U32() {
        uint32_t value = 0;
        if (end - p < 4) {
            ok = false;
            return 0;
        }
        memcpy(&value, p, 4);
        p += 4;
        return value;
    }
    // Each text is copied out with a terminator into the caller's storage.
    const char* Text(char* storage, uint32_t* storageUsed, uint32_t storageBytes) {
        const uint32_t bytes = U32();
        // The length comes from the file, so it is measured against the bytes left before it
        // enters the sum, which also keeps the sum from overflowing.
        if (!ok || uint32_t(end - p) < bytes || *storageUsed + bytes + 1 > storageBytes) {
            ok = false;
            return "";
        }
        char* dst = storage + *storageUsed;
        memcpy(dst, p, bytes);
        dst[bytes] = 0;
        *storageUsed += bytes + 1;
        p += bytes;
        return dst;
    }
};

}  // namespace

// Returns without a dialog when a step up to the fork fails; otherwise it blocks until the child
// has ended. The fields carry no tags, so their order here must match the reads in
// ErrDialogRunIfAsked.
void ErrReportDialog(const char* programName, const char* kind, const char* sourceFile, int line,
                     uint32_t capacity, const char* text, const char* reportPath) {
    const char* program = ErrProgramPath();
    if (!program[0])
        return;
    // Flags of 0 leave out close-on-exec, so the descriptor stays open across execve under the
    // number passed in argv.
    const int fd = memfd_create("crash-dialog", 0);
    if (fd < 0)
        return;
    PayloadWriter out = {fd, true};
    out.U32(PAYLOAD_MAGIC);
    out.Text(programName);
    out.Text(kind);
    out.Text(sourceFile);
    out.U32(uint32_t(line));
    out.U32(capacity);
    for (uint32_t i = 0; i < ERR_CRASH_TEXTS; ++i)
        out.Text(ErrGetCrashText(i));
    out.Text(s_replyAddress);
    out.Text(s_server);
    out.Text(s_recipients);
    out.Text(text);
    out.Text(reportPath ? reportPath : "");
    if (!out.ok || lseek(fd, 0, SEEK_SET)) {
        close(fd);
        return;
    }
    char fdText[16];
    StrPrintfA(fdText, sizeof(fdText), "%d", fd);
    char dialogSwitch[] = "-crashdialog";
    char* argv[] = {const_cast<char*>(program), dialogSwitch, fdText, nullptr};
    // No fork handlers and no locks: this may run in a signal handler.
    const pid_t pid = _Fork();
    if (pid == 0) {
        execve(program, argv, environ);
        // Reached only if execve failed. _exit leaves without running the exit handlers or
        // flushing the stdio buffers copied from the parent.
        _exit(127);
    }
    close(fd);
    if (pid < 0)
        return;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// False means the arguments did not ask for a dialog, and *exitCode is untouched. True means the
// request was handled, well or not, and *exitCode is 0 only if the mail was sent.
bool ErrDialogRunIfAsked(int argc, char** argv, int* exitCode) {
    if (argc < 3 || strcmp(argv[1], ERR_DIALOG_SWITCH))
        return false;
    *exitCode = 1;
    const int fd = int(StrToUnsignedA(argv[2], nullptr, 10));
    // Read the whole hand-over file.
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size <= 0 || size > 16 * 1024 * 1024 || lseek(fd, 0, SEEK_SET)) {
        fprintf(stderr, "%s: no crash report to show\n", argv[0]);
        return true;
    }
    char* payload = static_cast<char*>(ALLOC(size_t(size)));
    const bool read = OsSysRead(fd, payload, size_t(size)) == int64_t(size);
    close(fd);
    // Large enough for all the texts: each takes its length plus 4 bytes in the file, but only its
    // length plus 1 here.
    char* texts = static_cast<char*>(ALLOC(size_t(size) + 32));
    uint32_t used = 0;
    PayloadReader in = {payload, payload + size};
    ErrDialogParams params = {};
    const bool magic = read && in.U32() == PAYLOAD_MAGIC;
    params.programName = in.Text(texts, &used, uint32_t(size) + 32);
    params.kind = in.Text(texts, &used, uint32_t(size) + 32);
    params.sourceFile = in.Text(texts, &used, uint32_t(size) + 32);
    params.line = int(in.U32());
    params.capacity = in.U32();
    for (uint32_t i = 0; i < ERR_CRASH_TEXTS; ++i)
        params.crashTexts[i] = in.Text(texts, &used, uint32_t(size) + 32);
    params.replyAddress = in.Text(texts, &used, uint32_t(size) + 32);
    params.server = in.Text(texts, &used, uint32_t(size) + 32);
    params.recipients = in.Text(texts, &used, uint32_t(size) + 32);
    params.text = in.Text(texts, &used, uint32_t(size) + 32);
    params.reportPath = in.Text(texts, &used, uint32_t(size) + 32);
    params.timeoutMs = ERR_MAIL_TIMEOUT_MS;
    if (magic && in.ok) {
        // The dialog and its mail thread use strings inside texts, so it lives in this inner block
        // and its destructor runs before the buffers are freed.
        CErrDialog dialog(params);
        if (ErrDialogHeadlessWanted() || !ErrDialogRunWindow(&dialog))
            ErrDialogRunHeadless(&dialog);
        *exitCode = dialog.Status() == ERR_DIALOG_SENT ? 0 : 1;
    } else {
        fprintf(stderr, "%s: the crash report could not be read\n", argv[0]);
    }
    FREE(texts);
    FREE(payload);
    return true;
}
