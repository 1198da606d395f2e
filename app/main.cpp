// SPDX-License-Identifier: MIT
// Mirelo: builds HTML tags for bulletin-board posts.

#include "Dialogs.h"
#include "ProgramPicture.h"
#include "Start.h"
#include "Unit1.h"
#include <app/widgets/WindowStyle.h>
#include <platform/ClipboardKeeper.h>
#include <platform/DisplayCheck.h>
#include <platform/SessionEnd.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QSessionManager>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (const auto status = start::answerInformationRequest(argc, argv, MIRELO_VERSION))
        return *status;
    const start::Environment environment = start::processEnvironment();
    if (const auto platforms = start::preferredPlatforms(environment))
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platforms));
    // Without a display Qt would abort the program, naming its plugins rather than the display.
    if (platform::checksDisplays()) {
        const start::DisplayChoice choice = start::chooseDisplay(
            std::vector<std::string>(argv, argv + argc), environment, start::systemProbe());
        if (!choice.problem.empty()) {
            std::fprintf(stderr, "%s\n", choice.problem.c_str());
            return 1;
        }
        if (choice.platforms)
            qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*choice.platforms));
    }
    // The desktop entry's name: Wayland's app id, so the desktop pairs the window with its entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(MIRELO_APP_ID));
    // Made before the application object: it acts once that object is gone.
    platform::ClipboardKeeper clipboardKeeper;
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
    QObject::connect(Form1.get(), &TForm1::closing, Form1.get(),
                     [&clipboardKeeper] { clipboardKeeper.windowClosing(); });

    // The session's end closes the program as a close does, the copied text kept, but asks
    // nothing: the session manager's save request saves, a signal saves and ends the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, Form1.get(),
                     [&Form1](QSessionManager&) { Form1->saveForSessionEnd(); });
    // Once one arrives, further requests are left unanswered until the program has ended.
    platform::SessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &platform::SessionEnd::requested, Form1.get(),
                     [&Form1, &sessionEnd](int signal) {
                         // Gone within 5 s, whatever the save or the clipboard's hand-over does.
                         sessionEnd.endWithin(5);
                         Form1->saveForSessionEnd();
                         QCoreApplication::exit(128 + signal);
                     });
    return QApplication::exec();
}
