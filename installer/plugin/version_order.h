#pragma once

// How this setup's version stands to the installed one, each read as
// Windows holds a version: one to four numbers separated by dots, each at
// most 65535, compared as numbers part by part, a missing part counting as
// 0 (0.9.0 < 0.25.0 < 0.100.0 < 1.0 = 1.0.0.0). A text that is no such
// version (empty, "1.0-beta", "v2") is unknown.
enum version_order { older_version, same_version, newer_version, unknown_version };

version_order order_of_versions(const wchar_t* offered, const wchar_t* installed);
