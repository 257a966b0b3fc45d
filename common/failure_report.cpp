/*
 * Turns a Windows error code into an error box: the system's text for the code is fetched, joined
 * to the caller's lead and shown. The code is passed in, so calls made in between cannot change
 * it.
 */
#include "failure_report.h"

#include "message_box.h"
#include "product.h"
#include "text.h"

#include <string.h>
#include <windows.h>

void read_system_text(wchar_t* system_text, unsigned long code)
{
    // Cleared first, so that a code without a system text leaves an empty string and the report
    // still shows the number.
    memset(system_text, 0, system_text_capacity * sizeof(wchar_t));
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   system_text, system_text_capacity, nullptr);
}

int compose_failure_report(wchar_t* report, size_t capacity, const wchar_t* lead,
                           const wchar_t* system_text, unsigned long code)
{
    // The system text ends in its own line break, so the code goes right after it.
    return format_bounded(report, capacity, L"%ls\n\n%ls(Windows error %lu)", lead, system_text, code);
}

void report_failure(const wchar_t* lead, unsigned long code)
{
    wchar_t system_text[system_text_capacity];
    read_system_text(system_text, code);

    wchar_t report[report_capacity];
    compose_failure_report(report, report_capacity, lead, system_text, code);
    show_message_box(report, product_name, MB_ICONERROR);
}
