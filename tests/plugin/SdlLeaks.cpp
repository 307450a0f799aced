// SDL keeps a few allocations from starting its audio until SDL_Quit, which only the host calls.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n";
}
