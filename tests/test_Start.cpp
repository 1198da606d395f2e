// SPDX-License-Identifier: MIT
#include <app/HomePageConfig.h>
#include <app/Start.h>

#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An environment of "NAME=value" entries; a name that is not listed is not set.
start::Environment environmentOf(const QStringList& entries) {
    // Filled once and then copied into the returned function, which therefore stays usable after
    // the entries are gone.
    std::map<std::string, std::string> values;
    for (const QString& entry : entries) {
        // Splits at the first "=", so a value may contain more of them. "LC_ALL=" gives the name
        // LC_ALL with an empty value, which is not the same as a name that is absent. If a name is
        // listed twice, the later entry wins.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        values[entry.left(equals).toStdString()] = entry.mid(equals + 1).toStdString();
    }
    // Tells unset from empty: nullopt for a name not in the map, an empty string for one listed
    // without a value. Several rows below depend on that difference.
    return [values](const char* name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

// The three endings of the English message. Which one is expected follows from the platforms asked
// for: a list with X alone or Wayland alone names just that display's variables.
const QString both = QStringLiteral(
    "; set DISPLAY (and XAUTHORITY) or WAYLAND_DISPLAY to a display of the desktop session");
const QString x11Only =
    QStringLiteral("; set DISPLAY (and XAUTHORITY) to a display of the desktop session");
const QString waylandOnly =
    QStringLiteral("; set WAYLAND_DISPLAY to a display of the desktop session");

} // namespace

// Runs the start-up decisions on invented environments and display probes, so the results do not
// depend on the desktop where the tests run. The data tables hold the rules, and the slots turn a
// row into the arguments of a call in the start namespace. The last two tests are different: they
// use the real system probes, against a socket made here and an X display expected to be absent.
class TestStart : public QObject {
    Q_OBJECT
private slots:
    void speaksJapanese_data();
    void speaksJapanese();
    void helpText_data();
    void helpText();
    void preferredPlatforms_data();
    void preferredPlatforms();
    void displayProblem_data();
    void displayProblem();
    void platformsAsked_data();
    void platformsAsked();
    void waylandProbe_data();
    void waylandProbe();
    void x11ProbeWithoutServer();
};

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides alone. Its value
// must name Japanese and either UTF-8 or no character set, because the answer selects text that is
// printed as UTF-8.
void TestStart::speaksJapanese_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("japanese");
    QTest::newRow("nothing set") << QStringList{} << false;
    QTest::newRow("LANG Japanese UTF-8") << QStringList{"LANG=ja_JP.UTF-8"} << true;
    QTest::newRow("LANG Japanese utf8") << QStringList{"LANG=ja_JP.utf8"} << true;
    QTest::newRow("LANG Japanese, no character set") << QStringList{"LANG=ja_JP"} << true;
    QTest::newRow("LANG language only") << QStringList{"LANG=ja"} << true;
    // The part after "@" does not disturb the reading of the character set before it.
    QTest::newRow("LANG with a modifier") << QStringList{"LANG=ja_JP.UTF-8@cjk"} << true;
    QTest::newRow("LANG C") << QStringList{"LANG=C"} << false;
    QTest::newRow("LANG English") << QStringList{"LANG=en_US.UTF-8"} << false;
    // A Japanese user, but a terminal in another encoding would show UTF-8 text as garbage, so
    // English is chosen.
    QTest::newRow("LANG Japanese in EUC-JP") << QStringList{"LANG=ja_JP.eucJP"} << false;
    QTest::newRow("LANG Japanese in Shift_JIS") << QStringList{"LANG=ja_JP.SJIS"} << false;
    // LC_ALL=C is a valid choice of its own and ends the search; LANG is not consulted.
    QTest::newRow("LC_ALL C before LANG Japanese")
        << QStringList{"LC_ALL=C", "LANG=ja_JP.UTF-8"} << false;
    QTest::newRow("LC_ALL Japanese before LC_MESSAGES English")
        << QStringList{"LC_ALL=ja_JP.UTF-8", "LC_MESSAGES=en_GB.UTF-8"} << true;
    QTest::newRow("LC_MESSAGES Japanese before LANG C")
        << QStringList{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"} << true;
    QTest::newRow("LC_MESSAGES C before LANG Japanese")
        << QStringList{"LC_MESSAGES=C", "LANG=ja_JP.UTF-8"} << false;
    // An empty value counts as unset, so the search goes on to LANG.
    QTest::newRow("empty LC_ALL and LC_MESSAGES are passed over")
        << QStringList{"LC_ALL=", "LC_MESSAGES=", "LANG=ja_JP.UTF-8"} << true;
    QTest::newRow("LC_CTYPE does not choose the language")
        << QStringList{"LC_CTYPE=ja_JP.UTF-8", "LANG=C.UTF-8"} << false;
}

void TestStart::speaksJapanese() {
    QFETCH(QStringList, environment);
    QFETCH(bool, japanese);
    QCOMPARE(start::speaksJapanese(environmentOf(environment)), japanese);
}

void TestStart::helpText_data() {
    QTest::addColumn<bool>("japanese");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("homePageLine");
    // The build's web page, or else the documentation where the package installs it: the test's
    // folder holds no copy of its own.
    const QString home = QStringLiteral(MIRELO_HOMEPAGE).isEmpty()
                             ? QStringLiteral("file://" MIRELO_DOCS_INSTALLED)
                             : QStringLiteral(MIRELO_HOMEPAGE);
    // The first and last lines are compared whole, so the usage line must open the text and the
    // home page must close it, in both languages.
    QTest::newRow("English") << false << "Usage: mirelo [--help | --version]"
                             << "Home page: " + home;
    QTest::newRow("Japanese") << true << "使い方: mirelo [--help | --version]"
                              << "ホームページ: " + home;
}

void TestStart::helpText() {
    QFETCH(bool, japanese);
    QFETCH(QString, firstLine);
    QFETCH(QString, homePageLine);
    const QString text = QString::fromStdString(start::helpText(japanese));
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // The closing newline is cut off first; otherwise the split would give an empty last entry and
    // lines.last() would not be the home page line.
    const QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), firstLine);
    QCOMPARE(lines.last(), homePageLine);
    // The two spaces on both sides match the option's own entry in the list, not its mention in
    // the usage line.
    for (const QString& option : {QStringLiteral("  --help  "), QStringLiteral("  --version  ")})
        QVERIFY2(text.contains(option), qPrintable(option));
    // Lines fit a terminal of 80 columns, a Japanese character taking two.
    for (const QString& line : lines) {
        int columns = 0;
        // Counts UTF-16 units from U+1100 upward as two columns. "使い方: mirelo" comes to 3 * 2 + 8
        // = 14. The rule is rough, but good enough for the characters in this text.
        for (const QChar c : line)
            columns += c.unicode() >= 0x1100 ? 2 : 1;
        // Strictly less than 80, so the longest line allowed takes 79 columns.
        QVERIFY2(columns < 80, qPrintable(line));
    }
}

// On a Wayland desktop with a DISPLAY, X comes first and Wayland second; without one the order is
// reversed. Outside a Wayland desktop, or when the user has chosen a platform, no list is given.
void TestStart::preferredPlatforms_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("platforms"); // empty: Qt's own choice stands
    QTest::newRow("no desktop") << QStringList{} << "";
    QTest::newRow("X11 desktop") << QStringList{"XDG_SESSION_TYPE=x11", "DISPLAY=:0"} << "";
    QTest::newRow("Wayland desktop with XWayland")
        << QStringList{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}
        << "xcb;wayland";
    // XDG_SESSION_TYPE is not needed: a set WAYLAND_DISPLAY is enough to recognise the desktop.
    QTest::newRow("Wayland display alone names the desktop")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:1"} << "xcb;wayland";
    QTest::newRow("Wayland desktop without XWayland")
        << QStringList{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"} << "wayland;xcb";
    // An empty DISPLAY counts as none, which puts Wayland first.
    QTest::newRow("empty DISPLAY is no XWayland")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY="} << "wayland;xcb";
    // QT_QPA_PLATFORM already holds the user's answer, and a list from here would override it.
    QTest::newRow("a platform chosen by the user stands")
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"} << "";
    QTest::newRow("an empty choice is none, as for Qt")
        << QStringList{"QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}
        << "xcb;wayland";
}

void TestStart::preferredPlatforms() {
    QFETCH(QStringList, environment);
    QFETCH(QString, platforms);
    // No list and an empty list both become an empty string here, so this test does not tell them
    // apart.
    QCOMPARE(QString::fromStdString(
                 start::preferredPlatforms(environmentOf(environment)).value_or(std::string())),
             platforms);
}

// Platforms are tried in the order asked for, and the first that can serve ends the search with an
// empty line. If none can, the line gives the reason for each one tried, followed by the hint on
// what to set. The three bool columns are the probes' answers, and they matter only when a probe
// is reached.
void TestStart::displayProblem_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("x11Opens");
    QTest::addColumn<bool>("waylandOpens");
    QTest::addColumn<bool>("waylandPlugin");
    QTest::addColumn<QStringList>("probed"); // the displays tried, in order
    QTest::addColumn<QString>("line");       // empty: the program goes on

    const QStringList program{"mirelo"};
    const QString no = QStringLiteral("mirelo: no display: ");
    // Both displays would open if tried, but with neither variable set there is no name to try, so
    // the probed list stays empty.
    QTest::newRow("nothing set") << program << QStringList{} << true << true << true
                                 << QStringList{}
                                 << no + "neither DISPLAY nor WAYLAND_DISPLAY is set" + both;
    QTest::newRow("X display opens") << program << QStringList{"DISPLAY=:0"} << true << false
                                     << false << QStringList{"x11 :0"} << "";
    QTest::newRow("X display cannot be opened")
        << program << QStringList{"DISPLAY=:5"} << false << true << true << QStringList{"x11 :5"}
        << no + "the X display \":5\" (DISPLAY) cannot be opened" + both;
    // The failure of X is not reported, since a later platform in the list serves. The Wayland
    // path is XDG_RUNTIME_DIR, a slash and the display's name.
    QTest::newRow("X fails, Wayland serves")
        << program
        << QStringList{"QT_QPA_PLATFORM=xcb;wayland", "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-1",
                       "XDG_RUNTIME_DIR=/run/user/1000"}
        << false << true << true << QStringList{"x11 :0", "wayland /run/user/1000/wayland-1"} << "";
    // The reasons stand in the order of the platforms, joined by "; ".
    QTest::newRow("X and Wayland fail")
        << program
        << QStringList{"QT_QPA_PLATFORM=xcb;wayland", "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-1",
                       "XDG_RUNTIME_DIR=/run/user/1000"}
        << false << false << true << QStringList{"x11 :0", "wayland /run/user/1000/wayland-1"}
        << no +
               "the X display \":0\" (DISPLAY) cannot be opened; the Wayland display "
               "\"wayland-1\" (WAYLAND_DISPLAY) cannot be opened" +
               both;
    // The compositor answers, yet Qt could not use it without its plugin, so the search goes on to
    // xcb. That has no DISPLAY, and both reasons end up in the line.
    QTest::newRow("Wayland display without Qt's plugin")
        << program
        << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=wayland-0",
                       "XDG_RUNTIME_DIR=/run/user/1000"}
        << true << true << false << QStringList{"wayland /run/user/1000/wayland-0"}
        << no + "Qt's Wayland platform plugin is not installed (qt6-wayland); DISPLAY is not set" +
               both;
    // WAYLAND_DISPLAY is set but not asked for, so it is neither tried nor mentioned, and the hint
    // leaves it out as well.
    QTest::newRow("the user's xcb names DISPLAY only")
        << program << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"} << true
        << true << true << QStringList{} << no + "DISPLAY is not set" + x11Only;
    // What follows the colon is options for the platform and does not belong to its name.
    QTest::newRow("xcb with options is xcb")
        << program << QStringList{"QT_QPA_PLATFORM=xcb:nograb", "DISPLAY=:0"} << true << false
        << false << QStringList{"x11 :0"} << "";
    // Such a platform needs no display, so nothing is probed and the program may go on.
    QTest::newRow("a platform without display")
        << program << QStringList{"QT_QPA_PLATFORM=offscreen"} << false << false << false
        << QStringList{} << "";
    // X is still tried first, as the list says; its failure no longer matters once offscreen is
    // reached.
    QTest::newRow("a platform without display after a failing one")
        << program << QStringList{"QT_QPA_PLATFORM=xcb;offscreen", "DISPLAY=:0"} << false << false
        << false << QStringList{"x11 :0"} << "";
    QTest::newRow("-platform before the environment")
        << QStringList{"mirelo", "-platform", "offscreen"} << QStringList{"QT_QPA_PLATFORM=xcb"}
        << false << false << false << QStringList{} << "";
    // The option is accepted with two dashes too, and it wins even where the environment's
    // platform would have needed no display.
    QTest::newRow("--platform before the environment")
        << QStringList{"mirelo", "--platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"}
        << false << false << false << QStringList{} << no + "DISPLAY is not set" + x11Only;
    // The name and its source both change: :7 is probed instead of :0, and the message says
    // (-display) so the user looks in the right place.
    QTest::newRow("-display before DISPLAY")
        << QStringList{"mirelo", "-display", ":7"} << QStringList{"DISPLAY=:0"} << false << false
        << false << QStringList{"x11 :7"}
        << no + "the X display \":7\" (-display) cannot be opened" + both;
    // A value that is already an absolute path is used as it stands, so no XDG_RUNTIME_DIR is
    // needed.
    QTest::newRow("Wayland socket by its path")
        << program << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=/tmp/compositor"}
        << false << true << true << QStringList{"wayland /tmp/compositor"} << "";
    // With WAYLAND_DISPLAY unset the name wayland-0 is assumed, and the runtime folder goes before
    // it.
    QTest::newRow("Wayland's default socket")
        << program << QStringList{"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=/run/user/7"} << false
        << true << true << QStringList{"wayland /run/user/7/wayland-0"} << "";
    // A relative name without XDG_RUNTIME_DIR gives no path to try. The probe is not called,
    // although it would have said yes, and the display is reported as one that cannot be opened.
    QTest::newRow("Wayland without a runtime folder")
        << program << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-1"} << true
        << true << true << QStringList{}
        << no + "the Wayland display \"wayland-1\" (WAYLAND_DISPLAY) cannot be opened" +
               waylandOnly;
    // In a Japanese locale, as --help: in Japanese where the terminal takes UTF-8.
    const QString jaNo = QStringLiteral("mirelo: ディスプレイがありません: ");
    // Opens with the Japanese full stop, which takes the place of the "; " before the English
    // hint.
    const QString jaBoth = QStringLiteral("。デスクトップセッションのディスプレイを指すように "
                                          "DISPLAY (と XAUTHORITY) または WAYLAND_DISPLAY "
                                          "を設定してください");
    QTest::newRow("Japanese, nothing set")
        << program << QStringList{"LANG=ja_JP.UTF-8"} << true << true << true << QStringList{}
        << jaNo + "DISPLAY も WAYLAND_DISPLAY も設定されていません" + jaBoth;
    QTest::newRow("Japanese, X display cannot be opened")
        << program << QStringList{"LC_ALL=ja_JP.utf8", "DISPLAY=:5"} << false << true << true
        << QStringList{"x11 :5"} << jaNo + "X ディスプレイ \":5\" (DISPLAY) を開けません" + jaBoth;
    // The same case as the English one above, but the two reasons are joined by "、".
    QTest::newRow("Japanese, X and Wayland fail")
        << program
        << QStringList{"LANG=ja_JP.UTF-8", "QT_QPA_PLATFORM=xcb;wayland", "DISPLAY=:0",
                       "WAYLAND_DISPLAY=wayland-1", "XDG_RUNTIME_DIR=/run/user/1000"}
        << false << false << true << QStringList{"x11 :0", "wayland /run/user/1000/wayland-1"}
        << jaNo +
               "X ディスプレイ \":0\" (DISPLAY) を開けません、Wayland ディスプレイ "
               "\"wayland-1\" (WAYLAND_DISPLAY) を開けません" +
               jaBoth;
    // Wayland alone is asked for, so the hint names just WAYLAND_DISPLAY. It is written out here
    // because no other Japanese row needs it.
    QTest::newRow("Japanese, Wayland without Qt's plugin")
        << program
        << QStringList{"LANG=ja_JP.UTF-8", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0",
                       "XDG_RUNTIME_DIR=/run/user/1000"}
        << true << true << false << QStringList{"wayland /run/user/1000/wayland-0"}
        << jaNo +
               "Qt の Wayland プラットフォームプラグイン (qt6-wayland) がインストールされていません"
               "。デスクトップセッションのディスプレイを指すように WAYLAND_DISPLAY "
               "を設定してください";
    // The language follows the same rule as the help text: Japanese is asked for, but not in
    // UTF-8.
    QTest::newRow("Japanese in EUC-JP stays English")
        << program << QStringList{"LANG=ja_JP.eucJP", "DISPLAY=:5"} << false << true << true
        << QStringList{"x11 :5"} << no + "the X display \":5\" (DISPLAY) cannot be opened" + both;
    // WAYLAND_SOCKET is the number of a connection that is already open. There is no display left
    // to find, so no probe runs and the probes' refusals have no effect.
    QTest::newRow("Wayland connection handed over")
        << program << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_SOCKET=5"} << false << false
        << false << QStringList{} << "";
}

void TestStart::displayProblem() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, x11Opens);
    QFETCH(bool, waylandOpens);
    QFETCH(bool, waylandPlugin);
    QFETCH(QStringList, probed);
    QFETCH(QString, line);

    // The probes write down what they are asked before they answer. This shows both the exact
    // names handed over and the point where the search stops.
    QStringList tried;
    start::DisplayProbe probe;
    probe.x11 = [&](const std::string& name) {
        tried << QStringLiteral("x11 ") + QString::fromStdString(name);
        return x11Opens;
    };
    probe.wayland = [&](const std::string& path) {
        tried << QStringLiteral("wayland ") + QString::fromStdString(path);
        return waylandOpens;
    };
    probe.waylandPlugin = [&] { return waylandPlugin; };
    std::vector<std::string> args;
    for (const QString& argument : arguments)
        args.push_back(argument.toStdString());

    QCOMPARE(QString::fromStdString(start::displayProblem(args, environmentOf(environment), probe)),
             line);
    // Compared as a whole list, so a wrong order, a needless attempt or a missing one fails the
    // row, even when the message is right.
    QCOMPARE(tried, probed);
}

// A new list is expected when X was asked for first and cannot serve but a later Wayland entry
// can; it then starts at Wayland. In the other rows the list stands, either because it already
// works or because there is a problem to report instead.
void TestStart::platformsAsked_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("x11Opens");
    QTest::addColumn<bool>("waylandOpens");
    QTest::addColumn<bool>("waylandPlugin");
    QTest::addColumn<QString>("platforms"); // "-": Qt's list stands
    QTest::addColumn<bool>("problem");

    const QStringList program{"mirelo"};
    // A desktop offering both displays but without QT_QPA_PLATFORM, so that rows can put their own
    // list in front of it.
    const QStringList waylandDesktop{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-1",
                                     "XDG_RUNTIME_DIR=/run/user/1000"};
    const QStringList throughX = QStringList{"QT_QPA_PLATFORM=xcb;wayland"} + waylandDesktop;
    QTest::newRow("X fails, Wayland serves: Wayland alone")
        << program << throughX << false << true << true << "wayland" << false;
    QTest::newRow("X opens: the list stands")
        << program << throughX << true << true << true << "-" << false;
    QTest::newRow("X and Wayland fail: the line, not a list")
        << program << throughX << false << false << true << "-" << true;
    // The Wayland display itself would open; the absent plugin alone makes this a problem.
    QTest::newRow("Wayland without Qt's plugin: the line, not a list")
        << program << throughX << false << true << false << "-" << true;
    QTest::newRow("Wayland first: the list stands")
        << program << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} + waylandDesktop << false << true
        << true << "-" << false;
    // The X probe would say yes, but without a DISPLAY it has nothing to open, so X drops out just
    // as it does after a failed attempt.
    QTest::newRow("DISPLAY not set before Wayland: Wayland alone")
        << program
        << QStringList{"QT_QPA_PLATFORM=xcb;wayland", "WAYLAND_DISPLAY=wayland-1",
                       "XDG_RUNTIME_DIR=/run/user/1000"}
        << true << true << true << "wayland" << false;
    // Both X entries go, the plain one and the one with options, and what is left keeps its order:
    // "xcb;wayland-egl;xcb:nograb;wayland" becomes "wayland-egl;wayland".
    QTest::newRow("every Wayland entry kept, in its order")
        << program
        << QStringList{"QT_QPA_PLATFORM=xcb;wayland-egl;xcb:nograb;wayland"} + waylandDesktop
        << false << true << true << "wayland-egl;wayland" << false;
    // Entries after Wayland that are not X remain as further choices for Qt.
    QTest::newRow("what follows Wayland stays after it")
        << program << QStringList{"QT_QPA_PLATFORM=xcb;wayland;offscreen"} + waylandDesktop << false
        << true << true << "wayland;offscreen" << false;
    // Qt prefers its command line to QT_QPA_PLATFORM, so a list handed over through the
    // environment would have no effect.
    QTest::newRow("-platform, which the environment cannot change, stands")
        << QStringList{"mirelo", "-platform", "xcb;wayland"} << waylandDesktop << false << true
        << true << "-" << false;
    QTest::newRow("a handed-over Wayland connection: the list stands")
        << program << QStringList{"QT_QPA_PLATFORM=xcb;wayland", "DISPLAY=:0", "WAYLAND_SOCKET=5"}
        << false << false << false << "-" << false;
    // offscreen comes before Wayland and needs no display, so the search ends there and Wayland is
    // not what serves.
    QTest::newRow("a platform without display after X: the list stands")
        << program << QStringList{"QT_QPA_PLATFORM=xcb;offscreen;wayland"} + waylandDesktop << false
        << true << true << "-" << false;
    // With no list in the environment, xcb is the one platform considered. Wayland would open
    // here, but it was not asked for, so the result is the message.
    QTest::newRow("Qt's own default, xcb, has no Wayland to fall back on")
        << program << waylandDesktop << false << true << true << "-" << true;
}

void TestStart::platformsAsked() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, x11Opens);
    QFETCH(bool, waylandOpens);
    QFETCH(bool, waylandPlugin);
    QFETCH(QString, platforms);
    QFETCH(bool, problem);

    start::DisplayProbe probe;
    // These probes give fixed answers and keep no record, because the order of attempts is already
    // checked in displayProblem.
    probe.x11 = [&](const std::string&) { return x11Opens; };
    probe.wayland = [&](const std::string&) { return waylandOpens; };
    probe.waylandPlugin = [&] { return waylandPlugin; };
    std::vector<std::string> args;
    for (const QString& argument : arguments)
        args.push_back(argument.toStdString());

    const start::DisplayChoice choice =
        start::chooseDisplay(args, environmentOf(environment), probe);
    // "-" stands for no list at all, so a row that expects the list to stand would fail if a list
    // came back, even an empty one.
    QCOMPARE(choice.platforms ? QString::fromStdString(*choice.platforms) : QStringLiteral("-"),
             platforms);
    // Just the presence of a message is checked here; its wording is covered by the displayProblem
    // table.
    QCOMPARE(!choice.problem.empty(), problem);
    // The line is the one displayProblem gives.
    QCOMPARE(choice.problem, start::displayProblem(args, environmentOf(environment), probe));
}

// A socket file stays on disk when its compositor dies. The second row makes sure that the file's
// existence alone does not count as a display.
void TestStart::waylandProbe_data() {
    QTest::addColumn<bool>("listening");
    QTest::newRow("a compositor listens") << true;
    QTest::newRow("a socket left behind") << false;
}

void TestStart::waylandProbe() {
    QFETCH(bool, listening);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("wayland-9")).toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Zeroed first, and the copy below leaves out the last byte, so the path is terminated by a
    // zero whatever its length.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file at the path. From here on it exists in both rows, but
    // connections are refused until listen is called.
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (listening)
        QCOMPARE(::listen(fd, 1), 0);
    // The answer is kept in a variable so that the socket can be closed before the comparison,
    // which returns from the function if it fails.
    const bool opened = start::systemProbe().wayland(path);
    ::close(fd);
    QCOMPARE(opened, listening);
    // A path with no file at all must be refused in the same quiet way.
    QVERIFY(!start::systemProbe().wayland(dir.filePath(QStringLiteral("none")).toStdString()));
}

void TestStart::x11ProbeWithoutServer() {
#if !defined(MIRELO_HAVE_X11)
    // Ends the test here in such a build, where the X probe cannot give the answer expected below.
    QSKIP("built without X11: Qt alone finds out");
#endif
    // A display number that no server takes: the connection fails at once.
    QVERIFY(!start::systemProbe().x11(":9731"));
}

// Uses a QCoreApplication, so these tests about absent displays can run on a machine that has
// none.
QTEST_GUILESS_MAIN(TestStart)
#include "test_Start.moc"
