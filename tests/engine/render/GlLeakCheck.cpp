// Mesa keeps a few allocations until the process ends; the leak checker would report them as leaks of
// every GL test, so it is off for these binaries (address errors are still caught).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
