// The loaded modules and the program's own file, and the calling thread's registers.
#include "Base/Os/Exe/ErrDump/EdInternal.h"

#include <link.h>
#include <ucontext.h>
#include <unistd.h>
#include <cstring>

extern "C" const ElfW(Ehdr) __ehdr_start;  // the linker's name for the program's first byte

namespace {

// An empty first character means the path has not been read yet. ErrProgramPath hands out a
// pointer to this buffer, so callers need not free it.
char s_programPath[4096];

struct ModuleWalk {
    ErrModule* modules;
    uint32_t max;
    uint32_t count;
};

// Called by dl_iterate_phdr once for each loaded object. A return of 0 goes on to the next object,
// anything else ends the walk.
int AddModule(dl_phdr_info* info, size_t, void* param) {
    ModuleWalk* walk = static_cast<ModuleWalk*>(param);
    if (walk->count >= walk->max)
        return 1;
    // Starting values that any segment replaces. An object without a loadable segment leaves high
    // below low and is skipped further down.
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        if (header.p_vaddr < low)
            low = header.p_vaddr;
        // Uses the size in memory, not in the file, so zero-filled data counts. Segments at 0 with
        // 0x1800 bytes and at 0x3000 with 0x900 give a size of 0x3900.
        if (header.p_vaddr + header.p_memsz > high)
            high = header.p_vaddr + header.p_memsz;
    }
    if (high <= low)
        return 0;
    ErrModule& module = walk->modules[walk->count];
    // Segment addresses are relative to the load address, which is added here.
    module.base = info->dlpi_addr + low;
    module.size = uint32_t(high - low);
    // The loader names the program itself with an empty text.
    module.path =
        walk->count == 0 && (!info->dlpi_name || !info->dlpi_name[0]) ? ErrProgramPath() : info->dlpi_name;
    ++walk->count;
    return 0;
}

}  // namespace

// Returns how many entries were filled, at most max. The paths are not copied: they belong to the
// loader or to s_programPath, so use them while the modules stay loaded.
uint32_t ErrListModules(ErrModule* modules, uint32_t max) {
    ModuleWalk walk = {modules, max, 0};
    dl_iterate_phdr(AddModule, &walk);
    return walk.count;
}

const char* ErrProgramPath() {
    if (!s_programPath[0]) {
        // readlink does not add a closing zero, so one byte is held back for it.
        const ssize_t n = readlink("/proc/self/exe", s_programPath, sizeof(s_programPath) - 1);
        // On failure the text stays empty, and the next call tries again.
        s_programPath[n > 0 ? n : 0] = 0;
    }
    return s_programPath;
}

uintptr_t ErrProgramBase() {
    return reinterpret_cast<uintptr_t>(&__ehdr_start);
}

void ErrContextFromSignal(const void* ucontext, ErrContext* context) {
    const ucontext_t& uc = *static_cast<const ucontext_t*>(ucontext);
    const greg_t* g = uc.uc_mcontext.gregs;
    // Cleared first, so that hasFpu is false and the FPU area is zero when the signal frame
    // carries no FPU state.
    memset(context, 0, sizeof(*context));
    context->rax = uint64_t(g[REG_RAX]);
    context->rbx = uint64_t(g[REG_RBX]);
    context->rcx = uint64_t(g[REG_RCX]);
    context->rdx = uint64_t(g[REG_RDX]);
    context->rsi = uint64_t(g[REG_RSI]);
    context->rdi = uint64_t(g[REG_RDI]);
    context->rbp = uint64_t(g[REG_RBP]);
    context->rsp = uint64_t(g[REG_RSP]);
    context->r8 = uint64_t(g[REG_R8]);
    context->r9 = uint64_t(g[REG_R9]);
    context->r10 = uint64_t(g[REG_R10]);
    context->r11 = uint64_t(g[REG_R11]);
    context->r12 = uint64_t(g[REG_R12]);
    context->r13 = uint64_t(g[REG_R13]);
    context->r14 = uint64_t(g[REG_R14]);
    context->r15 = uint64_t(g[REG_R15]);
    context->rip = uint64_t(g[REG_RIP]);
    context->eflags = uint64_t(g[REG_EFL]);
    // One 64-bit value packs four selectors, lowest first: cs, gs, fs, ss. 0x002B000000000033
    // gives cs 0x33 and ss 0x2B, with gs and fs zero.
    const uint64_t segments = uint64_t(g[REG_CSGSFS]);
    context->cs = uint16_t(segments);
    context->gs = uint16_t(segments >> 16);
    context->fs = uint16_t(segments >> 32);
    context->ss = uint16_t(segments >> 48);
    if (uc.uc_mcontext.fpregs) {
        memcpy(context->fpu, uc.uc_mcontext.fpregs, sizeof(context->fpu));
        context->hasFpu = true;
    }
}

void ErrCaptureContext(ErrContext* context) {
    ucontext_t uc;
    // getcontext need not store every register, and the ones it leaves out then read as zero, not
    // as stack leftovers.
    memset(&uc, 0, sizeof(uc));
    getcontext(&uc);
    ErrContextFromSignal(&uc, context);
}

void ErrSetSignalIp(void* ucontext, uint64_t ip) {
    // Takes effect when the signal handler returns: the kernel reloads the registers from this
    // frame, and the thread goes on at ip.
    static_cast<ucontext_t*>(ucontext)->uc_mcontext.gregs[REG_RIP] = greg_t(ip);
}
