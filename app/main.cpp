// SPDX-License-Identifier: MIT
// Mirelo: builds HTML tags for bulletin-board posts.

#include "Dialogs.h"
#include "Unit1.h"
#include <app/widgets/WindowStyle.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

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
} // namespace

int main(int argc, char* argv[]) {
    preferX11OnWayland();
    QApplication app(argc, argv);
    QApplication::setApplicationName(applicationTitle());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MireloIcon.xpm")));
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
    return QApplication::exec();
}
