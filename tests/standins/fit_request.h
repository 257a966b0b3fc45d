// What `probe fit` and fit_check.dll share: a request the probe writes into
// a mapping named after the setup's process id, and the report the library
// writes back from inside that process, where the controls' fonts are.
#pragma once

#include <windows.h>

// Local\VembrioFitCheck-<process id> and, once the report is written,
// the event Local\VembrioFitCheckDone-<process id>.
#define FIT_MAPPING_FORMAT L"Local\\VembrioFitCheck-%lu"
#define FIT_DONE_FORMAT L"Local\\VembrioFitCheckDone-%lu"

struct FitRequest {
    HWND window;
    // What the library found: texts measured and faults among them.
    LONG measured;
    LONG faults;
    // How DrawTextW breaks a line of Japanese and one of Chinese written
    // without blanks, in the font of the window's wrapped texts: 1 only at
    // a blank, 0 between characters, -1 not measured.
    LONG unspaced_at_blanks_only[2];
    // One line a fault, tab-separated, texts C-escaped.
    wchar_t report[60000];
};
