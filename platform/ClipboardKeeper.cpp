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

void ClipboardKeeper::windowClosing() {
    if (handedOver_ || !keepsTexts() || !handsOverOnlyWhileActive())
        return;
    note();
    if (!noted_)
        return;
    const Outcome outcome = keep();
    // A failed attempt is made again at the end, as where the window's going changes nothing.
    handedOver_ = outcome != Outcome::Failed;
    // A clipboard manager's taking the text over is passed on only while the window is there.
    if (outcome == Outcome::Kept)
        awaitManager();
}

void ClipboardKeeper::note() {
    if (handedOver_)
        return;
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
    if (noted_ && !handedOver_ && !QCoreApplication::instance())
        keep();
}

} // namespace platform
