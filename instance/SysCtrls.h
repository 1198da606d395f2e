// SPDX-License-Identifier: MIT
#pragma once
// A non-visual component that keeps the program to one running copy per user. Once its owner has
// set its properties, Loaded() takes a marker named after UniqueName in a folder private to the
// user (markerDirectory()): a lock file that says a copy runs, and a local socket on which that
// copy listens.
// A copy that finds the marker taken is a second copy: it asks the first copy to come to the front
// and ends through the application's own quit, or does what DupInstAction says instead.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QSocketNotifier;
class QLockFile;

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

    // Where the marker of a name lives: the session's runtime folder (XDG_RUNTIME_DIR) when it is
    // the user's own and closed to everyone else, else a folder that this component makes for the
    // user in the user's cache folder and checks the same way. Empty when neither is fit: then
    // nothing marks a running copy.
    static QString markerDirectory();
    static QString lockFilePath(const QString& uniqueName);
    static QString serverPath(const QString& uniqueName);

    // Sends the one request a running copy takes, "come to the front", with an optional
    // activation token. Retries a first copy that has taken the lock but is not listening yet,
    // for at most timeoutMs in all. True when the request was handed over; otherwise *why (when
    // given) says why not.
    static bool requestActivation(const QString& uniqueName, const QByteArray& token,
                                  int timeoutMs = 1000, QString* why = nullptr);
    // The activation token this process was started with (XDG_ACTIVATION_TOKEN or
    // DESKTOP_STARTUP_ID, read before the toolkit clears them), or empty.
    static QByteArray launchToken();

    // The longest request a running copy reads, and the longest token it takes.
    static constexpr int MaxRequestSize = 512;
    static constexpr int MaxTokenSize = 255;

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
    void listen(const QString& path);
    void acceptConnections();
    void comeToFront(const QByteArray& token);
    void releaseMarker();

    CountedSlot slot_;
    TDupInstAction dupInstAction_ = diActivateFirst;
    QString errorMessage_;
    QString uniqueName_;
    bool loaded_ = false;
    bool duplicate_ = false;
    std::unique_ptr<QLockFile> lock_;
    int listenFd_ = -1;
    QByteArray boundPath_;
    QSocketNotifier* listener_ = nullptr;
    int openRequests_ = 0;
};
