// SPDX-License-Identifier: MIT
#pragma once
// A non-visual component that keeps the program to one running copy per user. Once its owner has
// set its properties, Loaded() takes the system's marker named after UniqueName
// (platform::InstanceMarker: on POSIX systems a lock file in a folder private to the user, and a
// local socket on which that copy listens).
// A copy that finds the marker taken is a second copy: it has the first copy come to the front
// and ends through the application's own quit, or does what DupInstAction says instead.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace platform {
class InstanceMarker;
}

enum TDupInstAction { diActivateFirst, diException, diTerminate };

// A second component in one process. what() is "Only single component allowed".
class EMultiSingleInstance : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another copy runs and DupInstAction is diException. what() is ErrorMessage in UTF-8.
class EMultiAppInstance : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Throws EMultiSingleInstance when another component exists in this process; the failed one
    // leaves the count as it found it.
    explicit TSingleInstance(QObject* owner = nullptr);
    ~TSingleInstance() override;

    TDupInstAction DupInstAction() const { return dupInstAction_; }
    void setDupInstAction(TDupInstAction action) { dupInstAction_ = action; }
    QString ErrorMessage() const { return errorMessage_; }
    void setErrorMessage(const QString& message) { errorMessage_ = message; }
    QString UniqueName() const { return uniqueName_; }
    void setUniqueName(const QString& name) { uniqueName_ = name; }
    std::function<void(QObject* sender)> OnDuplicate;

    // The check, run once. The first copy takes the marker and starts listening. A second copy
    // runs OnDuplicate, then acts: diActivateFirst asks the first copy to come to the front and
    // posts the quit, diTerminate only posts the quit, diException throws EMultiAppInstance.
    // The quit is posted so that it takes effect once the event loop runs.
    void Loaded();
    // True in a copy that found another one running.
    bool IsDuplicate() const { return duplicate_; }
    // True in the copy that holds the marker.
    bool HoldsMarker() const;

    // Components alive in this process.
    static int InstanceCount();

signals:
    // First copy: another copy asked it to come to the front, handing over `token` (empty when
    // it had none). Emitted before the window is raised.
    void activationRequested(const QByteArray& token);

private:
    // Counts this component among the live ones for exactly as long as it exists, also when its
    // constructor throws.
    struct CountedSlot {
        CountedSlot();
        ~CountedSlot();
        CountedSlot(const CountedSlot&) = delete;
        CountedSlot& operator=(const CountedSlot&) = delete;
    };

    bool takeMarker();
    void comeToFront(const QByteArray& token);

    CountedSlot slot_;
    TDupInstAction dupInstAction_ = diActivateFirst;
    QString errorMessage_;
    QString uniqueName_;
    bool loaded_ = false;
    bool duplicate_ = false;
    // The system's marker, a child of this component.
    platform::InstanceMarker* marker_ = nullptr;
};
