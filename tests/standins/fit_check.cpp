// Loaded into a setup by `probe fit`: measures, with each control's own
// font and as the control draws it, every visible text of the window the
// probe named, and reports each that does not fit and each control over a
// push button. A font belongs to the process that made it, so this runs in
// the setup's process, on a thread of its own.
#include "fit_request.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

namespace {

HINSTANCE fit_module;

struct Control {
    HWND window;
    wchar_t kind[64];
    LONG style;
    RECT bounds; // in screen co-ordinates
};

Control controls[512];
int control_count;
wchar_t text[32768];

void add_escaped(FitRequest* request, const wchar_t* from)
{
    size_t used = wcslen(request->report);
    size_t room = sizeof request->report / sizeof request->report[0] - 8;
    for (const wchar_t* c = from; *c != L'\0' && used < room; ++c) {
        wchar_t piece[8];
        if (*c == L'\r')
            wcscpy(piece, L"\\r");
        else if (*c == L'\n')
            wcscpy(piece, L"\\n");
        else if (*c == L'\t')
            wcscpy(piece, L"\\t");
        else if (*c == L'\\')
            wcscpy(piece, L"\\\\");
        else if (*c >= 0x20 && *c < 0x7f)
            swprintf(piece, 8, L"%lc", *c);
        else
            swprintf(piece, 8, L"\\u%04x", static_cast<unsigned>(*c));
        size_t length = wcslen(piece);
        if (used + length >= room)
            break;
        wcscpy(request->report + used, piece);
        used += length;
    }
}

void add_plain(FitRequest* request, const wchar_t* from)
{
    size_t used = wcslen(request->report);
    size_t room = sizeof request->report / sizeof request->report[0] - 1;
    if (used + wcslen(from) < room)
        wcscpy(request->report + used, from);
}

void collect_below(HWND parent)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr && control_count < 512;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        Control* control = &controls[control_count++];
        control->window = child;
        GetClassNameW(child, control->kind, 64);
        control->style = GetWindowLongW(child, GWL_STYLE);
        GetWindowRect(child, &control->bounds);
        collect_below(child);
    }
}

bool is_push_button(const Control* control)
{
    LONG type = control->style & BS_TYPEMASK;
    return _wcsicmp(control->kind, L"Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool is_check_or_radio(LONG type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// The room a control gives its text, and the DrawTextW flags it draws it
// with; false for a control that shows no text of its own (a picture, a
// frame, a list).
bool text_room(const Control* control, HDC dc, RECT* room, UINT* flags)
{
    GetClientRect(control->window, room);
    int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    if (_wcsicmp(control->kind, L"Static") == 0) {
        LONG type = control->style & SS_TYPEMASK;
        *flags = DT_EXPANDTABS | ((control->style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
            *flags |= DT_WORDBREAK;
        else if (type == SS_SIMPLE)
            *flags |= DT_SINGLELINE;
        else if (type != SS_LEFTNOWORDWRAP)
            return false;
        return true;
    }
    if (_wcsicmp(control->kind, L"Button") == 0) {
        LONG type = control->style & BS_TYPEMASK;
        *flags = (control->style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
        if (is_push_button(control)) {
            // The button's edge on each side.
            InflateRect(room, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
            return true;
        }
        if (is_check_or_radio(type)) {
            // The box, then a gap, before the text.
            room->left += GetSystemMetrics(SM_CXMENUCHECK) + MulDiv(4, dpi, 96);
            return true;
        }
        if (type == BS_GROUPBOX) {
            InflateRect(room, -MulDiv(8, dpi, 96), 0);
            *flags = DT_SINGLELINE;
            return true;
        }
        return false;
    }
    if (_wcsicmp(control->kind, L"Edit") == 0) {
        DWORD margins = static_cast<DWORD>(SendMessageW(control->window, EM_GETMARGINS, 0, 0));
        room->left += LOWORD(margins);
        room->right -= HIWORD(margins);
        *flags = DT_NOPREFIX | DT_EXPANDTABS | ((control->style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
        return true;
    }
    return false;
}

void report_control(FitRequest* request, const wchar_t* fault, const Control* control)
{
    wchar_t line[128];
    swprintf(line, 128, L"%ls\t%d\t%ls\t", fault, GetDlgCtrlID(control->window), control->kind);
    add_plain(request, line);
    text[0] = L'\0';
    GetWindowTextW(control->window, text, 32768);
    add_escaped(request, text);
}

// Measures one control's text; reports it when it does not fit.
void measure(FitRequest* request, const Control* control)
{
    text[0] = L'\0';
    GetWindowTextW(control->window, text, 32768);
    if (text[0] == L'\0')
        return;
    HDC dc = GetDC(control->window);
    if (dc == nullptr)
        return;
    RECT room = {};
    UINT flags = 0;
    if (text_room(control, dc, &room, &flags)) {
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(control->window, WM_GETFONT, 0, 0));
        HGDIOBJ before = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
        int width = room.right - room.left;
        int height = room.bottom - room.top;
        RECT needed = {0, 0, width, 0};
        DrawTextW(dc, text, -1, &needed, flags | DT_CALCRECT);
        SelectObject(dc, before);
        ++request->measured;
        if (needed.right > width || needed.bottom > height) {
            ++request->faults;
            report_control(request, L"does not fit", control);
            wchar_t sizes[96];
            swprintf(sizes, 96, L"\tneeds %ldx%ld\thas %dx%d\n", needed.right, needed.bottom, width, height);
            add_plain(request, sizes);
        }
    }
    ReleaseDC(control->window, dc);
}

bool is_above(HWND ancestor, HWND window)
{
    for (HWND parent = GetParent(window); parent != nullptr; parent = GetParent(parent))
        if (parent == ancestor)
            return true;
    return false;
}

// A control that lies over a push button hides it or is hidden by it.
void check_overlaps(FitRequest* request)
{
    for (int b = 0; b < control_count; ++b) {
        if (!is_push_button(&controls[b]))
            continue;
        for (int c = 0; c < control_count; ++c) {
            const Control* other = &controls[c];
            RECT common;
            // A group box frames the controls inside it.
            bool frame = _wcsicmp(other->kind, L"Button") == 0 && (other->style & BS_TYPEMASK) == BS_GROUPBOX;
            if (c == b || frame || is_above(other->window, controls[b].window) ||
                !IntersectRect(&common, &other->bounds, &controls[b].bounds))
                continue;
            // Two buttons: reported once, and not where they only share
            // an edge, as a wizard's Back and Next do.
            if (is_push_button(other) &&
                (c < b || common.right - common.left <= 1 || common.bottom - common.top <= 1))
                continue;
            ++request->faults;
            report_control(request, L"over a button", other);
            add_plain(request, L"\t");
            text[0] = L'\0';
            GetWindowTextW(controls[b].window, text, 32768);
            add_escaped(request, text);
            wchar_t overlap[96];
            swprintf(overlap, 96, L"\t%ldx%ld in common\n", common.right - common.left, common.bottom - common.top);
            add_plain(request, overlap);
        }
    }
}

// Whether DrawTextW with DT_WORDBREAK breaks a line that has no blank, in a
// language written without blanks between its words, as Windows does
// (between any two characters), or only at a blank: in a room three
// characters wide, such a line then needs more than its room. -1 when it
// could not measure.
LONG breaks_at_blanks_only(HDC dc, const wchar_t* line)
{
    RECT character = {};
    DrawTextW(dc, line, 1, &character, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    int width = 3 * (character.right - character.left);
    RECT needed = {0, 0, width, 0};
    DrawTextW(dc, line, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    if (width <= 0 || needed.bottom <= 0)
        return -1;
    return needed.right > width ? 1 : 0;
}

// The line breaking of Japanese and Chinese, measured as the page's texts
// are: in the font of the window's first wrapped static text, with the
// punctuation of the setup's texts.
void measure_line_breaks(FitRequest* request)
{
    // Lines of each, as the setup's texts have them.
    const wchar_t* lines[2] = {
        L"\u4e0a\u66f8\u304d\u3055\u308c\u306a\u3044\u3088\u3046\u306b\u3001\u6b21\u306e\u3068\u304a\u308a"
        L"\u540d\u524d\u3092\u5909\u66f4\u3057\u307e\u3057\u305f\u3002",
        L"\u4e3a\u907f\u514d\u8986\u76d6\u4f60\u7684\u6587\u4ef6\uff0c\u5df2\u5c06\u5b83\u4eec\u91cd\u547d"
        L"\u540d\u3002"};
    for (int c = 0; c < control_count; ++c) {
        const Control* control = &controls[c];
        LONG type = control->style & SS_TYPEMASK;
        if (_wcsicmp(control->kind, L"Static") != 0 || type != SS_LEFT)
            continue;
        HDC dc = GetDC(control->window);
        if (dc == nullptr)
            return;
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(control->window, WM_GETFONT, 0, 0));
        HGDIOBJ before = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
        for (int language = 0; language < 2; ++language)
            request->unspaced_at_blanks_only[language] = breaks_at_blanks_only(dc, lines[language]);
        SelectObject(dc, before);
        ReleaseDC(control->window, dc);
        return;
    }
}

DWORD WINAPI check_window(void*)
{
    wchar_t name[64];
    swprintf(name, 64, FIT_MAPPING_FORMAT, GetCurrentProcessId());
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
    FitRequest* request = mapping != nullptr
                              ? static_cast<FitRequest*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0))
                              : nullptr;
    if (request != nullptr) {
        control_count = 0;
        collect_below(request->window);
        for (int c = 0; c < control_count; ++c)
            measure(request, &controls[c]);
        check_overlaps(request);
        measure_line_breaks(request);
        UnmapViewOfFile(request);
    }
    if (mapping != nullptr)
        CloseHandle(mapping);
    swprintf(name, 64, FIT_DONE_FORMAT, GetCurrentProcessId());
    HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (done != nullptr) {
        SetEvent(done);
        CloseHandle(done);
    }
    FreeLibraryAndExitThread(fit_module, 0);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    fit_module = instance;
    DisableThreadLibraryCalls(instance);
    HANDLE thread = CreateThread(nullptr, 0, check_window, nullptr, 0, nullptr);
    if (thread == nullptr)
        return FALSE;
    CloseHandle(thread);
    return TRUE;
}
