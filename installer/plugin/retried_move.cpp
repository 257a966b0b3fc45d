/*
 * Renames through MoveFileExW, pausing between refused tries, and keeps the refusal code for a
 * later question about the cause.
 */
#include "retried_move.h"

#include <windows.h>

namespace {

// About 3 s in all.
constexpr int move_tries = 30;
constexpr DWORD move_pause_ms = 100;

DWORD last_refusal = 0;

} // namespace

bool move_folder(const wchar_t* from, const wchar_t* to)
{
    for (int attempt = 1;; ++attempt) {
        // Without flags, an existing target is not replaced and a folder never moves to another
        // volume.
        if (MoveFileExW(from, to, 0))
            return true;
        DWORD code = GetLastError();
        last_refusal = code;
        if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) || attempt == move_tries)
            return false;
        Sleep(move_pause_ms);
    }
}

bool last_move_was_held()
{
    return last_refusal == ERROR_SHARING_VIOLATION || last_refusal == ERROR_ACCESS_DENIED;
}
