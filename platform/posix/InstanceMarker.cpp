// SPDX-License-Identifier: MIT
// The instance marker on POSIX systems: a lock file in a folder private to the user, and a local
// socket beside it on which the copy that holds the lock takes the request to come forward.
#include "Io.h"
#include "Log.h"
#include "Marker.h"

#include <platform/InstanceMarker.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

struct InstanceMarker::State {
    std::unique_ptr<QLockFile> lock;
    int listenFd = -1;
    QByteArray boundPath;
    QSocketNotifier* listener = nullptr;
    int openRequests = 0;
    InstanceMarker* owner = nullptr;

    // Listens on the socket at path for the requests of later copies.
    void listen(const QString& path);
    void acceptConnections();
    // Gives up the socket and the lock.
    void release();
};

namespace posix {

namespace {

// The toolkit clears DESKTOP_STARTUP_ID while the application object is built, so the token is
// read when the program loads, before main() runs.
std::string readLaunchToken(const char* preferred, const char* other) {
    for (const char* name : {preferred, other}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}
const std::string xdgToken = readLaunchToken("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID");
const std::string x11Token = readLaunchToken("DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN");

const QByteArray requestWord = QByteArrayLiteral("activate");

// What QLockFile says went wrong, in words.
const char* lockErrorText(QLockFile::LockError error) {
    switch (error) {
    case QLockFile::NoError:
        return "no error";
    case QLockFile::LockFailedError:
        return "locked by another process";
    case QLockFile::PermissionError:
        return "no permission to make it";
    case QLockFile::UnknownError:
        break;
    }
    return "an error QLockFile does not name, such as a name too long";
}

// The system's text for an error, after what failed and on what.
QString reasonFor(const char* what, const QString& path, int error) {
    return QLatin1String(what) + QLatin1Char(' ') + path + QLatin1String(": ") +
           QString::fromLocal8Bit(std::strerror(error));
}
// A request that has not arrived whole by then is dropped.
constexpr int requestTimeoutMs = 2000;
// Connections served at once; more are closed unread.
constexpr int maxOpenRequests = 8;
// How long a copy may take from making its marker file to locking it.
constexpr int startingMs = 5000;

bool isTokenByte(char c) {
    return c > ' ' && c < 0x7f && c != '"' && c != '\\';
}

// The one request: "activate", optionally followed by one space and a token, ended by a newline.
// Anything else is not a request.
bool parseRequest(const QByteArray& line, QByteArray* token) {
    if (line == requestWord) {
        token->clear();
        return true;
    }
    if (!line.startsWith(requestWord + ' '))
        return false;
    const QByteArray candidate = line.mid(requestWord.size() + 1);
    if (candidate.isEmpty() || candidate.size() > kMaxTokenSize)
        return false;
    for (char c : candidate)
        if (!isTokenByte(c))
            return false;
    *token = candidate;
    return true;
}

// Only a process of the user who runs this copy may ask it for anything.
bool peerIsThisUser(int fd) {
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
#else
    Q_UNUSED(fd);
    return true;
#endif
}

// The socket's address; false when the path does not fit in one.
bool socketAddress(const QString& path, sockaddr_un* address) {
    const QByteArray native = QFile::encodeName(path);
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (native.isEmpty() || size_t(native.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

// One connection to the first copy, read until its request line is whole; it goes when served,
// when what came cannot be a request, or when the time runs out. The local socket is spoken
// through plain system calls, so the program needs no network library to start.
class RequestReader : public QObject {
public:
    using Served = std::function<void(const QByteArray& line)>;
    RequestReader(int fd, QObject* parent, Served served)
        : QObject(parent), fd_(fd), served_(std::move(served)) {
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
        QTimer::singleShot(requestTimeoutMs, this, [this] { finish(); });
    }
    // The watch goes before the socket it watches.
    ~RequestReader() override {
        delete notifier_;
        ::close(fd_);
    }
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

private:
    void readAvailable() {
        char chunk[MaxChunk];
        for (;;) {
            const qsizetype room = kMaxRequestSize + 1 - buffer_.size();
            const ssize_t n = receiveSome(fd_, chunk, size_t(qMin<qsizetype>(room, MaxChunk)), 0);
            if (n > 0) {
                buffer_.append(chunk, qsizetype(n));
                if (takeLine() || buffer_.size() > kMaxRequestSize)
                    return finish(); // served, or no line within the limit: never a request
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            return finish(); // closed before a whole line, or broken
        }
    }
    // One request per connection; whatever follows the first line is not read.
    bool takeLine() {
        const qsizetype end = buffer_.indexOf('\n');
        if (end < 0)
            return false;
        if (end < kMaxRequestSize)
            served_(buffer_.left(end));
        return true;
    }
    void finish() {
        notifier_->setEnabled(false);
        deleteLater();
    }

    static constexpr qsizetype MaxChunk = 1024;
    int fd_;
    QSocketNotifier* notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    Served served_;
    QByteArray buffer_;
};

} // namespace

bool requestActivation(const QString& uniqueName, const QByteArray& token, int timeoutMs,
                       QString* why) {
    QString reason;
    if (!why)
        why = &reason;
    const QString path = serverPath(uniqueName);
    if (path.isEmpty()) {
        *why = uniqueName.isEmpty()
                   ? QStringLiteral("no unique name")
                   : QStringLiteral("no folder of this user's alone for the marker");
        return false;
    }
    QByteArray request = requestWord;
    if (!token.isEmpty() && token.size() <= kMaxTokenSize &&
        std::all_of(token.begin(), token.end(), isTokenByte))
        request += ' ' + token;
    request += '\n';
    sockaddr_un address;
    if (!socketAddress(path, &address)) {
        *why = path + QStringLiteral(": the path is too long for a socket");
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    // Waits until the socket can take more, at most until the deadline.
    const auto writable = [&deadline](int fd) {
        for (;;) {
            pollfd watch{fd, POLLOUT, 0};
            const int n = ::poll(&watch, 1, int(qMax<qint64>(0, deadline.remainingTime())));
            if (n > 0)
                return (watch.revents & POLLOUT) != 0;
            if (n == 0 || errno != EINTR)
                return false;
        }
    };
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            *why = reasonFor("socket", path, errno);
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            qsizetype sent = 0;
            while (sent < request.size()) {
                const ssize_t n = sendSome(fd, request.constData() + sent,
                                           size_t(request.size() - sent), MSG_NOSIGNAL);
                if (n > 0)
                    sent += qsizetype(n);
                else if (n < 0 && errno == EAGAIN && writable(fd))
                    continue;
                else {
                    *why = n < 0 && errno != EAGAIN
                               ? reasonFor("send", path, errno)
                               : path + QStringLiteral(": the request was not taken in time");
                    break;
                }
            }
            ::close(fd);
            return sent == request.size();
        }
        const int error = errno;
        ::close(fd);
        // A copy that has just taken the lock may not listen yet, and one that is busy may have a
        // full queue of waiting connections; anything else will not heal.
        if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) ||
            deadline.remainingTime() < 25) {
            *why = reasonFor("connect", path, error);
            return false;
        }
        QThread::msleep(25);
    }
}

} // namespace posix

using namespace posix;

void InstanceMarker::State::listen(const QString& path) {
    // On failure this copy stays the first one; later copies still end, but cannot ask it
    // forward.
    const auto cannotListen = [&path](const QString& why) {
        qCWarning(lcInstance) << "no socket" << path
                              << "for further copies to ask this one forward:"
                              << qUtf8Printable(why);
    };
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return cannotListen(QStringLiteral("the path is too long for a socket"));
    // Only the lock holder gets here, so a socket file left now is a dead copy's.
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return cannotListen(reasonFor("socket", path, errno));
    // The folder is the user's alone; the socket is closed to others as well.
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int bindError = errno;
    ::umask(oldMask);
    if (!bound || ::listen(fd, maxOpenRequests) != 0) {
        const QString why = reasonFor(bound ? "listen" : "bind", path, bound ? errno : bindError);
        ::close(fd);
        if (bound)
            ::unlink(address.sun_path);
        return cannotListen(why);
    }
    listenFd = fd;
    boundPath = address.sun_path;
    listener = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
    QObject::connect(listener, &QSocketNotifier::activated, owner, [this] { acceptConnections(); });
}

void InstanceMarker::State::acceptConnections() {
    while (listenFd >= 0) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Nothing more waiting, or nothing to be done about it now.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qCWarning(lcInstance).noquote()
                    << reasonFor("accept", QFile::decodeName(boundPath), errno);
            return;
        }
        if (openRequests >= maxOpenRequests) {
            qCDebug(lcInstance) << "a request is refused:" << maxOpenRequests << "are open";
            ::close(fd);
            continue;
        }
        if (!peerIsThisUser(fd)) {
            qCInfo(lcInstance) << "a request from another user is refused";
            ::close(fd);
            continue;
        }
        ++openRequests;
        auto* reader = new RequestReader(fd, owner, [this](const QByteArray& line) {
            QByteArray token;
            if (parseRequest(line, &token))
                emit owner->activationRequested(token);
            else
                qCDebug(lcInstance) << "a request that is none is dropped:" << line.left(80);
        });
        QObject::connect(reader, &QObject::destroyed, owner, [this] { --openRequests; });
    }
}

InstanceMarker::InstanceMarker(const QString& uniqueName, QObject* parent)
    : QObject(parent), uniqueName_(uniqueName), state_(std::make_unique<State>()) {
    state_->owner = this;
}

InstanceMarker::~InstanceMarker() {
    state_->release();
}

bool InstanceMarker::holds() const {
    return state_->lock && state_->lock->isLocked();
}

bool InstanceMarker::take() {
    // The folder is looked up once for both of the marker's files.
    const QString dir = markerDirectory();
    const QString path = markerFile(dir, uniqueName_, QStringLiteral(".lock"));
    // Without a name or a runtime directory there is nothing to mark: run as the first copy.
    if (path.isEmpty()) {
        if (dir.isEmpty())
            qCWarning(lcInstance) << "no folder of this user's alone for the marker" << uniqueName_
                                  << "(XDG_RUNTIME_DIR or the cache folder):"
                                  << "further copies will not be stopped";
        return true;
    }
    auto lock = std::make_unique<QLockFile>(path);
    // A live first copy holds the lock however long it runs; only a dead holder's lock is stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            // The marker cannot be made here at all.
            qCWarning(lcInstance).nospace()
                << "the marker " << path << " cannot be made (" << lockErrorText(lock->error())
                << "): further copies will not be stopped";
            return true;
        }
        // A copy that is starting has made the file but may not have locked it yet; only a file
        // older than any start can be a dead copy's, whatever it says about its holder.
        const QDateTime made = QFileInfo(path).lastModified();
        if (made.isValid() && qAbs(made.msecsTo(QDateTime::currentDateTime())) < startingMs)
            return false;
        // The holder keeps the file locked while it lives, so this succeeds only for the file of
        // a copy that died.
        if (!lock->removeStaleLockFile() || !lock->tryLock(0)) {
            qCDebug(lcInstance).nospace()
                << "the marker " << path << " is held (" << lockErrorText(lock->error()) << ")";
            return false;
        }
    }
    state_->lock = std::move(lock);
    state_->listen(markerFile(dir, uniqueName_, QStringLiteral(".sock")));
    return true;
}

void InstanceMarker::State::release() {
    // The socket goes before the lock: once the lock is free a new first copy may make its own
    // socket under the same name, and closing ours must not remove that.
    delete listener;
    listener = nullptr;
    if (listenFd >= 0) {
        ::unlink(boundPath.constData());
        ::close(listenFd);
        listenFd = -1;
    }
    lock.reset();
}

bool InstanceMarker::activateFirst(const QByteArray& token, int timeoutMs, QString* why) {
    return requestActivation(uniqueName_, token, timeoutMs, why);
}

QByteArray launchToken() {
    const bool wayland = QGuiApplication::platformName() == QLatin1String("wayland");
    return QByteArray::fromStdString(wayland ? xdgToken : x11Token);
}

} // namespace platform
