// Says where a program's window is, as Windows sees it: the frame of the
// first visible top-level window with the given title, the work area of its
// monitor (the taskbar left out) and the monitor's DPI, all in physical
// pixels (this program is DPI aware, so Windows does not scale what it
// reports). The Wine window checks run it beside RQ58.exe.
//
//   window-rect TITLE [SECONDS]
//       waits up to SECONDS (default 20) for the window, then prints one line
//       "window L T R B work L T R B dpi N" and exits 0; exits 1 when no such
//       window showed.
//   window-rect --size W H TITLE
//       gives the window that outer size, as a drag of its corner would.
//   window-rect --close TITLE
//       asks the window to close, as its close button does, and waits up to
//       20 seconds for it to go.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

struct Search
{
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK visit (HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<Search*> (data);
    wchar_t text[256] = {};
    if (IsWindowVisible (window) && GetWindowTextW (window, text, 256) > 0 && std::wcscmp (text, search.title) == 0)
    {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

void makeDpiAware()
{
    // Per-monitor awareness where the system has it (Windows 10, Wine 8), else the system's DPI.
    using SetContext = BOOL (WINAPI*) (HANDLE);
    if (auto* user = GetModuleHandleW (L"user32.dll"))
        if (auto set = reinterpret_cast<SetContext> (
                reinterpret_cast<void*> (GetProcAddress (user, "SetProcessDpiAwarenessContext"))))
            if (set (reinterpret_cast<HANDLE> (static_cast<LONG_PTR> (-4)))) // PER_MONITOR_AWARE_V2
                return;
    SetProcessDPIAware();
}

HWND findWindow (const wchar_t* title, double seconds)
{
    const auto until = GetTickCount64() + static_cast<ULONGLONG> (seconds * 1000.0);
    Search search { title, nullptr };
    for (;;)
    {
        EnumWindows (visit, reinterpret_cast<LPARAM> (&search));
        if (search.found != nullptr || GetTickCount64() > until)
            return search.found;
        Sleep (100);
    }
}

int usage()
{
    std::fprintf (stderr, "usage: window-rect TITLE [SECONDS] | --size W H TITLE | --close TITLE\n");
    return 2;
}

} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc < 2)
        return usage();
    makeDpiAware();
    const std::wstring verb = argv[1];
    if ((verb == L"--size" && argc != 5) || (verb == L"--close" && argc != 3))
        return usage();
    const auto* title = verb == L"--size" ? argv[4] : verb == L"--close" ? argv[2] : argv[1];
    const auto window =
        findWindow (title, verb == L"--size" || verb == L"--close" || argc < 3 ? 20.0 : std::wcstod (argv[2], nullptr));
    if (window == nullptr)
    {
        std::fprintf (stderr, "no visible window titled %ls\n", title);
        return 1;
    }

    if (verb == L"--size")
    {
        const auto width = std::wcstol (argv[2], nullptr, 10), height = std::wcstol (argv[3], nullptr, 10);
        return SetWindowPos (window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
    }
    if (verb == L"--close")
    {
        PostMessageW (window, WM_CLOSE, 0, 0);
        for (int i = 0; i < 200 && IsWindow (window); ++i)
            Sleep (100);
        return IsWindow (window) ? 1 : 0;
    }

    RECT frame {};
    GetWindowRect (window, &frame);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof (monitor);
    GetMonitorInfoW (MonitorFromWindow (window, MONITOR_DEFAULTTONEAREST), &monitor);
    const auto& work = monitor.rcWork;
    HDC screen = GetDC (nullptr);
    const auto dpi = GetDeviceCaps (screen, LOGPIXELSX);
    ReleaseDC (nullptr, screen);

    std::printf ("window %ld %ld %ld %ld work %ld %ld %ld %ld dpi %d\n", frame.left, frame.top, frame.right,
                 frame.bottom, work.left, work.top, work.right, work.bottom, dpi);
    std::fflush (stdout);
    return 0;
}
