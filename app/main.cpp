// SPDX-License-Identifier: MIT
// Mirelo: builds HTML tags for bulletin-board posts.

#include "About.h"
#include "ClipboardKeeper.h"
#include "Dialogs.h"
#include "ProgramPicture.h"
#include "SessionEnd.h"
#include "Unit1.h"
#include <app/widgets/WindowStyle.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QSessionManager>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {
// Qt's Wayland plugin cannot keep a window above the others, so on a Wayland desktop the window
// goes through XWayland, unless a platform was chosen explicitly.
void preferX11OnWayland() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const bool wayland =
        qgetenv("XDG_SESSION_TYPE") == "wayland" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (wayland && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// The answers to --help and --version, as installed programs give them: on standard output,
// before anything opens a display, reads the settings or looks for a running copy.
const char* const helpText =
    "Usage: mirelo [--help | --version]\n"
    "Builds HTML tags for bulletin-board posts in a small window that stays above the others.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the program's name and version and exit\n"
    "\n"
    "Other arguments are ignored, except the standard options of Qt (such as -platform).\n"
    "The settings are kept in Mirelo.ini: beside the program, or in the user's configuration\n"
    "folder (~/.config) when the program is installed or cannot write beside itself.\n";

// Returns the exit status when an argument asks for help or the version, -1 otherwise.
int answerInformationRequest(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        const bool version = std::strcmp(argv[i], "--version") == 0;
        if (!help && !version)
            continue;
        if (help)
            std::printf("%sHome page: %s\n", helpText, about::homePage.toUtf8().constData());
        else
            std::printf("Mirelo %s\n", MIRELO_VERSION);
        // A full disk or a closed pipe is a failure, not a silent success.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::perror("mirelo: standard output");
            return 1;
        }
        return 0;
    }
    return -1;
}
} // namespace

int main(int argc, char* argv[]) {
    if (const int status = answerInformationRequest(argc, argv); status >= 0)
        return status;
    preferX11OnWayland();
    // The desktop entry's name: Wayland's app id, so the desktop pairs the window with its entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(MIRELO_APP_ID));
    // Made before the application object: it acts once that object is gone.
    ClipboardKeeper clipboardKeeper;
    QApplication app(argc, argv);
    clipboardKeeper.watch();
    QApplication::setApplicationName(applicationTitle());
    QApplication::setWindowIcon(QIcon(programPicture()));
    QApplication::setStyle(new WindowStyle);

    // Qt's own dialogs speak the window's language whatever the locale.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // A failure while the window is being built ends the start-up with its message.
    std::unique_ptr<TForm1> Form1;
    try {
        Form1 = std::make_unique<TForm1>();
    } catch (const std::exception& e) {
        showApplicationError(nullptr, QString::fromUtf8(e.what()));
        return 1;
    }
    if (!Form1->isSecondCopy())
        Form1->show();

    // The session's end closes the program as a close does, the copied text kept, but asks
    // nothing: the session manager's save request saves, a signal saves and ends the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, Form1.get(),
                     [&Form1](QSessionManager&) { Form1->saveForSessionEnd(); });
    SessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &SessionEnd::requested, Form1.get(), [&Form1](int signal) {
        static bool ending = false;
        if (std::exchange(ending, true))
            return;
        ::alarm(5); // gone within 5 s, whatever the save or the clipboard's hand-over does
        Form1->saveForSessionEnd();
        QCoreApplication::exit(128 + signal);
    });
    return QApplication::exec();
}
