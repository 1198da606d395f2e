// SPDX-License-Identifier: MIT
#include "Start.h"

#include "About.h"

#include <platform/DisplayCheck.h>

#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace start {

namespace {

// Answers --help and --version, proposes a platform list for Qt, and works out before Qt starts
// whether a display on the list can be opened. The display decisions take the environment and the
// probes as functions, and processEnvironment and systemProbe supply the real ones. chooseDisplay
// walks the platforms in Qt's order and gathers a phrase for each failure; noDisplayLine joins the
// phrases in the language that speaksJapanese picks. Variables read through value() count as unset
// when they are empty.
std::string value(const Environment& environment, const char* name) {
    return environment(name).value_or(std::string());
}

const char* const helpEnglish =
    "Usage: mirelo [--help | --version]\n"
    "Builds HTML tags for bulletin-board posts in a small window that stays above\n"
    "the others.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the program's name and version and exit\n"
    "\n"
    "Other arguments are ignored, except the standard options of Qt (such as\n"
    "-platform). The settings are kept in Mirelo.ini: beside the program, or in the\n"
    "user's configuration folder (~/.config) when the program is installed or cannot\n"
    "write beside itself.\n"
    "Home page: ";

const char* const helpJapanese =
    "使い方: mirelo [--help | --version]\n"
    "掲示板への書き込みに使うHTMLタグを、ほかのウィンドウより手前に表示される\n"
    "小さなウィンドウで作ります。\n"
    "\n"
    "  --help     このヘルプを表示して終了します\n"
    "  --version  プログラムの名前とバージョンを表示して終了します\n"
    "\n"
    "ほかの引数は無視します。ただし、Qt の標準オプション (-platform など) は\n"
    "使えます。\n"
    "設定は Mirelo.ini に保存します。保存先はプログラムと同じフォルダーですが、\n"
    "インストールしたプログラムや、そのフォルダーに書き込めないときは\n"
    "ユーザーの設定フォルダー (~/.config) です。\n"
    "ホームページ: ";

// The parts of the line that says no display can be opened, in the language of --help.
struct ProblemTexts {
    const char* start;
    const char* noneSet;
    const char* displayUnset;
    const char* xDisplay; // then the name, the variable or option, then cannotOpen
    const char* waylandUnset;
    const char* waylandDisplay;
    // Starts with the bracket that closes the one chooseDisplay opens after the display's name, as
    // in: the X display ":9" (DISPLAY) cannot be opened.
    const char* cannotOpen;
    const char* noPlugin;
    const char* between;
    const char* setStart;
    const char* setX11;
    const char* setOr;
    // Follows the variable names, so that one order of assembly suits both languages, though
    // Japanese puts its verb last.
    const char* setEnd;
};

// Filled by position: the strings must stand in the order of the members above. They all have the
// same type, so a swapped pair would still compile and only garble the message.
const ProblemTexts problemEnglish{
    "mirelo: no display: ",
    "neither DISPLAY nor WAYLAND_DISPLAY is set",
    "DISPLAY is not set",
    "the X display \"",
    "WAYLAND_DISPLAY is not set",
    "the Wayland display \"",
    ") cannot be opened",
    "Qt's Wayland platform plugin is not installed (qt6-wayland)",
    "; ",
    "; set ",
    "DISPLAY (and XAUTHORITY)",
    " or ",
    " to a display of the desktop session",
};

const ProblemTexts problemJapanese{
    "mirelo: ディスプレイがありません: ",
    "DISPLAY も WAYLAND_DISPLAY も設定されていません",
    "DISPLAY が設定されていません",
    "X ディスプレイ \"",
    "WAYLAND_DISPLAY が設定されていません",
    "Wayland ディスプレイ \"",
    ") を開けません",
    "Qt の Wayland プラットフォームプラグイン (qt6-wayland) がインストールされていません",
    "、",
    "。デスクトップセッションのディスプレイを指すように ",
    "DISPLAY (と XAUTHORITY)",
    " または ",
    " を設定してください",
};

// A platform of Qt's list that needs a display, and how to reach it.
enum class Kind { X11, Wayland, Other };

Kind kindOf(const std::string& platform) {
    const std::string name = platform.substr(0, platform.find(':')); // "xcb:option" is xcb
    if (name == "xcb")
        return Kind::X11;
    // A prefix test, so that variants such as "wayland-egl" count as Wayland too.
    if (name.rfind("wayland", 0) == 0)
        return Kind::Wayland;
    return Kind::Other;
}

// Empty entries are dropped: "xcb;;wayland" gives two parts, and an empty list gives none.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (;;) {
        const auto to = list.find(';', from);
        // For the last part "to" is npos; the length is then still far larger than the text, and
        // substr stops at its end.
        const std::string part = list.substr(from, to - from);
        if (!part.empty())
            parts.push_back(part);
        if (to == std::string::npos)
            return parts;
        from = to + 1;
    }
}

// The value of a Qt option given as "-name value" or "--name value", the last one winning.
std::optional<std::string> option(const std::vector<std::string>& arguments, const char* name) {
    std::optional<std::string> found;
    // Starts at 1 to pass over the program's name, and stops one short of the end because an
    // option without a value after it is ignored.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A match also steps over its value, so that a value is not itself read as an option. With
        // "-platform xcb -platform wayland" the result is "wayland".
        if (argument == std::string("-") + name || argument == std::string("--") + name)
            found = arguments[++i];
    }
    return found;
}

// The line for a start that finds no display: what failed, and which variables to set.
std::string noDisplayLine(const ProblemTexts& text, bool nothingSet,
                          const std::vector<std::string>& failures, bool x11, bool wayland) {
    // With Qt's default list and neither variable set, the English line reads: mirelo: no display:
    // neither DISPLAY nor WAYLAND_DISPLAY is set; set DISPLAY (and XAUTHORITY) or WAYLAND_DISPLAY
    // to a display of the desktop session.
    std::string line = text.start;
    if (nothingSet)
        line += text.noneSet;
    else
        for (std::size_t i = 0; i < failures.size(); ++i)
            line += (i ? text.between : "") + failures[i];
    line += text.setStart;
    if (x11)
        line += text.setX11;
    if (x11 && wayland)
        line += text.setOr;
    if (wayland)
        line += "WAYLAND_DISPLAY";
    return line + text.setEnd;
}

} // namespace

Environment processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        // The text is copied because a later change to the environment may invalidate the pointer
        // getenv returns.
        if (const char* text = std::getenv(name))
            return std::string(text);
        return std::nullopt;
    };
}

bool speaksJapanese(const Environment& environment) {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = value(environment, name);
        if (!locale.empty())
            break;
    }
    if (locale.rfind("ja", 0) != 0)
        return false;
    const auto dot = locale.find('.');
    if (dot == std::string::npos)
        return true;
    // In "ja_JP.UTF-8@x" the dot is at 5 and the "@" at 11, so 11 - 5 - 1 = 5 characters are
    // taken: "UTF-8". Without an "@" the length is huge and substr takes the rest. "ja_JP.eucJP"
    // fails the comparison below and gets English.
    const QString codeset =
        QString::fromStdString(locale.substr(dot + 1, locale.find('@') - dot - 1));
    return codeset.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0 ||
           codeset.compare(QStringLiteral("utf8"), Qt::CaseInsensitive) == 0;
}

std::string helpText(bool japanese) {
    return std::string(japanese ? helpJapanese : helpEnglish) + about::homePage.toStdString() +
           "\n";
}

std::optional<int> answerInformationRequest(int argc, char* argv[], const char* version) {
    // The first of the two options on the command line decides; other arguments before it are
    // passed over and those after it are not looked at.
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (!help && std::strcmp(argv[i], "--version") != 0)
            continue;
        if (help)
            std::fputs(helpText(speaksJapanese(processEnvironment())).c_str(), stdout);
        else
            std::printf("Mirelo %s\n", version);
        // A full disk or a closed pipe is a failure, not a silent success.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::perror("mirelo: standard output");
            return 1;
        }
        return 0;
    }
    return std::nullopt;
}

std::optional<std::string> preferredPlatforms(const Environment& environment) {
    // A platform list the user has set is not overridden.
    if (!value(environment, "QT_QPA_PLATFORM").empty())
        return std::nullopt;
    // Either sign is enough, since one may be present without the other.
    const bool wayland = value(environment, "XDG_SESSION_TYPE") == "wayland" ||
                         !value(environment, "WAYLAND_DISPLAY").empty();
    if (!wayland)
        return std::nullopt;
    // Without DISPLAY there is no XWayland to go through.
    if (value(environment, "DISPLAY").empty())
        return std::string("wayland;xcb");
    return std::string("xcb;wayland");
}

DisplayProbe systemProbe() {
    DisplayProbe probe;
    probe.x11 = platform::x11DisplayOpens;
    probe.wayland = platform::waylandDisplayOpens;
    probe.waylandPlugin = [] {
        // Where Qt looks for platform plugins: its own folder, and the folders the user adds.
        QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                            QStringLiteral("/platforms")};
        for (const QString& folder :
             qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
            folders << folder + QStringLiteral("/platforms");
        // This variable names the folder of the platform plugins itself, so nothing is appended.
        // When it is unset the entry is empty, and the loop below must skip it: an empty QDir path
        // means the current folder.
        folders << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
        for (const QString& folder : folders)
            if (!folder.isEmpty() &&
                !QDir(folder).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
                return true;
        return false;
    };
    return probe;
}

std::string displayProblem(const std::vector<std::string>& arguments,
                           const Environment& environment, const DisplayProbe& probe) {
    return chooseDisplay(arguments, environment, probe).problem;
}

// Returns with an empty problem at the first platform that can start. The failures gathered on the
// way are put into a line only when the whole list has been tried in vain.
DisplayChoice chooseDisplay(const std::vector<std::string>& arguments,
                            const Environment& environment, const DisplayProbe& probe) {
    // The list Qt tries, in the order it tries it: the command line's, the environment's, or its
    // own default, xcb (where Qt itself picks Wayland, QT_QPA_PLATFORM is already set).
    const std::optional<std::string> fromArguments = option(arguments, "platform");
    const std::string fromEnvironment = value(environment, "QT_QPA_PLATFORM");
    const bool chosen = fromArguments || !fromEnvironment.empty();
    const std::vector<std::string> platforms = split(fromArguments ? *fromArguments
                                                     : chosen      ? fromEnvironment
                                                                   : std::string("xcb"));
    // An empty -platform value or a list of bare semicolons leads here; there is nothing to probe,
    // and Qt's own handling stands.
    if (platforms.empty())
        return {};

    const ProblemTexts& text = speaksJapanese(environment) ? problemJapanese : problemEnglish;
    const std::optional<std::string> displayArgument = option(arguments, "display");
    // A -display option replaces DISPLAY, as it does for Qt's X11 platform.
    const std::string display = displayArgument ? *displayArgument : value(environment, "DISPLAY");
    const std::string waylandDisplay = value(environment, "WAYLAND_DISPLAY");
    bool triesX11 = false;
    bool triesWayland = false;
    std::vector<std::string> failures;
    for (const std::string& platform : platforms) {
        switch (kindOf(platform)) {
        case Kind::Other:
            // A platform of neither kind ends the check without a problem, even after an X or
            // Wayland failure earlier in the list.
            return {};
        case Kind::X11:
            // A second X entry would probe the same display again and repeat its failure in the
            // line. The break leaves the switch, and the loop goes on to the next platform.
            if (triesX11)
                break;
            triesX11 = true;
            if (display.empty()) {
                failures.push_back(text.displayUnset);
                break;
            }
            if (probe.x11(display))
                return {};
            // Names where the display's name came from, so the user knows whether to correct the
            // option or the variable.
            failures.push_back(text.xDisplay + display + "\" (" +
                               (displayArgument ? "-display" : "DISPLAY") + text.cannotOpen);
            break;
        case Kind::Wayland: {
            if (triesWayland)
                break;
            triesWayland = true;
            if (!value(environment, "WAYLAND_SOCKET").empty()) // a connection handed over
                return {};
            // As the Wayland library finds its display: by name in the runtime folder.
            const std::string name = waylandDisplay.empty() ? "wayland-0" : waylandDisplay;
            const std::string runtime = value(environment, "XDG_RUNTIME_DIR");
            // "wayland-1" with the runtime folder "/run/user/1000" gives
            // "/run/user/1000/wayland-1", while an absolute name is used as it stands. A relative
            // name without a runtime folder gives an empty path, which counts as a failure without
            // a probe.
            const std::string path = name[0] == '/'    ? name
                                     : runtime.empty() ? ""
                                                       : runtime + "/" + name;
            if (path.empty() || !probe.wayland(path)) {
                // With the variable unset the default name was tried, but the user is told about
                // the variable, which is what they can set.
                failures.push_back(waylandDisplay.empty()
                                       ? std::string(text.waylandUnset)
                                       : text.waylandDisplay + waylandDisplay +
                                             "\" (WAYLAND_DISPLAY" + text.cannotOpen);
                break;
            }
            // Asked only after the display has opened, so the plugin is named as missing only
            // where the display itself was not the obstacle.
            if (!probe.waylandPlugin()) {
                failures.push_back(text.noPlugin);
                break;
            }
            // Qt would print its failure on the X display before it goes on to Wayland: where the
            // environment's list is the one Qt tries, Qt is asked for that list without X.
            if (!triesX11 || fromArguments)
                return {};
            // Drops X entries anywhere in the list and keeps the others in order, with their
            // options: "xcb;wayland-egl;wayland" becomes "wayland-egl;wayland".
            std::string withoutX11;
            for (const std::string& each : platforms)
                if (kindOf(each) != Kind::X11)
                    withoutX11 += (withoutX11.empty() ? "" : ";") + each;
            return {std::string(), withoutX11};
        }
        }
    }

    // Where the program chooses, setting WAYLAND_DISPLAY brings Wayland in too.
    if (!chosen)
        triesWayland = true;
    // The short form is kept for Qt's default list. A chosen list may try just one of the two
    // systems, so its own failures are named: "-platform xcb" without DISPLAY says that DISPLAY is
    // not set and asks for that variable alone.
    const bool nothingSet = !chosen && display.empty() && waylandDisplay.empty();
    return {noDisplayLine(text, nothingSet, failures, triesX11, triesWayland), std::nullopt};
}

} // namespace start
