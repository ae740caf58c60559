// Test executables print the crashing thread's stack before they die of a fault, so that a crash
// seen once on a build machine can be read from its log. The sanitizer builds keep their own
// reports.
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <initializer_list>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARO_SANITIZER_HANDLES_FAULTS 1
#endif

namespace
{

void write_text(const char* text)
{
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

[[maybe_unused]] void print_stack(int signal, siginfo_t* info, void*)
{
    // Only async-signal-safe calls: the name table is static, the address is formatted by hand.
    char line[96] = "\n*** fatal signal ";
    const char* name = signal == SIGSEGV  ? "SIGSEGV"
                       : signal == SIGBUS ? "SIGBUS"
                       : signal == SIGFPE ? "SIGFPE"
                                          : "SIGILL";
    std::strcat(line, name);
    std::strcat(line, " at address 0x");
    char digits[17];
    auto address = reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr);
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[address & 0xF];
        address >>= 4;
    } while (address && n < 16);
    std::size_t end = std::strlen(line);
    while (n > 0)
        line[end++] = digits[--n];
    line[end] = '\0';
    std::strcat(line, "; stack of the faulting thread:\n");
    write_text(line);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The handler was reset on entry: the signal now ends the process as it would have.
    raise(signal);
}

[[maybe_unused]] const bool installed = [] {
#ifndef TESSARO_SANITIZER_HANDLES_FAULTS
    // backtrace loads its unwinder on first use: done here, not in the handler.
    void* warm[1];
    backtrace(warm, 1);
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {
    };
    action.sa_sigaction = print_stack;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigaction(s, &action, nullptr);
#endif
    return true;
}();

} // namespace
