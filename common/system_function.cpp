/*
 * Finds an exported function by name in a system DLL, which stays loaded so that the returned
 * address remains valid.
 */
#include "system_function.h"

#include <windows.h>

void* system_function(const wchar_t* dll_name, const char* function_name)
{
    HMODULE dll = LoadLibraryExW(dll_name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dll == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(dll, function_name));
}
