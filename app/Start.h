// SPDX-License-Identifier: MIT
#pragma once
// What the program settles before it opens a window: the answers to --help and --version, the
// platforms it asks Qt for, and whether any display that Qt will try can be opened at all. Qt
// itself aborts the program when no platform starts, with a message that names its plugins
// rather than the display.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace start {

// One environment variable: its value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;
// The process's own environment.
Environment processEnvironment();

// Whether the locale for messages asks for Japanese: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty starts with "ja", and names UTF-8 or no character set (the answers
// are UTF-8 text, which a terminal in EUC-JP or Shift_JIS would garble).
bool speaksJapanese(const Environment& environment);
// The answer to --help, in Japanese or in English, ending with the home page's line.
std::string helpText(bool japanese);
// When an argument asks for help or the version (VERSION), prints the answer on standard output
// and returns the exit status; nothing otherwise.
std::optional<int> answerInformationRequest(int argc, char* argv[], const char* version);

// The platform list to ask Qt for (the value of QT_QPA_PLATFORM), or nothing where Qt's own
// choice stands: on a Wayland desktop the window goes through XWayland, since Qt's Wayland
// platform cannot keep a window above the others, with Wayland next so that a failed X
// connection does not end the program.
std::optional<std::string> preferredPlatforms(const Environment& environment);

// Whether a display can be opened: an X display by its name, a Wayland display by its socket's
// path; and whether Qt's Wayland platform plugin is there to use one.
struct DisplayProbe {
    std::function<bool(const std::string& name)> x11;
    std::function<bool(const std::string& socketPath)> wayland;
    std::function<bool()> waylandPlugin;
};
// The probes of the running system (platform/DisplayCheck.h; the X display's is true where the
// program is built without X11, leaving it to Qt).
DisplayProbe systemProbe();

// The one line to print when none of the platforms that Qt will try (from -platform,
// QT_QPA_PLATFORM or Qt's default) can open its display: what failed, and what to set. Empty when
// one can, and when a platform that needs no display (offscreen, vnc...) is on the list.
std::string displayProblem(const std::vector<std::string>& arguments,
                           const Environment& environment, const DisplayProbe& probe);

// What the start settles about the displays: the line displayProblem gives, and the platform list
// to ask Qt for in place of the one it would try. Where the X display that the list tries first
// cannot be opened but its Wayland display can, that is the list without its X entries ("wayland"
// for "xcb;wayland"), so that Qt says nothing about a failed X platform; nothing where Qt's list
// stands (and always with -platform, which the environment cannot change).
struct DisplayChoice {
    std::string problem;
    std::optional<std::string> platforms;
};
DisplayChoice chooseDisplay(const std::vector<std::string>& arguments,
                            const Environment& environment, const DisplayProbe& probe);

} // namespace start
