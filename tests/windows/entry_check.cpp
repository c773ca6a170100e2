// entry_check MODULE.gau...
//
// Loads each module with the system loader (which fails if the library
// entry point does not report success on attach), then calls the entry
// point itself for a thread attach and detach, and unloads the module.
// Exits 0 when every call returned 1.
#include <windows.h>

#include <cstdio>
#include <initializer_list>

namespace {

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

EntryPoint entry_point_of(HMODULE module)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    return reinterpret_cast<EntryPoint>(const_cast<unsigned char*>(base) + nt->OptionalHeader.AddressOfEntryPoint);
}

} // namespace

int main(int argc, char** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        HMODULE module = LoadLibraryA(argv[i]);
        if (module == nullptr) {
            std::fprintf(stderr, "entry_check: %s does not load (error %lu)\n", argv[i], GetLastError());
            ++failures;
            continue;
        }
        const EntryPoint entry = entry_point_of(module);
        for (DWORD reason : {DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH)}) {
            if (entry(module, reason, nullptr) != TRUE) {
                std::fprintf(stderr, "entry_check: %s: entry point returned 0 for notification %lu\n", argv[i],
                             reason);
                ++failures;
            }
        }
        if (!FreeLibrary(module)) {
            std::fprintf(stderr, "entry_check: %s does not unload\n", argv[i]);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
