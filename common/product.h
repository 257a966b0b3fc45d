#pragma once

// The setup's lock, one setup at a time, which its script names too.
constexpr const wchar_t setup_lock_name[] = L"VembrioStudioSetup";

// Caption of every box of the launcher and of the uninstaller's error and
// warning boxes.
constexpr const wchar_t product_name[] = L"Vembrio Studio";
