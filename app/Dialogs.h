// SPDX-License-Identifier: MIT
#pragma once
// Every modal dialog and shell call of the window goes through these seams, so that a test can
// answer them in place of a user.

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

struct DialogSeams {
    // Returns the accepted colour, or nothing when the user cancels.
    std::function<std::optional<QColor>(QWidget* parent, const QColor& initial)> chooseColor;
    // Returns the chosen file's path, or nothing when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& nameFilter,
                                         const QString& lastFile)>
        openFile;
    // The application's error box: title, message, one OK button, the error icon.
    std::function<void(QWidget* parent, const QString& title, const QString& message)> showError;
    // A question with the standard Yes and No buttons, No the default; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& question)> askYesNo;
    // A modal About box owned by parent: the system's own where it has one, else a message box
    // with the platform's default picture.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showAbout;
    // Opens an address in the user's default browser; the result is not looked at.
    std::function<void(const QUrl& url)> openUrl;
};

// The seams in use; they start with the real dialogs.
DialogSeams& dialogs();
DialogSeams realDialogs();

// The application title: the program file's name without its folder, cut at its first full stop,
// every letter after the first in lower case.
QString applicationTitleFor(const QString& programPath);
QString applicationTitle();

// The text the error box shows: a full stop is added when the last character sorts above ".".
QString errorBoxText(const QString& message);
void showApplicationError(QWidget* parent, const QString& message);

// Runs one event handler; a failure ends it and is reported in the error box.
template <typename F> void runHandler(QWidget* parent, F&& handler);

// The colour chooser of the font page: opens on the colour last accepted.
class TColorDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QColor Color = Qt::black;
    bool Execute(QWidget* parent);
};

// The open-file dialog of the image page: one filter, remembers the last chosen file.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Filter; // "description|pattern;pattern"
    QString FileName;
    bool Execute(QWidget* parent);
    // The filter as a Qt name filter: "description (*.a *.b)".
    static QString qtNameFilter(const QString& filter);
};

#include <exception>
template <typename F> void runHandler(QWidget* parent, F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showApplicationError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        showApplicationError(parent, QStringLiteral("Unknown error"));
    }
}
