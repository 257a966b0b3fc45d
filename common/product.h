#pragma once

// Caption of every box of the launcher and of the uninstaller's error and
// warning boxes.
constexpr const wchar_t product_name[] = L"Vembrio Studio";
