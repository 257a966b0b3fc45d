#pragma once

#include "text.h"

#include <stddef.h>

constexpr size_t system_text_capacity = 512;
// The longest lead names a folder of the path capacity; the report holds it
// with the longest system text and code.
constexpr size_t lead_capacity = path_capacity + 128;
constexpr size_t report_capacity = lead_capacity + system_text_capacity + 32;

// Fills `system_text` (system_text_capacity characters) with the system's own
// text for `code`, or leaves it empty when the system has none.
void read_system_text(wchar_t* system_text, unsigned long code);

// "<lead>\n\n<system text>(Windows error <code>)"; -1 when it does not fit.
int compose_failure_report(wchar_t* report, size_t capacity, const wchar_t* lead,
                           const wchar_t* system_text, unsigned long code);

// Shows the report for a failed Windows call in an error box.
void report_failure(const wchar_t* lead, unsigned long code);
