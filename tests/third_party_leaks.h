// Included once by a test executable that loads third-party plug-ins: their own leaks are
// suppressed by library name under LeakSanitizer, ours still fail the test.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" TESSARO_TEST_DATA "/vst/lsan_third_party.supp:print_suppressions=0";
}
#endif
