// SPDX-License-Identifier: MIT
#include "Dialogs.h"

#include <platform/AboutBox.h>

#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

// Puts the window's modal dialogs behind a table of replaceable functions and turns their answers
// into state or text. The table is filled here with Qt's own dialogs, and the rest of the code
// looks an entry up at each call, so a replaced entry takes effect from the next call on. The two
// Execute methods store the user's choice only after it is accepted, which makes it the starting
// point of the next opening. An error message gets its title and its closing full stop before it
// reaches showError.
DialogSeams realDialogs() {
    DialogSeams d;
    d.chooseColor = [](QWidget* parent, const QColor& initial) -> std::optional<QColor> {
        QColorDialog dialog(initial, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.selectedColor();
    };
    d.openFile = [](QWidget* parent, const QString& nameFilter,
                    const QString& lastFile) -> std::optional<QString> {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // The typed file need not exist.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(nameFilter);
        if (!lastFile.isEmpty())
            dialog.selectFile(lastFile);
        // The check for an empty list guards constFirst(), which needs at least one element.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    d.showError = [](QWidget* parent, const QString& title, const QString& message) {
        QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, parent);
        // By default Qt guesses the format, so a message that contains HTML tags could be rendered
        // instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    d.askYesNo = [](QWidget* parent, const QString& title, const QString& question) {
        QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                        parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::No);
        // Closing the box without pressing Yes counts as No.
        return box.exec() == QMessageBox::Yes;
    };
    d.showAbout = [](QWidget* parent, const QString& title, const QString& text) {
        // The system's own box where it has one.
        if (platform::showSystemAboutBox(parent, title, text))
            return;
        QMessageBox box(QMessageBox::Information, title, title + QLatin1Char('\n') + text,
                        QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    d.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return d;
}

// Built on the first call. The reference is to the one shared table, so an entry assigned through
// it changes for every caller.
DialogSeams& dialogs() {
    static DialogSeams seams = realDialogs();
    return seams;
}

QString applicationTitleFor(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    // Cutting at the first full stop, not the last, turns "/opt/MIRELO.x86.bin" into "MIRELO" and
    // then "Mirelo". A name that starts with a full stop ends up empty.
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle() {
    return applicationTitleFor(QCoreApplication::applicationFilePath());
}

QString errorBoxText(const QString& message) {
    // "Failed" becomes "Failed.", while "Done." and "Stop!" stay as they are, since "!" sorts
    // below the full stop. "Why?" does get one, because "?" sorts above it.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showApplicationError(QWidget* parent, const QString& message) {
    dialogs().showError(parent, applicationTitle(), errorBoxText(message));
}

bool TColorDialog::Execute(QWidget* parent) {
    const auto chosen = dialogs().chooseColor(parent, Color);
    if (!chosen)
        return false;
    Color = *chosen;
    return true;
}

bool TOpenDialog::Execute(QWidget* parent) {
    const auto chosen = dialogs().openFile(parent, qtNameFilter(Filter), FileName);
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

QString TOpenDialog::qtNameFilter(const QString& filter) {
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    // "Images|*.gif;*.jpg" becomes "Images (*.gif *.jpg)". Skipping empty parts keeps a trailing
    // semicolon from adding an empty pattern.
    QStringList patterns = filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return filter.left(bar) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}
