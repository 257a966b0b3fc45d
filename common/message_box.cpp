#include "message_box.h"

#include "system_function.h"

#include <windows.h>

int show_message_box(const wchar_t* text, const wchar_t* caption, unsigned int style)
{
    // Bound on the first box: loading user32 brings up the display driver,
    // which a normal launch never needs.
    auto message_box = reinterpret_cast<decltype(&MessageBoxW)>(system_function(L"user32.dll", "MessageBoxW"));
    if (message_box == nullptr)
        return 0;
    return message_box(nullptr, text, caption, style);
}
