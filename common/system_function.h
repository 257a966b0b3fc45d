#pragma once

// The address of a function of a system DLL, the DLL loaded from the system
// folder only, together with what it loads in turn; null when either cannot
// be had. A DLL imported at start-up would have its own imports searched for
// in the program's folder first, before any of our code can run.
void* system_function(const wchar_t* dll_name, const char* function_name);
