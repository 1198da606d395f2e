// SPDX-License-Identifier: MIT
// The mark of a running copy on Windows: the named mutex. A second copy brings the first copy's
// window forward itself, so the first copy listens for nothing and activationRequested is never
// emitted here.
#include <platform/InstanceMarker.h>

#include "Guard.h"
#include "Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>
#include <cstdlib>

namespace platform {

using namespace win;

namespace {

// The window the second copy brings forward as its process ends, once its own window is gone
// and cannot take the front back.
HWND windowAtExit = nullptr;

void bringForwardAtExit() {
    if (windowAtExit)
        bringForward(windowAtExit);
    windowAtExit = nullptr;
}

// The text of the window further copies look for: the program file's name without its folder,
// cut at its first ".".
QString applicationTitle() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

// The window of the component that holds the marker: the first widget up its owners.
QWidget* ownersWindow(QObject* object) {
    for (; object; object = object->parent())
        if (auto* widget = qobject_cast<QWidget*>(object))
            return widget->window();
    return nullptr;
}

} // namespace

struct InstanceMarker::State {
    MutexMarker mutex;
    std::unique_ptr<ApplicationWindow> applicationWindow;
};

InstanceMarker::InstanceMarker(const QString& uniqueName, QObject* parent)
    : QObject(parent), uniqueName_(uniqueName), state_(std::make_unique<State>()) {}

InstanceMarker::~InstanceMarker() = default;

bool InstanceMarker::take() {
    const MarkerState found = state_->mutex.take(uniqueName_);
    if (found == MarkerState::Second)
        return false;
    if (found == MarkerState::Unmarked && uniqueName_.isEmpty())
        qCWarning(lcWinInstance) << "no name for the mutex: further copies will not be stopped";
    state_->applicationWindow = std::make_unique<ApplicationWindow>(applicationTitle());
    state_->applicationWindow->own(ownersWindow(parent()));
    return true;
}

bool InstanceMarker::holds() const {
    return state_->mutex.holds();
}

bool InstanceMarker::activateFirst(const QByteArray& token, int timeoutMs, QString* why) {
    Q_UNUSED(token);
    Q_UNUSED(timeoutMs);
    const QString name = searchNameFor(QCoreApplication::applicationFilePath());
    const HWND own = state_->applicationWindow ? state_->applicationWindow->handle() : nullptr;
    const HWND found = findFirstCopyWindow(name, own);
    if (!found) {
        if (why)
            *why = QStringLiteral("no window of class TApplication with the text ") + name;
        return false;
    }
    // Windows lets the process the user just started take the foreground; it passes that on to
    // the first copy now, while it still has it.
    DWORD process = 0;
    GetWindowThreadProcessId(found, &process);
    if (process && process != GetCurrentProcessId())
        AllowSetForegroundWindow(process);
    // The log that the bringing forward may write to is made first, so that it is destroyed
    // only after the exit handler has run.
    lcWinInstance();
    static const bool registered = std::atexit(bringForwardAtExit) == 0;
    windowAtExit = windowToActivate(found);
    if (!registered)
        bringForwardAtExit();
    return true;
}

QByteArray launchToken() {
    return {};
}

} // namespace platform
