#pragma once

// MessageBoxW with no owner window, user32 bound from the system folder on
// the first box. Returns what MessageBoxW returns, or 0 when user32 cannot
// be bound, as for a box that failed.
int show_message_box(const wchar_t* text, const wchar_t* caption, unsigned int style);
