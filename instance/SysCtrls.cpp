// SPDX-License-Identifier: MIT
#include "SysCtrls.h"

#include "Log.h"

#include <platform/InstanceMarker.h>
#include <platform/WindowFront.h>

#include <QApplication>
#include <QWidget>

namespace {

// Lets the first copy of the program run on and makes a later one quit or throw. Loaded() tries to
// take the marker and keeps the outcome in duplicate_; in the first copy the marker's signal then
// leads to comeToFront(). This count is a plain int shared by all components, so they must be
// created and destroyed on one thread.
int instanceCount = 0;

// Ends the event loop once it runs. Posted again after each exit, so a modal loop that runs
// before the main one cannot use the request up: every loop ends, the main one included.
void postQuit() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [] {
                QCoreApplication::exit(0);
                postQuit();
            },
            Qt::QueuedConnection);
}

} // namespace

TSingleInstance::CountedSlot::CountedSlot() {
    ++instanceCount;
}
TSingleInstance::CountedSlot::~CountedSlot() {
    --instanceCount;
}

TSingleInstance::TSingleInstance(QObject* owner)
    : QObject(owner), errorMessage_(QStringLiteral("すでに起動されています")) {
    // slot_ has already counted this component, so the first one sees 1 and a second sees 2. On
    // the throw slot_ is destroyed as a finished member, which brings the count back to 1.
    if (instanceCount > 1)
        throw EMultiSingleInstance("Only single component allowed");
}

TSingleInstance::~TSingleInstance() {
    delete marker_;
}

int TSingleInstance::InstanceCount() {
    return instanceCount;
}

bool TSingleInstance::HoldsMarker() const {
    return marker_ && marker_->holds();
}

void TSingleInstance::Loaded() {
    if (loaded_)
        return;
    // Set before the work, so a call made from OnDuplicate, or after the exception, returns at
    // once.
    loaded_ = true;
    duplicate_ = !takeMarker();
    if (!duplicate_)
        return;
    if (OnDuplicate)
        OnDuplicate(this);
    // Read after OnDuplicate has run, so the handler can still change the action.
    switch (dupInstAction_) {
    case diActivateFirst: {
        QString why;
        if (!marker_->activateFirst(platform::launchToken(), 1000, &why))
            qCWarning(lcInstance).noquote()
                << "the running copy was not asked to come forward:" << why;
        postQuit();
        break;
    }
    case diException:
        throw EMultiAppInstance(errorMessage_.toStdString());
    case diTerminate:
        postQuit();
        break;
    }
}

bool TSingleInstance::takeMarker() {
    marker_ = new platform::InstanceMarker(uniqueName_, this);
    // Connected before take(), so a request that comes in as soon as the marker is held finds its
    // receiver.
    connect(marker_, &platform::InstanceMarker::activationRequested, this,
            &TSingleInstance::comeToFront);
    return marker_->take();
}

void TSingleInstance::comeToFront(const QByteArray& token) {
    emit activationRequested(token);
    auto* ownerWidget = qobject_cast<QWidget*>(parent());
    QWidget* window = ownerWidget ? ownerWidget->window() : nullptr;
    QWidget* modal = qobject_cast<QApplication*>(QCoreApplication::instance())
                         ? QApplication::activeModalWidget()
                         : nullptr;
    // A modal dialog blocks input to the other windows, so it gets the focus, while window is
    // still passed along to be shown and restored.
    QWidget* target = modal ? modal : window;
    if (target)
        platform::bringToFront(window, target, token);
}
