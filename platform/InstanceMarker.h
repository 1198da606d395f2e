// SPDX-License-Identifier: MIT
#pragma once
// The system's mark that a copy of the program runs, and the way a later copy gets that copy to
// the front. On POSIX systems the mark is a lock file in a folder private to the user, and the
// first copy listens on a local socket beside it for the request to come forward. On Windows it
// is a named mutex, and the second copy itself finds the first copy's window and brings it
// forward. The single-instance component decides what a copy does; this only marks and asks.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace platform {

class InstanceMarker : public QObject {
    Q_OBJECT
public:
    // Takes nothing yet. uniqueName names the mark (on Windows, the mutex's name).
    explicit InstanceMarker(const QString& uniqueName, QObject* parent = nullptr);
    // Releases the mark when this object holds it.
    ~InstanceMarker() override;
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // Takes the mark. True when this copy is the first one: it holds the mark now, or nothing can
    // mark a running copy here (logged; further copies will then not be stopped). False when
    // another copy holds it.
    bool take();
    // True while this object holds the mark.
    bool holds() const;

    // In a copy whose take() returned false: has the first copy brought to the front, handing
    // over token (an activation token of the desktop, or empty). The POSIX variant sends the
    // request to the first copy, retrying a first copy that does not listen yet for at most
    // timeoutMs; the Windows variant finds the first copy's window now and brings it forward
    // itself (at once, or as this process ends). True when the request was handed over (or the
    // window found); otherwise *why (when given) says why not.
    bool activateFirst(const QByteArray& token, int timeoutMs = 1000, QString* why = nullptr);

signals:
    // In the first copy: another copy asked it to come to the front, handing over token (empty
    // when it had none). Where the second copy brings the window forward itself (Windows), never
    // emitted.
    void activationRequested(const QByteArray& token);

private:
    struct State; // the variant's own
    QString uniqueName_;
    std::unique_ptr<State> state_;
};

// The activation token this process was started with (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID,
// read before the toolkit clears them), or empty where the system has none.
QByteArray launchToken();

} // namespace platform
