// SPDX-License-Identifier: MIT
// Prints the title of Windows' foreground window (UTF-8, or nothing when there is none), as
// Wine itself sees it, for the whole-program checks: which window a program brought to the front
// is Wine's to know first; the X window manager follows it.
#include <windows.h>

#include <cstdio>

int main() {
    wchar_t title[256] = {};
    if (HWND window = GetForegroundWindow())
        GetWindowTextW(window, title, 256);
    char text[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, title, -1, text, sizeof text, nullptr, nullptr);
    std::printf("%s\n", text);
    return 0;
}
