// SPDX-License-Identifier: MIT
#include <instance/SysCtrls.h>
#include <platform/InstanceMarker.h>
#include <platform/posix/Marker.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests the guard that lets one copy of a program run per user: a lock file marks the first copy,
// and a socket beside it takes requests to come forward. Tests in this process set a guard up,
// call Loaded and look at its state, the files and the signals it emits; others start the real
// program or this test binary again as further copies. The folder for the marker is found through
// environment variables, so init points these at temporary folders before a path is asked for.
// Both sides meet only when they use the same name and the same folder.
const QString name = QStringLiteral("Ident7850");
// Bounds for waiting on other processes; generous, since nothing here measures speed.
constexpr int processWaitMs = 20000;

// Swallows the application's deferred calls, so a posted quit is seen and counted instead of
// ending the test's own event loops.
class QuitCatcher : public QObject {
public:
    // Runs on over several deliver() calls; init sets it back to 0 for the next test.
    int posted = 0;
    // A queued call to the application object arrives as a MetaCall event. Returning true stops it
    // there; events for other objects pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
            ++posted;
            return true;
        }
        return false;
    }
    // Hands over the application's waiting calls without running an event loop. The result is the
    // total since init, not the number delivered just now.
    int deliver() {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        return posted;
    }
};

// Plays a first copy that runs in another process: holds the lock and listens.
struct OtherCopy {
    // The path is worked out when the struct is created, so the environment must be set by then.
    QLockFile lock{platform::posix::lockFilePath(name)};
    QLocalServer server;
    bool start() {
        // With 0 the lock does not go stale by age, and tryLock(0) below answers at once instead
        // of waiting.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return false;
        // A socket file left in place would make listen fail. It is removed only after the lock is
        // held, so a running copy's socket is not taken away.
        QLocalServer::removeServer(platform::posix::serverPath(name));
        return server.listen(platform::posix::serverPath(name));
    }
    // The bytes of the next request, or nothing when none comes within the wait.
    std::optional<QByteArray> nextRequest(int waitMs) {
        // Looks first for a connection that an earlier wait has already accepted; waiting for a
        // new one would miss it.
        if (!server.hasPendingConnections() && !server.waitForNewConnection(waitMs))
            return std::nullopt;
        std::unique_ptr<QLocalSocket> socket(server.nextPendingConnection());
        QByteArray bytes = socket->readAll();
        // Goes on until the sender closes or nothing comes for waitMs, so the wait is an upper
        // bound when the sender closes at once.
        while (socket->waitForReadyRead(waitMs))
            bytes += socket->readAll();
        return bytes + socket->readAll();
    }
};

// Leaves a socket file with no one listening on it, as a killed copy does.
bool leaveDeadSocket(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too: the zeroed address must keep one byte after the path as its
    // end.
    if (size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Closing does not remove the file that bind made. As listen was never called, a connection to
    // it is refused.
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// The requests a first copy took, as the lines that carried them.
QStringList requestsOf(const QSignalSpy& spy) {
    // The signal carries just the token. An empty one becomes "activate", and abc becomes
    // "activate abc", to compare directly with what was sent.
    QStringList requests;
    for (const QList<QVariant>& arguments : spy) {
        const QByteArray token = arguments.at(0).toByteArray();
        requests << (token.isEmpty() ? QStringLiteral("activate")
                                     : QStringLiteral("activate ") + QString::fromLatin1(token));
    }
    return requests;
}

// What lstat says of a path, or nothing when there is nothing there.
std::optional<struct stat> lstatOf(const QString& path) {
    // lstat does not follow links, so a link is described as a link and not as the folder it leads
    // to.
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// Compares the special bits as well, so the mode must be exactly 0700. A link to such a folder
// does not pass.
bool isPrivateFolderOfMine(const QString& path) {
    const auto info = lstatOf(path);
    return info && S_ISDIR(info->st_mode) && (info->st_mode & 07777) == 0700 &&
           info->st_uid == ::geteuid();
}

// Unlike the mode given at creation, chmod is not cut down by the umask. It follows links and so
// changes their target.
bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Gives a file to the user nobody, as if that user had made it.
bool giveToNobody(const QString& path) {
    // Works for root alone, which is why the rows that need it carry needsRoot. A link would
    // itself change hands, not its target.
    return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

// The first line of the lock file is the holder's pid. A missing file or a line that is no number
// gives 0, which matches no running copy.
qint64 lockHolder(const QString& runtimeDir) {
    QFile file(runtimeDir + QStringLiteral("/Ident7850.lock"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

// Sends bytes as they are, past requestActivation and the form it gives a request. False means the
// connection failed or was closed while sending.
bool sendRaw(const QList<QByteArray>& chunks) {
    QLocalSocket socket;
    socket.connectToServer(platform::posix::serverPath(name));
    if (!socket.waitForConnected(5000))
        return false;
    for (const QByteArray& chunk : chunks) {
        socket.write(chunk);
        // An empty chunk writes nothing and so reports no bytes written; that is not a failure.
        if (!socket.waitForBytesWritten(5000) && !chunk.isEmpty())
            return false;
        // Runs the event loop, in which the guard of this same process can read one chunk before
        // the next is sent.
        QTest::qWait(20);
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace

// Qt Test runs the private slots in the order declared, with init and cleanup around each data
// row. A slot ending in _data supplies the rows for the test of the same name. Its paths cannot
// use the temporary folders, because it runs before init has made them for the row.
class TestSysCtrls : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startingState();
    void secondComponentInOneProcess_data();
    void secondComponentInOneProcess();
    void firstCopyHoldsPrivateMarker();
    void markerStaysWithTheUniqueName_data();
    void markerStaysWithTheUniqueName();
    void runtimeFolderChoice_data();
    void runtimeFolderChoice();
    void fallbackFolderPlace_data();
    void fallbackFolderPlace();
    void unfitFallbackFolderIsRefused_data();
    void unfitFallbackFolderIsRefused();
    void duplicateActs_data();
    void duplicateActs();
    void failuresLogTheirReason_data();
    void failuresLogTheirReason();
    void unaskedCopySaysWhy_data();
    void unaskedCopySaysWhy();
    void deadCopysMarkerDoesNotBlock_data();
    void deadCopysMarkerDoesNotBlock();
    void startingCopysMarkerIsRespected();
    void onlyTheOneRequestIsTaken_data();
    void onlyTheOneRequestIsTaken();
    void requestBringsWindowForward_data();
    void requestBringsWindowForward();
    void otherUserCannotAsk_data();
    void otherUserCannotAsk();
    void quitOutlastsAModalLoopBeforeTheMainOne();

    void secondProgramEndsAndAsksFirstForward_data();
    void secondProgramEndsAndAsksFirstForward();
    void killedProgramDoesNotBlockTheNext();
    void programsOfDifferentUsersDoNotMeet();
    void simultaneousStartsLeaveOneCopy();
    void programsMeetInTheFallbackFolder_data();
    void programsMeetInTheFallbackFolder();

private:
    // Starts the program in `dir` with the runtime folder `runtimeDir`, none when it is null.
    QProcess* startProgram(const QString& dir, const QString& runtimeDir,
                           const QStringList& extraEnvironment = {});
    QString programDir();
    bool waitUntilFirst(QProcess* process, const QString& runtimeDir);
    bool waitUntilEnded(QProcess* process);

    // Replaced in init, which deletes the folder of the test before.
    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QTemporaryDir> scratch_;
    // Lies inside scratch_ and goes away with it.
    QString home_;
    QuitCatcher quits_;
    // Owned here: startProgram adds to the list, and cleanup kills and deletes what is in it.
    QList<QProcess*> processes_;
};

void TestSysCtrls::init() {
    // Every test gets a private runtime directory of its own; the real one is never touched.
    runtime_ = std::make_unique<QTemporaryDir>();
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid() && scratch_->isValid());
    // The folder must have exactly this mode to be accepted as runtime folder; runtimeFolderChoice
    // shows 0755 and 0500 being refused.
    QVERIFY(QFile::setPermissions(runtime_->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
    // Nor is the real home folder: the marker's fallback folder goes into its cache folder.
    home_ = scratch_->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home_));
    // mkdir follows the umask, so the mode is set explicitly.
    QVERIFY(setMode(home_, 0700));
    qputenv("HOME", QFile::encodeName(home_));
    // A value inherited from the caller would send the fallback folder out of home_.
    qunsetenv("XDG_CACHE_HOME");
    quits_.posted = 0;
    qApp->installEventFilter(&quits_);
}

void TestSysCtrls::cleanup() {
    // Runs even when a test returned early on a failed check. Killing a process that has already
    // ended does nothing.
    for (QProcess* process : std::as_const(processes_)) {
        process->kill();
        process->waitForFinished(processWaitMs);
        delete process;
    }
    processes_.clear();
    qApp->removeEventFilter(&quits_);
    // A component still counted here would make the constructor throw in the next test.
    QCOMPARE(TSingleInstance::InstanceCount(), 0);
}

void TestSysCtrls::startingState() {
    // Checks the state before Loaded is called: the component counts from its construction, but
    // nothing has been looked for or marked yet.
    TSingleInstance guard;
    QCOMPARE(guard.DupInstAction(), diActivateFirst);
    QCOMPARE(guard.ErrorMessage(), QStringLiteral("すでに起動されています"));
    QVERIFY(guard.UniqueName().isEmpty());
    QVERIFY(!guard.OnDuplicate);
    QVERIFY(!guard.IsDuplicate());
    QVERIFY(!guard.HoldsMarker());
    QCOMPARE(TSingleInstance::InstanceCount(), 1);
}

void TestSysCtrls::secondComponentInOneProcess_data() {
    QTest::addColumn<bool>("withOwner");
    QTest::newRow("owned by a window") << true;
    QTest::newRow("without owner") << false;
}

void TestSysCtrls::secondComponentInOneProcess() {
    QFETCH(bool, withOwner);
    QObject owner;
    // With an owner the first component is its child. Deleting it by hand below also takes it off
    // the owner's list, so it is not deleted twice.
    QObject* parent = withOwner ? &owner : nullptr;
    auto* first = new TSingleInstance(parent);
    first->setUniqueName(name);
    first->Loaded();
    QVERIFY(first->HoldsMarker());

    // The constructor itself is to throw. The two lines after it are reached only when it did not,
    // and then QFAIL ends the test.
    try {
        auto* second = new TSingleInstance(parent);
        delete second;
        QFAIL("a second component was allowed");
    } catch (const EMultiSingleInstance& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Only single component allowed"));
    }
    // The failed constructor must take back its own count, or no component could be made after the
    // first has gone.
    QCOMPARE(TSingleInstance::InstanceCount(), 1);
    // The failed one left nothing behind under the owner.
    QCOMPARE(owner.children().size(), qsizetype(withOwner ? 1 : 0));
    // The first one is unharmed: it still holds the marker and answers.
    QVERIFY(first->HoldsMarker());
    // The guard and the asker share this process: wait() runs the event loop in which the guard
    // takes the request. The spy has to exist before that.
    QSignalSpy asked(first, &TSingleInstance::activationRequested);
    QVERIFY(platform::posix::requestActivation(name, {}));
    QVERIFY(asked.wait(5000));

    // Deleting the first component makes room for another, as the count shows.
    delete first;
    QCOMPARE(TSingleInstance::InstanceCount(), 0);
    TSingleInstance again;
    QCOMPARE(TSingleInstance::InstanceCount(), 1);
}

void TestSysCtrls::firstCopyHoldsPrivateMarker() {
    bool duplicateRan = false;
    {
        // The inner scope ends the guard's life, so that what it leaves on disk can be checked
        // afterwards.
        TSingleInstance guard;
        guard.setUniqueName(name);
        guard.OnDuplicate = [&](QObject*) { duplicateRan = true; };
        guard.Loaded();
        QVERIFY(!guard.IsDuplicate());
        QVERIFY(guard.HoldsMarker());
        QVERIFY(!duplicateRan);
        QCOMPARE(quits_.deliver(), 0);

        const QString lockPath = platform::posix::lockFilePath(name);
        const QString socketPath = platform::posix::serverPath(name);
        QCOMPARE(QFileInfo(lockPath).absolutePath(), runtime_->path());
        QCOMPARE(QFileInfo(socketPath).absolutePath(), runtime_->path());
        QVERIFY(QFileInfo::exists(lockPath));
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(socketPath).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // No permission bit may be set for the group or for others.
        QCOMPARE(info.st_mode & (S_IRWXG | S_IRWXO), mode_t(0));
        QCOMPARE(info.st_uid, ::geteuid());

        // Someone else trying the same marker finds it taken, however long it has been held.
        QLockFile other(lockPath);
        // After 20 ms the lock is older than the 1 ms allowed here. Its age alone must not let a
        // second taker have it while the holder lives.
        other.setStaleLockTime(1);
        QTest::qWait(20);
        QVERIFY(!other.tryLock(0));
        // This error means that someone holds the lock, as opposed to a file that could not be
        // made.
        QCOMPARE(other.error(), QLockFile::LockFailedError);
    }
    // Gone with the component, so the next copy starts as the first.
    QVERIFY(!QFileInfo::exists(platform::posix::lockFilePath(name)));
    QVERIFY(!QFileInfo::exists(platform::posix::serverPath(name)));
    TSingleInstance next;
    next.setUniqueName(name);
    next.Loaded();
    QVERIFY(!next.IsDuplicate());
    QVERIFY(next.HoldsMarker());
}

void TestSysCtrls::markerStaysWithTheUniqueName_data() {
    QTest::addColumn<QString>("uniqueName");
    // Put into a path unchanged, this would climb two folders up and out of the runtime folder.
    QTest::newRow("path separators") << QStringLiteral("../../outside/x");
    QTest::newRow("dots only") << QStringLiteral("..");
    QTest::newRow("japanese") << QStringLiteral("識別子");
    QTest::newRow("spaces and quotes") << QStringLiteral("a \"b\" 'c'");
}

// Uses names that would not do as plain file names, and checks that lock and socket still land
// directly in the runtime folder and that a request finds its way by the same name.
void TestSysCtrls::markerStaysWithTheUniqueName() {
    QFETCH(QString, uniqueName);
    TSingleInstance guard;
    guard.setUniqueName(uniqueName);
    guard.Loaded();
    QVERIFY(guard.HoldsMarker());
    const QString lockPath = platform::posix::lockFilePath(uniqueName);
    QCOMPARE(QFileInfo(lockPath).absolutePath(), runtime_->path());
    QVERIFY(QFileInfo::exists(lockPath));
    QCOMPARE(QFileInfo(platform::posix::serverPath(uniqueName)).absolutePath(), runtime_->path());
    // A different name is a different marker.
    QVERIFY(platform::posix::lockFilePath(uniqueName) != platform::posix::lockFilePath(name));
    QSignalSpy asked(&guard, &TSingleInstance::activationRequested);
    QVERIFY(platform::posix::requestActivation(uniqueName, {}));
    QVERIFY(asked.wait(5000));
}

void TestSysCtrls::runtimeFolderChoice_data() {
    // A kind is either a word that runtimeFolderChoice knows or an octal mode for the folder. The
    // last column says whether the folder is used or the fallback is taken.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<bool>("used");
    QTest::newRow("private") << QStringLiteral("private") << false << true;
    QTest::newRow("private, named with a trailing slash")
        << QStringLiteral("trailing slash") << false << true;
    // In a sticky folder others cannot rename or remove what is not theirs. That sets this row
    // apart from the one where others can write to the parent and no sticky bit is set.
    QTest::newRow("private, in a shared sticky folder")
        << QStringLiteral("sticky parent") << false << true;
    QTest::newRow("unset") << QStringLiteral("unset") << false << false;
    QTest::newRow("empty") << QStringLiteral("empty") << false << false;
    QTest::newRow("relative") << QStringLiteral("relative") << false << false;
    QTest::newRow("missing") << QStringLiteral("missing") << false << false;
    QTest::newRow("open to others") << QStringLiteral("0755") << false << false;
    QTest::newRow("group may enter") << QStringLiteral("0710") << false << false;
    QTest::newRow("open to all") << QStringLiteral("0777") << false << false;
    QTest::newRow("closed to the user too") << QStringLiteral("0500") << false << false;
    QTest::newRow("a file") << QStringLiteral("file") << false << false;
    QTest::newRow("a link to a private folder") << QStringLiteral("link") << false << false;
    QTest::newRow("in a folder others can write")
        << QStringLiteral("open parent") << false << false;
    QTest::newRow("another user's") << QStringLiteral("nobody's") << true << false;
    QTest::newRow("in another user's folder") << QStringLiteral("nobody's parent") << true << false;
}

void TestSysCtrls::runtimeFolderChoice() {
    QFETCH(QString, kind);
    QFETCH(bool, needsRoot);
    QFETCH(bool, used);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");

    // The folder XDG_RUNTIME_DIR names, and where a refused one sends a marker looking instead.
    const QString parent = scratch_->filePath(QStringLiteral("parent"));
    // Lies one level below parent, so that the parent's mode and owner can be varied while the
    // folder itself stays fit for use.
    const QString given = parent + QStringLiteral("/given");
    // The target of the link case. It is fit for use itself, so being reached through a link is
    // the one ground for refusal.
    const QString other = scratch_->filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(parent));
    QVERIFY(QDir().mkdir(other));
    QVERIFY(setMode(other, 0700));
    QByteArray setting = QFile::encodeName(given);
    if (kind == QLatin1String("file")) {
        QFile file(given);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(setMode(given, 0600));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(other, given));
    } else if (kind != QLatin1String("missing")) {
        QVERIFY(QDir().mkdir(given));
        bool ok = false;
        // "0755" reads as an octal number and becomes the mode. A word such as "sticky parent"
        // leaves ok false, and the folder gets 0700.
        const int mode = kind.toInt(&ok, 8);
        QVERIFY(setMode(given, ok ? mode_t(mode) : 0700));
    }
    // Changes one thing about an otherwise fit folder. For the trailing slashes the result must
    // still equal the plain path, as the check against given shows.
    if (kind == QLatin1String("trailing slash"))
        setting += "//";
    else if (kind == QLatin1String("relative"))
        setting = QFile::encodeName(QDir::current().relativeFilePath(given));
    else if (kind == QLatin1String("sticky parent"))
        QVERIFY(setMode(parent, 01777));
    else if (kind == QLatin1String("open parent"))
        QVERIFY(setMode(parent, 0777));
    else if (kind == QLatin1String("nobody's"))
        QVERIFY(giveToNobody(given));
    else if (kind == QLatin1String("nobody's parent"))
        QVERIFY(giveToNobody(parent));
    if (kind == QLatin1String("unset"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", kind == QLatin1String("empty") ? QByteArray() : setting);
    // Taken after the preparations and before the guard looks, for the comparison at the end.
    const auto before = lstatOf(given);

    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    // A refused folder does not stop the component: it holds a marker in either case, and only the
    // place differs.
    QVERIFY(!guard.IsDuplicate());
    QVERIFY(guard.HoldsMarker());
    QCOMPARE(quits_.deliver(), 0);
    const QString dir = QFileInfo(platform::posix::lockFilePath(name)).absolutePath();
    // Lock, socket and markerDirectory must agree on one folder, or copies would look for each
    // other in different places.
    QCOMPARE(platform::posix::markerDirectory(), dir);
    QCOMPARE(QFileInfo(platform::posix::serverPath(name)).absolutePath(), dir);
    QVERIFY(QFileInfo::exists(platform::posix::serverPath(name)));
    if (used) {
        QCOMPARE(dir, given);
        return;
    }
    // The fallback: a folder of the user's own, closed to everyone else, in the cache folder.
    QCOMPARE(QFileInfo(dir).absolutePath(), home_ + QStringLiteral("/.cache"));
    QVERIFY(QFileInfo(dir).fileName().startsWith(QLatin1String("mirelo-runtime")));
    QVERIFY(isPrivateFolderOfMine(dir));
    // The refused folder is left as it was: not made, not mended, nothing put into it.
    const auto after = lstatOf(given);
    // For the missing folder both are empty, which shows that it was not created.
    QCOMPARE(after.has_value(), before.has_value());
    if (after) {
        QCOMPARE(after->st_mode, before->st_mode);
        QCOMPARE(after->st_uid, before->st_uid);
    }
    // Hidden adds dot files and System adds sockets; without them a leftover of that sort would go
    // unseen.
    const QDir::Filters everything =
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    // A link is not a folder to lstat and is left out here; its target is checked on the next
    // line.
    if (before && S_ISDIR(before->st_mode))
        QVERIFY(QDir(given).entryList(everything).isEmpty());
    QVERIFY(QDir(other).entryList(everything).isEmpty());
}

void TestSysCtrls::fallbackFolderPlace_data() {
    QTest::addColumn<QString>("kind");
    // Given relative to scratch_, whose path is not known when the rows are made.
    QTest::addColumn<QString>("cacheFolder");
    QTest::newRow("the home's cache folder, made when missing")
        << QStringLiteral("no cache folder") << QStringLiteral("home/.cache");
    QTest::newRow("the home's cache folder, open to read")
        << QStringLiteral("cache folder 0755") << QStringLiteral("home/.cache");
    QTest::newRow("XDG_CACHE_HOME") << QStringLiteral("xdg") << QStringLiteral("cache");
    QTest::newRow("relative XDG_CACHE_HOME is ignored")
        << QStringLiteral("relative xdg") << QStringLiteral("home/.cache");
    QTest::newRow("home named through a link")
        << QStringLiteral("linked home") << QStringLiteral("home/.cache");
    QTest::newRow("cache folder is a link to a private folder")
        << QStringLiteral("linked cache") << QStringLiteral("elsewhere");
    QTest::newRow("a strict umask") << QStringLiteral("umask") << QStringLiteral("home/.cache");
}

void TestSysCtrls::fallbackFolderPlace() {
    QFETCH(QString, kind);
    QFETCH(QString, cacheFolder);
    // With no runtime folder named, markerDirectory has to use the fallback.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString cache = home_ + QStringLiteral("/.cache");
    const QString xdgCache = scratch_->filePath(QStringLiteral("cache"));
    const QString elsewhere = scratch_->filePath(QStringLiteral("elsewhere"));
    mode_t oldMask = 0;
    if (kind == QLatin1String("cache folder 0755") || kind == QLatin1String("umask")) {
        // Others may read this folder but not write to it, which is enough for the parent of the
        // marker's folder.
        QVERIFY(QDir().mkdir(cache));
        QVERIFY(setMode(cache, 0755));
    } else if (kind == QLatin1String("xdg")) {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(xdgCache));
    } else if (kind == QLatin1String("relative xdg")) {
        // The folder exists and is private, so the relative form of its name is the only reason to
        // pass it over.
        QVERIFY(QDir().mkdir(xdgCache));
        QVERIFY(setMode(xdgCache, 0700));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(QDir::current().relativeFilePath(xdgCache)));
    } else if (kind == QLatin1String("linked home")) {
        const QString link = scratch_->filePath(QStringLiteral("homelink"));
        // The expected place is under the real home folder, so the path must come back with the
        // link resolved.
        QVERIFY(QFile::link(home_, link));
        qputenv("HOME", QFile::encodeName(link));
    } else if (kind == QLatin1String("linked cache")) {
        QVERIFY(QDir().mkdir(elsewhere));
        QVERIFY(setMode(elsewhere, 0700));
        // A link is allowed for the cache folder itself. The marker's own folder may not be one,
        // as unfitFallbackFolderIsRefused checks.
        QVERIFY(QFile::link(elsewhere, cache));
    }
    // A mask of 0277 would turn 0700 into 0500 at creation, and the folder must come out as 0700
    // all the same.
    if (kind == QLatin1String("umask"))
        oldMask = ::umask(0277);
    const QString dir = platform::posix::markerDirectory();
    // Put back before the first check, since a failing check returns at once and the mask would
    // stay for the tests that follow.
    if (kind == QLatin1String("umask"))
        ::umask(oldMask);

    QCOMPARE(QFileInfo(dir).absolutePath(), scratch_->filePath(cacheFolder));
    QVERIFY(isPrivateFolderOfMine(dir));
    // A cache folder made here is the user's alone; one that was there keeps its mode.
    const auto cacheInfo = lstatOf(scratch_->filePath(cacheFolder));
    QVERIFY(cacheInfo.has_value());
    // 0755 is the mode set above for a folder that already existed. The rest were created by the
    // code under test or prepared with 0700.
    QCOMPARE(cacheInfo->st_mode & 07777,
             mode_t(kind == QLatin1String("cache folder 0755") || kind == QLatin1String("umask")
                        ? 0755
                        : 0700));
    // The same folder every time, and the marker goes there.
    QCOMPARE(platform::posix::markerDirectory(), dir);
    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    QVERIFY(guard.HoldsMarker());
    QCOMPARE(QFileInfo(platform::posix::lockFilePath(name)).absolutePath(), dir);
    QCOMPARE(QFileInfo(platform::posix::serverPath(name)).absolutePath(), dir);
    QSignalSpy asked(&guard, &TSingleInstance::activationRequested);
    QVERIFY(platform::posix::requestActivation(name, {}));
    QVERIFY(asked.wait(5000));
}

void TestSysCtrls::unfitFallbackFolderIsRefused_data() {
    // A word names what is put in the way; an octal number is the mode of an ordinary folder in
    // that place.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("needsRoot");
    QTest::newRow("a link to a private folder") << QStringLiteral("link") << false;
    QTest::newRow("a link to nothing") << QStringLiteral("dangling link") << false;
    QTest::newRow("open to others") << QStringLiteral("0755") << false;
    QTest::newRow("open to all") << QStringLiteral("0777") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
    QTest::newRow("in a cache folder others can write")
        << QStringLiteral("open cache folder") << false;
    QTest::newRow("cache folder is a link to a folder others can write")
        << QStringLiteral("linked open cache folder") << false;
    QTest::newRow("another user's") << QStringLiteral("nobody's") << true;
    QTest::newRow("in another user's cache folder")
        << QStringLiteral("nobody's cache folder") << true;
}

void TestSysCtrls::unfitFallbackFolderIsRefused() {
    QFETCH(QString, kind);
    QFETCH(bool, needsRoot);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    qunsetenv("XDG_RUNTIME_DIR");
    // Where the fallback folder goes; then it is taken away again for something else to stand
    // in its place.
    const QString fallback = platform::posix::markerDirectory();
    QVERIFY(fallback.startsWith(home_ + QStringLiteral("/.cache/")));
    // rmdir removes empty folders only, so this also shows that nothing had been put into it. The
    // cache folder made along with it stays.
    QVERIFY(QDir().rmdir(fallback));
    const QString cache = QFileInfo(fallback).absolutePath();
    const QString target = scratch_->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkdir(target));
    QVERIFY(setMode(target, 0700));

    // What the row tampers with: the marker's folder or the cache folder above it. Its state is
    // compared before and after.
    QString planted = fallback;
    if (kind == QLatin1String("link")) {
        // The target is private and has mode 0700, so the link is the one thing wrong.
        QVERIFY(QFile::link(target, fallback));
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(target + QStringLiteral("/missing"), fallback));
    } else if (kind == QLatin1String("file")) {
        QFile file(fallback);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(setMode(fallback, 0600));
    } else if (kind == QLatin1String("open cache folder")) {
        planted = cache;
        QVERIFY(setMode(cache, 0777));
    } else if (kind == QLatin1String("linked open cache folder")) {
        planted = cache;
        // The cache folder has to go before a link can take its name. lstatOf(planted) then
        // describes the link, while target holds the open mode.
        QVERIFY(QDir(cache).removeRecursively());
        QVERIFY(setMode(target, 0777));
        QVERIFY(QFile::link(target, cache));
    } else if (kind == QLatin1String("nobody's cache folder")) {
        planted = cache;
        QVERIFY(giveToNobody(cache));
        // Only the owner can write here, so the fault lies in who that owner is.
        QVERIFY(setMode(cache, 0755));
    } else {
        QVERIFY(QDir().mkdir(fallback));
        bool ok = false;
        const int mode = kind.toInt(&ok, 8);
        // "nobody's" is no number, so the folder gets a fitting 0700 and differs by its owner
        // alone.
        QVERIFY(setMode(fallback, ok ? mode_t(mode) : 0700));
        if (kind == QLatin1String("nobody's"))
            QVERIFY(giveToNobody(fallback));
    }
    const auto before = lstatOf(planted);
    QVERIFY(before.has_value());

    // Refusal shows as an empty string, and the two file paths are then empty as well instead of
    // pointing elsewhere.
    QVERIFY(platform::posix::markerDirectory().isEmpty());
    QVERIFY(platform::posix::lockFilePath(name).isEmpty());
    QVERIFY(platform::posix::serverPath(name).isEmpty());
    // With no safe place for a marker nothing can say that a copy runs: this one runs as the
    // first, as it does when no marker can be made at all.
    TSingleInstance guard;
    guard.setUniqueName(name);
    // Announced before Loaded, which logs the warning. The test fails if no such message comes.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^no folder of this user's alone")));
    guard.Loaded();
    QVERIFY(!guard.IsDuplicate());
    QVERIFY(!guard.HoldsMarker());
    QCOMPARE(quits_.deliver(), 0);

    // Nothing was used, mended or put anywhere.
    const auto after = lstatOf(planted);
    QVERIFY(after.has_value());
    QCOMPARE(after->st_mode, before->st_mode);
    QCOMPARE(after->st_uid, before->st_uid);
    const QDir::Filters everything =
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    // Nothing may have followed a link into the target folder.
    QVERIFY(QDir(target).entryList(everything).isEmpty());
    // With a bad cache folder the marker's folder must not have been made at all; a bad folder in
    // its place must still be empty.
    if (planted == cache)
        QVERIFY(!QFileInfo::exists(fallback));
    else if (S_ISDIR(before->st_mode))
        QVERIFY(QDir(fallback).entryList(everything).isEmpty());
}

// A first copy that cannot be marked or asked forward says why, with the path, in the log.
void TestSysCtrls::failuresLogTheirReason_data() {
    QTest::addColumn<QString>("kind");
    // A pattern for the whole warning: ^ and $ leave no room for other text around it.
    QTest::addColumn<QString>("message");
    QTest::newRow("a socket path too long")
        << QStringLiteral("long")
        << QStringLiteral(R"(^no socket "/.*\.sock" for further copies to ask this one forward: )"
                          R"(the path is too long for a socket$)");
    QTest::newRow("a marker name too long for a file")
        << QStringLiteral("long name")
        << QStringLiteral(R"(^the marker "/.*\.lock" cannot be made \(an error QLockFile does )"
                          R"(not name, such as a name too long\): further copies will not be )"
                          R"(stopped$)");
}

void TestSysCtrls::failuresLogTheirReason() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The folder's name and its slash take 101 characters and "/Ident7850.sock" another 15. That
    // makes 116 without the temporary path in front, more than the 108 bytes Linux has for a
    // socket's address.
    if (kind == QLatin1String("long")) {
        // A runtime folder fit for the marker, but too deep for a socket's address.
        const QString deep = runtime_->filePath(QString(100, QLatin1Char('d')));
        QVERIFY(QDir().mkdir(deep));
        QVERIFY(setMode(deep, 0700));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    }
    TSingleInstance guard;
    // Common file systems allow 255 bytes for one name, so 300 characters are too many even before
    // an ending is added.
    guard.setUniqueName(kind == QLatin1String("long") ? name : QString(300, QLatin1Char('n')));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));
    guard.Loaded();
    QVERIFY(!guard.IsDuplicate());
    // In the deep folder the lock can still be made and only the socket is missing, so the marker
    // is held. With the long name there is no lock.
    QCOMPARE(guard.HoldsMarker(), kind == QLatin1String("long"));
}

// A copy that cannot ask the first one forward learns why.
void TestSysCtrls::unaskedCopySaysWhy_data() {
    QTest::addColumn<QString>("uniqueName");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no copy listens")
        << name << QStringLiteral("connect %1: No such file or directory");
    QTest::newRow("no name") << QString() << QStringLiteral("no unique name");
}

void TestSysCtrls::unaskedCopySaysWhy() {
    QFETCH(QString, uniqueName);
    QFETCH(QString, reason);
    QString why;
    QVERIFY(!platform::posix::requestActivation(uniqueName, QByteArray(), 50, &why));
    // With no name there is no path to report, so the reason is compared as it stands.
    QCOMPARE(why, uniqueName.isEmpty() ? reason : reason.arg(platform::posix::serverPath(name)));
}

void TestSysCtrls::duplicateActs_data() {
    QTest::addColumn<TDupInstAction>("action");
    QTest::addColumn<bool>("asksForward");
    QTest::addColumn<int>("quitsPosted");
    QTest::addColumn<bool>("throws");
    // Each action is described by whether the first copy is asked, how many quits are posted and
    // whether Loaded throws.
    QTest::newRow("activate the first copy") << diActivateFirst << true << 1 << false;
    QTest::newRow("raise an exception") << diException << false << 0 << true;
    QTest::newRow("terminate") << diTerminate << false << 1 << false;
}

void TestSysCtrls::duplicateActs() {
    QFETCH(TDupInstAction, action);
    QFETCH(bool, asksForward);
    QFETCH(int, quitsPosted);
    QFETCH(bool, throws);

    // Must hold the lock and listen before the guard looks, or the guard would become the first
    // copy itself.
    OtherCopy first;
    QVERIFY(first.start());

    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.setDupInstAction(action);
    guard.setErrorMessage(QStringLiteral("二重起動です"));
    QList<QObject*> senders;
    // Starts as true, so the check below also fails when the handler never runs.
    bool askedBeforeHandler = true;
    guard.OnDuplicate = [&](QObject* sender) {
        senders << sender;
        // A wait of 0 only looks whether a connection is there. None may be yet: the handler runs
        // before the first copy is asked.
        askedBeforeHandler = first.server.waitForNewConnection(0);
    };

    bool threw = false;
    // With diException the error leaves through Loaded and carries the text set as ErrorMessage.
    // The guard must still know afterwards that it is a duplicate.
    try {
        guard.Loaded();
    } catch (const EMultiAppInstance& e) {
        threw = true;
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("二重起動です"));
    }
    QCOMPARE(threw, throws);
    QVERIFY(guard.IsDuplicate());
    QVERIFY(!guard.HoldsMarker());
    QCOMPARE(senders, QList<QObject*>{&guard});
    QVERIFY(!askedBeforeHandler);
    // The quit waits for the event loop: nothing has ended yet.
    QCOMPARE(quits_.posted, 0);
    QCOMPARE(quits_.deliver(), quitsPosted);

    // When no request is due the whole wait is spent, so it is kept short. An expected one may
    // take up to 5000 ms.
    const auto request = first.nextRequest(asksForward ? 5000 : 200);
    QCOMPARE(request.has_value(), asksForward);
    if (request) {
        // This test process was started without a launch token.
        QCOMPARE(*request, platform::launchToken().isEmpty()
                               ? QByteArray("activate\n")
                               : "activate " + platform::launchToken() + '\n');
    }

    // A second check does nothing more.
    guard.Loaded();
    QCOMPARE(senders.size(), 1);
    // deliver() returns the total since init, so the same number as before means that no further
    // quit was posted.
    QCOMPARE(quits_.deliver(), quitsPosted);
}

void TestSysCtrls::deadCopysMarkerDoesNotBlock_data() {
    QTest::addColumn<QByteArray>("lockContent");
    QTest::addColumn<bool>("deadSocket");

    // A process that has ended: its pid is free.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    QVERIFY(ended.waitForStarted(processWaitMs));
    // Read while the process is still known as started; QProcess gives 0 once it has finished.
    const QByteArray deadPid = QByteArray::number(ended.processId());
    QVERIFY(ended.waitForFinished(processWaitMs));

    // The three lines follow the layout of a QLockFile: pid, program name and host name.
    QTest::newRow("dead pid, socket left")
        << QByteArray(deadPid + "\nmirelo\n" + QSysInfo::machineHostName().toUtf8() + '\n') << true;
    // The pid is in use, so it cannot by itself show the marker to be dead; the process behind it
    // is another program.
    QTest::newRow("live pid of another program")
        << QByteArray(QByteArray::number(::getppid()) + "\nmirelo\n" +
                      QSysInfo::machineHostName().toUtf8() + '\n')
        << true;
    // A pid from another host says nothing about the processes on this one.
    QTest::newRow("written on another host") << QByteArray("1\nmirelo\nelsewhere\n") << false;
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock\n") << true;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSysCtrls::deadCopysMarkerDoesNotBlock() {
    QFETCH(QByteArray, lockContent);
    QFETCH(bool, deadSocket);
    {
        QFile stale(platform::posix::lockFilePath(name));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(lockContent);
        // Written out before the time is set, as a later write would make the file look new again.
        stale.flush();
        // Left by a copy that ended a while ago, not by one that is starting right now.
        QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                  QFileDevice::FileModificationTime));
    }
    // The leftover file occupies the name that the new copy has to listen on.
    if (deadSocket)
        QVERIFY(leaveDeadSocket(platform::posix::serverPath(name)));

    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    QVERIFY(!guard.IsDuplicate());
    QVERIFY(guard.HoldsMarker());
    // The file was taken over, not just tolerated: it now names this process.
    QCOMPARE(lockHolder(runtime_->path()), QCoreApplication::applicationPid());
    // The new socket answers.
    QSignalSpy asked(&guard, &TSingleInstance::activationRequested);
    QVERIFY(platform::posix::requestActivation(name, {}));
    QVERIFY(asked.wait(5000));
}

void TestSysCtrls::startingCopysMarkerIsRespected() {
    // A copy starting at this moment has made its file but not yet locked or filled it; taking
    // the file from it would leave two first copies.
    {
        // Empty like the last row of the test above, but made just now. Age is what tells a
        // starting copy from a dead one.
        QFile starting(platform::posix::lockFilePath(name));
        QVERIFY(starting.open(QIODevice::WriteOnly));
    }
    TSingleInstance guard;
    guard.setUniqueName(name);
    // There is no listener to ask in this setup, so the action is one that does not ask.
    guard.setDupInstAction(diTerminate);
    guard.Loaded();
    QVERIFY(guard.IsDuplicate());
    QVERIFY(!guard.HoldsMarker());
    QVERIFY(QFile::exists(platform::posix::lockFilePath(name)));
}

void TestSysCtrls::onlyTheOneRequestIsTaken_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    // The lines expected from this connection; the test adds the proper request that it sends
    // afterwards.
    QTest::addColumn<QStringList>("taken");

    const QStringList none;
    const QStringList plain{QStringLiteral("activate")};
    QTest::newRow("plain request") << QList<QByteArray>{"activate\n"} << plain;
    QTest::newRow("request with token")
        << QList<QByteArray>{"activate kde_1234_TIME5678\n"}
        << QStringList{QStringLiteral("activate kde_1234_TIME5678")};
    // The pieces join to "activate abc" and a newline, so the reader has to collect bytes until
    // the line is complete.
    QTest::newRow("request in pieces")
        << QList<QByteArray>{"acti", "vate", " abc", "\n"} << QStringList{"activate abc"};
    // One connection counts for one request; the second line is not taken.
    QTest::newRow("two requests in one connection")
        << QList<QByteArray>{"activate\nactivate\n"} << plain;
    // 255 characters is the longest token taken, and the next row, with 256, is just over the
    // limit.
    QTest::newRow("longest token") << QList<QByteArray>{"activate " + QByteArray(255, 'k') + '\n'}
                                   << QStringList{"activate " + QString(255, QLatin1Char('k'))};
    QTest::newRow("token one too long")
        << QList<QByteArray>{"activate " + QByteArray(256, 'k') + '\n'} << none;
    // The newline completes a request; closing the connection does not.
    QTest::newRow("no newline before close") << QList<QByteArray>{"activate"} << none;
    QTest::newRow("nothing sent") << QList<QByteArray>{} << none;
    QTest::newRow("upper case") << QList<QByteArray>{"ACTIVATE\n"} << none;
    QTest::newRow("carriage return") << QList<QByteArray>{"activate\r\n"} << none;
    QTest::newRow("empty token") << QList<QByteArray>{"activate \n"} << none;
    QTest::newRow("leading space") << QList<QByteArray>{" activate\n"} << none;
    QTest::newRow("token with space") << QList<QByteArray>{"activate a b\n"} << none;
    QTest::newRow("token with control byte") << QList<QByteArray>{"activate a\x01z\n"} << none;
    QTest::newRow("token with quote") << QList<QByteArray>{"activate a\"b\n"} << none;
    QTest::newRow("token with backslash") << QList<QByteArray>{"activate a\\b\n"} << none;
    QTest::newRow("token with utf-8") << QList<QByteArray>{"activate \xe8\xb5\xb7\n"} << none;
    // The length is given because a plain string would end at the zero byte: 8 letters, the zero
    // and the newline make 10.
    QTest::newRow("nul byte") << QList<QByteArray>{QByteArray("activate\0\n", 10)} << none;
    QTest::newRow("other command") << QList<QByteArray>{"quit\n"} << none;
    QTest::newRow("flood without newline") << QList<QByteArray>{QByteArray(64 * 1024, 'x')} << none;
    // A newline after the flood must not let the rest of that connection pass as a fresh request.
    QTest::newRow("flood then request")
        << QList<QByteArray>{QByteArray(4096, 'x'), "\nactivate\n"} << none;
}

void TestSysCtrls::onlyTheOneRequestIsTaken() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, taken);

    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    QVERIFY(guard.HoldsMarker());
    QSignalSpy asked(&guard, &TSingleInstance::activationRequested);

    // The server may cut a flood short; what reached it is what counts.
    sendRaw(chunks);
    // A proper request afterwards is still served.
    QVERIFY(platform::posix::requestActivation(name, "after"));
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(asked).contains(QStringLiteral("activate after")), 5000);
    // Every connection has been dealt with: only the watch on the listening socket is left.
    QTRY_COMPARE_WITH_TIMEOUT(guard.findChildren<QSocketNotifier*>().size(), 1, 5000);

    // Compares the whole list in order, so an extra request fails as surely as a missing one.
    QStringList expected = taken;
    expected << QStringLiteral("activate after");
    QCOMPARE(requestsOf(asked), expected);
}

void TestSysCtrls::requestBringsWindowForward_data() {
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("modalDialog");
    QTest::newRow("behind another window") << false << false;
    QTest::newRow("minimised") << true << false;
    QTest::newRow("showing a modal dialog") << false << true;
}

void TestSysCtrls::requestBringsWindowForward() {
    QFETCH(bool, minimised);
    QFETCH(bool, modalDialog);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Mirelo"));
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::unique_ptr<QDialog> dialog;
    if (modalDialog) {
        dialog = std::make_unique<QDialog>(&window);
        // open() returns at once and blocks only the dialog's own window, so the second window
        // below can still be activated.
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(QApplication::activeModalWidget(), dialog.get());
    }
    if (minimised) {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    }
    // Takes the active place first, so that the change back can only come from the request.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    // Owned by the window, which deletes it when the test ends.
    auto* guard = new TSingleInstance(&window);
    guard->setUniqueName(name);
    guard->Loaded();
    QVERIFY(guard->HoldsMarker());
    QVERIFY(platform::posix::requestActivation(name, {}));

    // A window beneath a modal dialog cannot take input, so the dialog is the one that has to
    // become active.
    QWidget* expected = modalDialog ? static_cast<QWidget*>(dialog.get()) : &window;
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), expected, 5000);
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    if (dialog)
        QVERIFY(dialog->isVisible());
}

void TestSysCtrls::otherUserCannotAsk_data() {
    QTest::addColumn<bool>("openDoors");
    QTest::newRow("private directory and socket") << false;
    // Even when the files are opened to everyone, a request from another user is not taken.
    QTest::newRow("permissions opened") << true;
}

void TestSysCtrls::otherUserCannotAsk() {
    QFETCH(bool, openDoors);
    if (::geteuid() != 0)
        QSKIP("needs to act as another user");

    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    QVERIFY(guard.HoldsMarker());
    QSignalSpy asked(&guard, &TSingleInstance::activationRequested);
    // Encoded before the fork, so that the child has no such work to do.
    const QByteArray path = QFile::encodeName(platform::posix::serverPath(name));
    if (openDoors) {
        // The folder must let others enter, and connecting to a socket needs write permission on
        // its file.
        QCOMPARE(::chmod(QFile::encodeName(runtime_->path()).constData(), 0755), 0);
        QCOMPARE(::chmod(path.constData(), 0777), 0);
    }

    // The child only makes system calls, then ends: 0 when it got through to the first copy and
    // sent its request (which may find the connection already closed on it), 2 when it could not
    // even connect.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Status 3 matches neither expected result.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        // The closing zero is not sent. MSG_NOSIGNAL matters because a connection already closed
        // by the guard would otherwise kill the child with SIGPIPE, and it would not count as
        // ended normally.
        const char request[] = "activate\n";
        ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        ::close(fd);
        ::_exit(0);
    }
    int status = 0;
    bool ended = false;
    // Remembers success, since the waiting macro may evaluate it again and waitpid fails for a
    // child already collected.
    const auto reap = [&] {
        return ended || (ended = ::waitpid(child, &status, WNOHANG) == child);
    };
    // The first copy must go on serving while the child waits on it.
    QTRY_VERIFY_WITH_TIMEOUT(reap(), processWaitMs);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), openDoors ? 0 : 2);
    // The folder has to be private again before the next request; with 0755 it would be refused
    // and the request would look in the fallback folder.
    QCOMPARE(::chmod(QFile::encodeName(runtime_->path()).constData(), 0700), 0);

    // This user's own request still works, and it is the only one taken.
    QVERIFY(platform::posix::requestActivation(name, "mine"));
    QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), 5000);
    // Waits until the child's connection has been dealt with too, so a request wrongly taken from
    // it would be in the list by now.
    QTRY_COMPARE_WITH_TIMEOUT(guard.findChildren<QSocketNotifier*>().size(), 1, 5000);
    QCOMPARE(requestsOf(asked), QStringList{QStringLiteral("activate mine")});
}

void TestSysCtrls::quitOutlastsAModalLoopBeforeTheMainOne() {
    // A second copy whose start-up runs a modal loop (an error box, say) before the main loop
    // must still end once the main loop starts.
    OtherCopy first;
    QVERIFY(first.start());
    QProcess child;
    // Includes what init has set, so the child looks for the marker in the same runtime folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes main() of this same binary run runAsSecondCopy instead of the tests.
    environment.insert(QStringLiteral("SYSCTRLS_CHILD"), QStringLiteral("modal"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(processWaitMs));
    // The request shows that the child has got through its check and found the marker taken.
    const auto request = first.nextRequest(processWaitMs);
    QVERIFY(request.has_value());
    QVERIFY(request->startsWith("activate"));
    const bool ended = child.waitForFinished(processWaitMs);
    // Ended here so that a hanging child does not outlive the failed check below.
    if (!ended)
        child.kill();
    QVERIFY2(ended, "the second copy kept running");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("second"));
}

// Running the program itself.

QString TestSysCtrls::programDir() {
    // A fresh folder with the program alone: the settings file is written beside the program.
    static int count = 0;
    // The counter gives each call its own folder. An empty result means that the folder or the
    // copy could not be made, and callers check for that.
    const QString dir = scratch_->filePath(QStringLiteral("program%1").arg(++count));
    if (!QDir().mkpath(dir))
        return {};
    const QString program = dir + QStringLiteral("/mirelo");
    if (!QFile::copy(QStringLiteral(MIRELO_BINARY), program))
        return {};
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QProcess* TestSysCtrls::startProgram(const QString& dir, const QString& runtimeDir,
                                     const QStringList& extraEnvironment) {
    auto* process = new QProcess;
    // Listed before it starts, so cleanup finds it even if the test stops early.
    processes_ << process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tokens from the session that runs the tests would turn up in the requests, and the display
    // names could lead to a real desktop.
    for (const char* variable :
         {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A null string, not merely an empty one, means that the variable is to be absent.
    if (runtimeDir.isNull())
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // Splits at the first equals sign, so a value may contain more of them. Set last, these win
    // over the values above.
    for (const QString& setting : extraEnvironment)
        environment.insert(setting.section(QLatin1Char('='), 0, 0),
                           setting.section(QLatin1Char('='), 1));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(scratch_->path());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(dir + QStringLiteral("/mirelo"), {});
    return process;
}

bool TestSysCtrls::waitUntilFirst(QProcess* process, const QString& runtimeDir) {
    // Running as the first copy: it holds the lock and listens.
    if (!process->waitForStarted(processWaitMs))
        return false;
    // All three must hold: a killed copy leaves its lock and socket files behind, so the files
    // alone prove nothing. The pid ties the marker to this process.
    return QTest::qWaitFor(
        [&] {
            return process->state() == QProcess::Running &&
                   lockHolder(runtimeDir) == process->processId() &&
                   QFileInfo::exists(runtimeDir + QStringLiteral("/Ident7850.sock"));
        },
        processWaitMs);
}

bool TestSysCtrls::waitUntilEnded(QProcess* process) {
    // Waits with the event loop running, so that a first copy in this process goes on serving.
    return QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, processWaitMs);
}

void TestSysCtrls::secondProgramEndsAndAsksFirstForward_data() {
    QTest::addColumn<QStringList>("secondEnvironment");
    QTest::addColumn<QString>("request");
    QTest::newRow("no token") << QStringList{} << QStringLiteral("activate");
    QTest::newRow("x11 startup id")
        << QStringList{QStringLiteral("DESKTOP_STARTUP_ID=launcher-42_TIME123456")}
        << QStringLiteral("activate launcher-42_TIME123456");
    QTest::newRow("xdg activation token")
        << QStringList{QStringLiteral("XDG_ACTIVATION_TOKEN=a1b2c3")}
        << QStringLiteral("activate a1b2c3");
    // A token with a space is one the first copy would refuse, so the second copy leaves it out
    // and sends the plain request.
    QTest::newRow("unusable token") << QStringList{QStringLiteral("DESKTOP_STARTUP_ID=with space")}
                                    << QStringLiteral("activate");
}

void TestSysCtrls::secondProgramEndsAndAsksFirstForward() {
    QFETCH(QStringList, secondEnvironment);
    QFETCH(QString, request);

    const QString dir = programDir();
    QVERIFY(!dir.isEmpty());
    // Settings a first copy would have saved; the second copy must leave them as they are.
    const QString settings = dir + QStringLiteral("/Mirelo.ini");
    const QByteArray saved = "[Font]\r\nUserTag.Count=1\r\nUserTag.0=<b>x</b>\r\n";
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(saved);
    }
    // A day back, so that rewriting the file with the same content would still show in its time.
    const QDateTime savedAt = QDateTime::currentDateTime().addDays(-1);
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(savedAt, QFileDevice::FileModificationTime));
    }

    // The first copy runs in this process, where the requests it takes can be seen.
    TSingleInstance first;
    first.setUniqueName(name);
    first.Loaded();
    QVERIFY(first.HoldsMarker());
    QSignalSpy asked(&first, &TSingleInstance::activationRequested);

    QProcess* second = startProgram(dir, runtime_->path(), secondEnvironment);
    // Checked first because a process that never started also counts as not running and would
    // satisfy the wait below.
    QVERIFY(second->waitForStarted(processWaitMs));
    QVERIFY2(waitUntilEnded(second), "the second copy kept running");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(asked), QStringList{request}, processWaitMs);
    QVERIFY(first.HoldsMarker());
    QCOMPARE(lockHolder(runtime_->path()), QCoreApplication::applicationPid());

    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    QCOMPARE(QFileInfo(settings).lastModified(), savedAt);
    // Only the settings and the program may be there: the second copy must not have left anything
    // beside them, hidden files included.
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("Mirelo.ini"), QStringLiteral("mirelo")}));
}

void TestSysCtrls::killedProgramDoesNotBlockTheNext() {
    const QString dir = programDir();
    QVERIFY(!dir.isEmpty());
    QProcess* killed = startProgram(dir, runtime_->path());
    QVERIFY(waitUntilFirst(killed, runtime_->path()));
    // The process gets no chance to clean up after itself.
    killed->kill();
    QVERIFY(killed->waitForFinished(processWaitMs));
    // What a killed copy leaves behind.
    QVERIFY(QFileInfo::exists(runtime_->filePath(QStringLiteral("Ident7850.lock"))));
    QVERIFY(QFileInfo::exists(runtime_->filePath(QStringLiteral("Ident7850.sock"))));

    QProcess* next = startProgram(dir, runtime_->path());
    QVERIFY2(waitUntilFirst(next, runtime_->path()), "the next start did not run as first copy");

    // And its marker works: a further start ends and leaves it running.
    QProcess* further = startProgram(dir, runtime_->path());
    QVERIFY(further->waitForStarted(processWaitMs));
    QVERIFY2(waitUntilEnded(further), "the further copy kept running");
    QCOMPARE(further->exitCode(), 0);
    // The further start must not have taken the marker over: the same process still runs and still
    // holds the lock.
    QCOMPARE(next->state(), QProcess::Running);
    QCOMPARE(lockHolder(runtime_->path()), next->processId());

    // A first copy that takes over from a killed program answers requests; here it runs in this
    // process, where the request can be seen.
    next->kill();
    QVERIFY(next->waitForFinished(processWaitMs));
    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    QVERIFY(!guard.IsDuplicate());
    QVERIFY(guard.HoldsMarker());
    QCOMPARE(lockHolder(runtime_->path()), QCoreApplication::applicationPid());
    QSignalSpy asked(&guard, &TSingleInstance::activationRequested);
    QProcess* last = startProgram(dir, runtime_->path());
    QVERIFY(last->waitForStarted(processWaitMs));
    QVERIFY2(waitUntilEnded(last), "the last copy kept running");
    QCOMPARE(last->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(asked), QStringList{QStringLiteral("activate")},
                              processWaitMs);
}

void TestSysCtrls::programsOfDifferentUsersDoNotMeet() {
    // Each user has a runtime directory of their own; a copy in one neither blocks nor is
    // blocked by a copy in another, nor is asked forward by a start in the other.
    QTemporaryDir otherRuntime;
    QVERIFY(otherRuntime.isValid());
    QVERIFY(setMode(otherRuntime.path(), 0700));
    const QString dir = programDir();
    QVERIFY(!dir.isEmpty());
    TSingleInstance mine;
    mine.setUniqueName(name);
    mine.Loaded();
    QVERIFY(mine.HoldsMarker());
    QSignalSpy asked(&mine, &TSingleInstance::activationRequested);

    QProcess* theirs = startProgram(dir, otherRuntime.path());
    QVERIFY(waitUntilFirst(theirs, otherRuntime.path()));
    QProcess* theirSecond = startProgram(dir, otherRuntime.path());
    QVERIFY(theirSecond->waitForStarted(processWaitMs));
    QVERIFY2(waitUntilEnded(theirSecond), "their second copy kept running");
    QCOMPARE(theirSecond->exitCode(), 0);
    QCOMPARE(theirs->state(), QProcess::Running);
    // Keeps the event loop running for a moment, so that a stray request would reach the spy
    // before it is checked.
    QTest::qWait(200);
    QVERIFY(mine.HoldsMarker());
    QCOMPARE(lockHolder(runtime_->path()), QCoreApplication::applicationPid());
    QVERIFY(asked.isEmpty());
}

void TestSysCtrls::simultaneousStartsLeaveOneCopy() {
    const QString dir = programDir();
    QVERIFY(!dir.isEmpty());
    QList<QProcess*> copies;
    // Started without waiting in between, so that their checks for the marker can overlap.
    for (int i = 0; i < 3; ++i)
        copies << startProgram(dir, runtime_->path());
    for (QProcess* copy : copies)
        QVERIFY(copy->waitForStarted(processWaitMs));
    const auto running = [&] {
        return int(std::count_if(copies.begin(), copies.end(),
                                 [](QProcess* p) { return p->state() == QProcess::Running; }));
    };
    // Ending with none running would be as wrong as two staying, so the wait is for exactly one.
    QTRY_COMPARE_WITH_TIMEOUT(running(), 1, processWaitMs);
    QProcess* survivor = *std::find_if(copies.begin(), copies.end(),
                                       [](QProcess* p) { return p->state() == QProcess::Running; });
    // Being the last one alive is not enough; it must also hold the lock and have its socket in
    // place.
    QVERIFY(waitUntilFirst(survivor, runtime_->path()));
    for (QProcess* copy : copies)
        if (copy != survivor)
            QCOMPARE(copy->exitCode(), 0);
}

void TestSysCtrls::programsMeetInTheFallbackFolder_data() {
    QTest::addColumn<bool>("runtimeOpen");
    QTest::newRow("no runtime folder") << false;
    QTest::newRow("runtime folder open to others") << true;
}

void TestSysCtrls::programsMeetInTheFallbackFolder() {
    QFETCH(bool, runtimeOpen);
    // Both this process and the programs it starts go without a usable runtime folder.
    QString runtime;
    // Left null in the other case, which makes startProgram remove the variable for the programs
    // as well.
    if (runtimeOpen) {
        runtime = scratch_->filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(runtime));
        QVERIFY(setMode(runtime, 0755));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
    }
    const QString dir = programDir();
    QVERIFY(!dir.isEmpty());
    // Asking for the folder also creates it, so its mode can be checked at once.
    const QString markers = platform::posix::markerDirectory();
    QVERIFY(markers.startsWith(home_ + QStringLiteral("/.cache/")));
    QVERIFY(isPrivateFolderOfMine(markers));

    {
        // A program started while the first copy runs in this process finds it and asks it
        // forward.
        TSingleInstance first;
        first.setUniqueName(name);
        first.Loaded();
        // The scope around this copy matters: its end frees the marker for the program started
        // below, and allows another component in this process.
        QVERIFY(first.HoldsMarker());
        QCOMPARE(lockHolder(markers), QCoreApplication::applicationPid());
        QSignalSpy asked(&first, &TSingleInstance::activationRequested);
        QProcess* second = startProgram(dir, runtime);
        QVERIFY(second->waitForStarted(processWaitMs));
        QVERIFY2(waitUntilEnded(second), "the second copy kept running");
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(asked), QStringList{QStringLiteral("activate")},
                                  processWaitMs);
    }

    // And the other way round: with the program running first, this process is the second copy.
    QProcess* program = startProgram(dir, runtime);
    // The program inherits HOME from this process and so arrives at the same fallback folder.
    QVERIFY(waitUntilFirst(program, markers));
    TSingleInstance second;
    second.setUniqueName(name);
    second.setDupInstAction(diTerminate);
    second.Loaded();
    QVERIFY(second.IsDuplicate());
    // The one quit comes from diTerminate; the first copy above posted none.
    QCOMPARE(quits_.deliver(), 1);
    QCOMPARE(program->state(), QProcess::Running);
    if (runtimeOpen)
        QVERIFY(QDir(runtime).isEmpty());
}

namespace {

// This test program run as a second copy: the marker is held by the test that started it.
int runAsSecondCopy(int argc, char** argv) {
    QApplication app(argc, argv);
    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    // Printed and flushed before a loop starts, so the parent can tell which role this copy took.
    std::puts(guard.IsDuplicate() ? "second" : "first");
    std::fflush(stdout);
    if (guard.IsDuplicate()) {
        // Loaded has already asked for the quit, so it is pending when the dialog's loop starts.
        // The program must still end when the main loop runs after that one.
        QDialog box;
        box.exec();
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // Checked before anything else, so the child keeps the runtime folder that its parent handed
    // it.
    if (qEnvironmentVariableIsSet("SYSCTRLS_CHILD"))
        return runAsSecondCopy(argc, argv);
    // Even the toolkit's own start-up must not look at the real user's runtime directory.
    QTemporaryDir runtime;
    // Set before the application object exists; init then replaces it with a folder for each test.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    TestSysCtrls test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_SysCtrls.moc"
