#pragma once

#include <windows.h>

#include <string>

// The folder the tests make their own folders in, with its final
// backslash: the one tests/bench/unit-test names in VEMBRIO_TEST_FOLDER,
// outside the prefix's drive C: that the end-to-end tests sharing the bench
// take snapshots of while these run; else the temporary folder. (Wine sets
// TEMP and TMP from the prefix's registry, whatever its caller gave.)
inline std::wstring test_folder()
{
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"VEMBRIO_TEST_FOLDER", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        GetTempPathW(MAX_PATH, folder);
    std::wstring text = folder;
    if (!text.empty() && text.back() != L'\\')
        text += L'\\';
    return text;
}
