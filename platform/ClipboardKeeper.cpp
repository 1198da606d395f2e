// SPDX-License-Identifier: MIT
#include "ClipboardKeeper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

void ClipboardKeeper::watch() {
    if (keepsTexts())
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { note(); });
}

void ClipboardKeeper::note() {
    const QClipboard* board = QGuiApplication::clipboard();
    if (!board->ownsClipboard())
        return;
    const QMimeData* data = board->mimeData(QClipboard::Clipboard);
    // An empty text leaves nothing to paste: no process is kept for it.
    if (!data || !data->hasText() || data->text().isEmpty())
        return;
    noted_ = noteOwner(data->text());
}

ClipboardKeeper::~ClipboardKeeper() {
    // Only once the application object is gone: Qt has offered the text to a clipboard manager
    // by then, and its connection to the display has closed.
    if (noted_ && !QCoreApplication::instance())
        keepAfterExit();
}

} // namespace platform
