// SPDX-License-Identifier: MIT
#include <instance/SysCtrls.h>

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
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString name = QStringLiteral("Ident7850");
// Bounds for waiting on other processes; generous, since nothing here measures speed.
constexpr int processWaitMs = 20000;

// Swallows the application's deferred calls, so a posted quit is seen and counted instead of
// ending the test's own event loops.
class QuitCatcher : public QObject {
public:
    int posted = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
            ++posted;
            return true;
        }
        return false;
    }
    int deliver() {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        return posted;
    }
};

// Plays a first copy that runs in another process: holds the lock and listens.
struct OtherCopy {
    QLockFile lock{TSingleInstance::lockFilePath(name)};
    QLocalServer server;
    bool start() {
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return false;
        QLocalServer::removeServer(TSingleInstance::serverPath(name));
        return server.listen(TSingleInstance::serverPath(name));
    }
    // The bytes of the next request, or nothing when none comes within the wait.
    std::optional<QByteArray> nextRequest(int waitMs) {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(waitMs))
            return std::nullopt;
        std::unique_ptr<QLocalSocket> socket(server.nextPendingConnection());
        QByteArray bytes = socket->readAll();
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
    if (size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 lockHolder(const QString& runtimeDir) {
    QFile file(runtimeDir + QStringLiteral("/Ident7850.lock"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

bool sendRaw(const QList<QByteArray>& chunks) {
    QLocalSocket socket;
    socket.connectToServer(TSingleInstance::serverPath(name));
    if (!socket.waitForConnected(5000))
        return false;
    for (const QByteArray& chunk : chunks) {
        socket.write(chunk);
        if (!socket.waitForBytesWritten(5000) && !chunk.isEmpty())
            return false;
        QTest::qWait(20);
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace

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
    void runtimeDirectoryFallback_data();
    void runtimeDirectoryFallback();
    void duplicateActs_data();
    void duplicateActs();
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

private:
    QProcess* startProgram(const QString& dir, const QString& runtimeDir,
                           const QStringList& extraEnvironment = {});
    QString programDir();
    bool waitUntilFirst(QProcess* process, const QString& runtimeDir);

    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QTemporaryDir> scratch_;
    QString activationLog_;
    QuitCatcher quits_;
    QList<QProcess*> processes_;
};

void TestSysCtrls::init() {
    // Every test gets a private runtime directory of its own; the real one is never touched.
    runtime_ = std::make_unique<QTemporaryDir>();
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid() && scratch_->isValid());
    QVERIFY(QFile::setPermissions(runtime_->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
    activationLog_ = scratch_->filePath(QStringLiteral("activations.log"));
    qputenv("MIRELO_TEST_ACTIVATION_LOG", QFile::encodeName(activationLog_));
    quits_.posted = 0;
    qApp->installEventFilter(&quits_);
}

void TestSysCtrls::cleanup() {
    for (QProcess* process : std::as_const(processes_)) {
        process->kill();
        process->waitForFinished(processWaitMs);
        delete process;
    }
    processes_.clear();
    qApp->removeEventFilter(&quits_);
    qunsetenv("MIRELO_TEST_ACTIVATION_LOG");
    QCOMPARE(TSingleInstance::InstanceCount(), 0);
}

void TestSysCtrls::startingState() {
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
    QObject* parent = withOwner ? &owner : nullptr;
    auto* first = new TSingleInstance(parent);
    first->setUniqueName(name);
    first->Loaded();
    QVERIFY(first->HoldsMarker());

    try {
        auto* second = new TSingleInstance(parent);
        delete second;
        QFAIL("a second component was allowed");
    } catch (const EMultiSingleInstance& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Only single component allowed"));
    }
    QCOMPARE(TSingleInstance::InstanceCount(), 1);
    // The failed one left nothing behind under the owner.
    QCOMPARE(owner.children().size(), qsizetype(withOwner ? 1 : 0));
    // The first one is unharmed: it still holds the marker and answers.
    QVERIFY(first->HoldsMarker());
    QSignalSpy asked(first, &TSingleInstance::activationRequested);
    QVERIFY(TSingleInstance::requestActivation(name, {}));
    QVERIFY(asked.wait(5000));

    delete first;
    QCOMPARE(TSingleInstance::InstanceCount(), 0);
    TSingleInstance again;
    QCOMPARE(TSingleInstance::InstanceCount(), 1);
}

void TestSysCtrls::firstCopyHoldsPrivateMarker() {
    bool duplicateRan = false;
    {
        TSingleInstance guard;
        guard.setUniqueName(name);
        guard.OnDuplicate = [&](QObject*) { duplicateRan = true; };
        guard.Loaded();
        QVERIFY(!guard.IsDuplicate());
        QVERIFY(guard.HoldsMarker());
        QVERIFY(!duplicateRan);
        QCOMPARE(quits_.deliver(), 0);

        const QString lockPath = TSingleInstance::lockFilePath(name);
        const QString socketPath = TSingleInstance::serverPath(name);
        QCOMPARE(QFileInfo(lockPath).absolutePath(), runtime_->path());
        QCOMPARE(QFileInfo(socketPath).absolutePath(), runtime_->path());
        QVERIFY(QFileInfo::exists(lockPath));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(socketPath).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & (S_IRWXG | S_IRWXO), mode_t(0));
        QCOMPARE(info.st_uid, ::geteuid());

        // Someone else trying the same marker finds it taken, however long it has been held.
        QLockFile other(lockPath);
        other.setStaleLockTime(1);
        QTest::qWait(20);
        QVERIFY(!other.tryLock(0));
        QCOMPARE(other.error(), QLockFile::LockFailedError);
    }
    // Gone with the component, so the next copy starts as the first.
    QVERIFY(!QFileInfo::exists(TSingleInstance::lockFilePath(name)));
    QVERIFY(!QFileInfo::exists(TSingleInstance::serverPath(name)));
    TSingleInstance next;
    next.setUniqueName(name);
    next.Loaded();
    QVERIFY(!next.IsDuplicate());
    QVERIFY(next.HoldsMarker());
}

void TestSysCtrls::markerStaysWithTheUniqueName_data() {
    QTest::addColumn<QString>("uniqueName");
    QTest::newRow("path separators") << QStringLiteral("../../outside/x");
    QTest::newRow("dots only") << QStringLiteral("..");
    QTest::newRow("japanese") << QStringLiteral("識別子");
    QTest::newRow("spaces and quotes") << QStringLiteral("a \"b\" 'c'");
}

void TestSysCtrls::markerStaysWithTheUniqueName() {
    QFETCH(QString, uniqueName);
    TSingleInstance guard;
    guard.setUniqueName(uniqueName);
    guard.Loaded();
    QVERIFY(guard.HoldsMarker());
    const QString lockPath = TSingleInstance::lockFilePath(uniqueName);
    QCOMPARE(QFileInfo(lockPath).absolutePath(), runtime_->path());
    QVERIFY(QFileInfo::exists(lockPath));
    QCOMPARE(QFileInfo(TSingleInstance::serverPath(uniqueName)).absolutePath(), runtime_->path());
    // A different name is a different marker.
    QVERIFY(TSingleInstance::lockFilePath(uniqueName) != TSingleInstance::lockFilePath(name));
    QSignalSpy asked(&guard, &TSingleInstance::activationRequested);
    QVERIFY(TSingleInstance::requestActivation(uniqueName, {}));
    QVERIFY(asked.wait(5000));
}

void TestSysCtrls::runtimeDirectoryFallback_data() {
    QTest::addColumn<QString>("runtimeSetting");
    QTest::addColumn<int>("runtimeMode");
    QTest::addColumn<bool>("fallbackTakenOver");
    QTest::addColumn<bool>("marked");
    QTest::newRow("none given") << QString() << 0 << false << true;
    QTest::newRow("given but open to others") << QStringLiteral("open") << 0755 << false << true;
    QTest::newRow("given but missing") << QStringLiteral("missing/x") << 0 << false << true;
    QTest::newRow("fallback is another's link") << QString() << 0 << true << false;
}

void TestSysCtrls::runtimeDirectoryFallback() {
    QFETCH(QString, runtimeSetting);
    QFETCH(int, runtimeMode);
    QFETCH(bool, fallbackTakenOver);
    QFETCH(bool, marked);

    // The toolkit falls back to a private folder of the user's own under the temporary folder,
    // here a scratch one, and refuses that folder when someone else has put a link there.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(scratch_->path()));
    const auto restore = qScopeGuard([&] {
        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    });
    const QString fallback = scratch_->filePath(
        QStringLiteral("runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    if (fallbackTakenOver)
        QVERIFY(QFile::link(runtime_->path(), fallback));
    if (runtimeSetting.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        const QString given = scratch_->filePath(runtimeSetting);
        if (runtimeMode != 0) {
            QVERIFY(QDir().mkpath(given));
            QCOMPARE(::chmod(QFile::encodeName(given).constData(), mode_t(runtimeMode)), 0);
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(given));
    }
    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    // Without a marker nothing says a copy runs, so this one runs as the first.
    QVERIFY(!guard.IsDuplicate());
    QCOMPARE(quits_.deliver(), 0);
    QCOMPARE(guard.HoldsMarker(), marked);
    if (marked) {
        QCOMPARE(QFileInfo(TSingleInstance::lockFilePath(name)).absolutePath(), fallback);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(fallback).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(info.st_uid, ::geteuid());
    } else {
        QVERIFY(TSingleInstance::markerDirectory().isEmpty());
        QVERIFY(QDir(runtime_->path()).isEmpty());
    }
}

void TestSysCtrls::duplicateActs_data() {
    QTest::addColumn<TDupInstAction>("action");
    QTest::addColumn<bool>("asksForward");
    QTest::addColumn<int>("quitsPosted");
    QTest::addColumn<bool>("throws");
    QTest::newRow("activate the first copy") << diActivateFirst << true << 1 << false;
    QTest::newRow("raise an exception") << diException << false << 0 << true;
    QTest::newRow("terminate") << diTerminate << false << 1 << false;
}

void TestSysCtrls::duplicateActs() {
    QFETCH(TDupInstAction, action);
    QFETCH(bool, asksForward);
    QFETCH(int, quitsPosted);
    QFETCH(bool, throws);

    OtherCopy first;
    QVERIFY(first.start());

    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.setDupInstAction(action);
    guard.setErrorMessage(QStringLiteral("二重起動です"));
    QList<QObject*> senders;
    bool askedBeforeHandler = true;
    guard.OnDuplicate = [&](QObject* sender) {
        senders << sender;
        askedBeforeHandler = first.server.waitForNewConnection(0);
    };

    bool threw = false;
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

    const auto request = first.nextRequest(asksForward ? 5000 : 200);
    QCOMPARE(request.has_value(), asksForward);
    if (request) {
        // This test process was started without a launch token.
        QCOMPARE(*request, TSingleInstance::launchToken().isEmpty()
                               ? QByteArray("activate\n")
                               : "activate " + TSingleInstance::launchToken() + '\n');
    }

    // A second check does nothing more.
    guard.Loaded();
    QCOMPARE(senders.size(), 1);
    QCOMPARE(quits_.deliver(), quitsPosted);
}

void TestSysCtrls::deadCopysMarkerDoesNotBlock_data() {
    QTest::addColumn<QByteArray>("lockContent");
    QTest::addColumn<bool>("deadSocket");

    // A process that has ended: its pid is free.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    QVERIFY(ended.waitForStarted(processWaitMs));
    const QByteArray deadPid = QByteArray::number(ended.processId());
    QVERIFY(ended.waitForFinished(processWaitMs));

    QTest::newRow("dead pid, socket left")
        << QByteArray(deadPid + "\nmirelo\n" + QSysInfo::machineHostName().toUtf8() + '\n') << true;
    QTest::newRow("live pid of another program")
        << QByteArray(QByteArray::number(::getppid()) + "\nmirelo\n" +
                      QSysInfo::machineHostName().toUtf8() + '\n')
        << true;
    QTest::newRow("written on another host") << QByteArray("1\nmirelo\nelsewhere\n") << false;
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock\n") << true;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSysCtrls::deadCopysMarkerDoesNotBlock() {
    QFETCH(QByteArray, lockContent);
    QFETCH(bool, deadSocket);
    {
        QFile stale(TSingleInstance::lockFilePath(name));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(lockContent);
        stale.flush();
        // Left by a copy that ended a while ago, not by one that is starting right now.
        QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                  QFileDevice::FileModificationTime));
    }
    if (deadSocket)
        QVERIFY(leaveDeadSocket(TSingleInstance::serverPath(name)));

    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    QVERIFY(!guard.IsDuplicate());
    QVERIFY(guard.HoldsMarker());
    QCOMPARE(lockHolder(runtime_->path()), QCoreApplication::applicationPid());
    // The new socket answers.
    QSignalSpy asked(&guard, &TSingleInstance::activationRequested);
    QVERIFY(TSingleInstance::requestActivation(name, {}));
    QVERIFY(asked.wait(5000));
}

void TestSysCtrls::startingCopysMarkerIsRespected() {
    // A copy starting at this moment has made its file but not yet locked or filled it; taking
    // the file from it would leave two first copies.
    {
        QFile starting(TSingleInstance::lockFilePath(name));
        QVERIFY(starting.open(QIODevice::WriteOnly));
    }
    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.setDupInstAction(diTerminate);
    guard.Loaded();
    QVERIFY(guard.IsDuplicate());
    QVERIFY(!guard.HoldsMarker());
    QVERIFY(QFile::exists(TSingleInstance::lockFilePath(name)));
}

void TestSysCtrls::onlyTheOneRequestIsTaken_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("taken");

    const QStringList none;
    const QStringList plain{QStringLiteral("activate")};
    QTest::newRow("plain request") << QList<QByteArray>{"activate\n"} << plain;
    QTest::newRow("request with token")
        << QList<QByteArray>{"activate kde_1234_TIME5678\n"}
        << QStringList{QStringLiteral("activate kde_1234_TIME5678")};
    QTest::newRow("request in pieces")
        << QList<QByteArray>{"acti", "vate", " abc", "\n"} << QStringList{"activate abc"};
    QTest::newRow("two requests in one connection")
        << QList<QByteArray>{"activate\nactivate\n"} << plain;
    QTest::newRow("longest token") << QList<QByteArray>{"activate " + QByteArray(255, 'k') + '\n'}
                                   << QStringList{"activate " + QString(255, QLatin1Char('k'))};
    QTest::newRow("token one too long")
        << QList<QByteArray>{"activate " + QByteArray(256, 'k') + '\n'} << none;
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
    QTest::newRow("nul byte") << QList<QByteArray>{QByteArray("activate\0\n", 10)} << none;
    QTest::newRow("other command") << QList<QByteArray>{"quit\n"} << none;
    QTest::newRow("flood without newline") << QList<QByteArray>{QByteArray(64 * 1024, 'x')} << none;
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
    QVERIFY(TSingleInstance::requestActivation(name, "after"));
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(activationLog_).contains(QStringLiteral("activate after")),
                             5000);
    // Every connection has been dealt with.
    QTRY_VERIFY_WITH_TIMEOUT(guard.findChildren<QLocalSocket*>().isEmpty(), 5000);

    QStringList expected = taken;
    expected << QStringLiteral("activate after");
    QCOMPARE(linesOf(activationLog_), expected);
    QCOMPARE(asked.size(), expected.size());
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
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(QApplication::activeModalWidget(), dialog.get());
    }
    if (minimised) {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    }
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    auto* guard = new TSingleInstance(&window);
    guard->setUniqueName(name);
    guard->Loaded();
    QVERIFY(guard->HoldsMarker());
    QVERIFY(TSingleInstance::requestActivation(name, {}));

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
    const QByteArray path = QFile::encodeName(TSingleInstance::serverPath(name));
    if (openDoors) {
        QCOMPARE(::chmod(QFile::encodeName(runtime_->path()).constData(), 0755), 0);
        QCOMPARE(::chmod(path.constData(), 0777), 0);
    }

    // The child only makes system calls, then ends: 0 when its request went out, 2 when it
    // could not even connect.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        const char request[] = "activate\n";
        const bool sent = ::write(fd, request, sizeof request - 1) == ssize_t(sizeof request - 1);
        ::close(fd);
        ::_exit(sent ? 0 : 4);
    }
    int status = 0;
    bool ended = false;
    const auto reap = [&] {
        return ended || (ended = ::waitpid(child, &status, WNOHANG) == child);
    };
    // The first copy must go on serving while the child waits on it.
    QTRY_VERIFY_WITH_TIMEOUT(reap(), processWaitMs);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), openDoors ? 0 : 2);
    QCOMPARE(::chmod(QFile::encodeName(runtime_->path()).constData(), 0700), 0);

    // This user's own request still works, and it is the only one taken.
    QVERIFY(TSingleInstance::requestActivation(name, "mine"));
    QTRY_VERIFY_WITH_TIMEOUT(!linesOf(activationLog_).isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(guard.findChildren<QLocalSocket*>().isEmpty(), 5000);
    QCOMPARE(linesOf(activationLog_), QStringList{QStringLiteral("activate mine")});
    QCOMPARE(asked.size(), 1);
}

void TestSysCtrls::quitOutlastsAModalLoopBeforeTheMainOne() {
    // A second copy whose start-up runs a modal loop (an error box, say) before the main loop
    // must still end once the main loop starts.
    OtherCopy first;
    QVERIFY(first.start());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SYSCTRLS_CHILD"), QStringLiteral("modal"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(processWaitMs));
    const auto request = first.nextRequest(processWaitMs);
    QVERIFY(request.has_value());
    QVERIFY(request->startsWith("activate"));
    const bool ended = child.waitForFinished(processWaitMs);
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
    processes_ << process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable :
         {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("MIRELO_TEST_ACTIVATION_LOG"), activationLog_);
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
    return QTest::qWaitFor(
        [&] {
            return process->state() == QProcess::Running &&
                   lockHolder(runtimeDir) == process->processId() &&
                   QFileInfo::exists(runtimeDir + QStringLiteral("/Ident7850.sock"));
        },
        processWaitMs);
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
    const QDateTime savedAt = QDateTime::currentDateTime().addDays(-1);
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(savedAt, QFileDevice::FileModificationTime));
    }

    QProcess* first = startProgram(dir, runtime_->path());
    QVERIFY(waitUntilFirst(first, runtime_->path()));

    QProcess* second = startProgram(dir, runtime_->path(), secondEnvironment);
    QVERIFY(second->waitForStarted(processWaitMs));
    QVERIFY2(second->waitForFinished(processWaitMs), "the second copy kept running");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(linesOf(activationLog_), QStringList{request}, processWaitMs);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(lockHolder(runtime_->path()), first->processId());

    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    QCOMPARE(QFileInfo(settings).lastModified(), savedAt);
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("Mirelo.ini"), QStringLiteral("mirelo")}));
}

void TestSysCtrls::killedProgramDoesNotBlockTheNext() {
    const QString dir = programDir();
    QVERIFY(!dir.isEmpty());
    QProcess* killed = startProgram(dir, runtime_->path());
    QVERIFY(waitUntilFirst(killed, runtime_->path()));
    killed->kill();
    QVERIFY(killed->waitForFinished(processWaitMs));
    // What a killed copy leaves behind.
    QVERIFY(QFileInfo::exists(runtime_->filePath(QStringLiteral("Ident7850.lock"))));
    QVERIFY(QFileInfo::exists(runtime_->filePath(QStringLiteral("Ident7850.sock"))));

    QProcess* next = startProgram(dir, runtime_->path());
    QVERIFY2(waitUntilFirst(next, runtime_->path()), "the next start did not run as first copy");

    // And its marker works: a further start ends and asks it forward.
    QProcess* further = startProgram(dir, runtime_->path());
    QVERIFY(further->waitForStarted(processWaitMs));
    QVERIFY2(further->waitForFinished(processWaitMs), "the further copy kept running");
    QCOMPARE(further->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(linesOf(activationLog_), QStringList{QStringLiteral("activate")},
                              processWaitMs);
    QCOMPARE(next->state(), QProcess::Running);
}

void TestSysCtrls::programsOfDifferentUsersDoNotMeet() {
    // Each user has a runtime directory of their own; a copy in one neither blocks nor is
    // blocked by a copy in another.
    QTemporaryDir otherRuntime;
    QVERIFY(otherRuntime.isValid());
    const QString dir = programDir();
    QVERIFY(!dir.isEmpty());
    QProcess* mine = startProgram(dir, runtime_->path());
    QVERIFY(waitUntilFirst(mine, runtime_->path()));
    QProcess* theirs = startProgram(dir, otherRuntime.path());
    QVERIFY(waitUntilFirst(theirs, otherRuntime.path()));
    QCOMPARE(mine->state(), QProcess::Running);
    QVERIFY(linesOf(activationLog_).isEmpty());
}

void TestSysCtrls::simultaneousStartsLeaveOneCopy() {
    const QString dir = programDir();
    QVERIFY(!dir.isEmpty());
    QList<QProcess*> copies;
    for (int i = 0; i < 3; ++i)
        copies << startProgram(dir, runtime_->path());
    for (QProcess* copy : copies)
        QVERIFY(copy->waitForStarted(processWaitMs));
    const auto running = [&] {
        return int(std::count_if(copies.begin(), copies.end(),
                                 [](QProcess* p) { return p->state() == QProcess::Running; }));
    };
    QTRY_COMPARE_WITH_TIMEOUT(running(), 1, processWaitMs);
    QProcess* survivor = *std::find_if(copies.begin(), copies.end(),
                                       [](QProcess* p) { return p->state() == QProcess::Running; });
    QVERIFY(waitUntilFirst(survivor, runtime_->path()));
    for (QProcess* copy : copies)
        if (copy != survivor)
            QCOMPARE(copy->exitCode(), 0);
}

namespace {

// This test program run as a second copy: the marker is held by the test that started it.
int runAsSecondCopy(int argc, char** argv) {
    QApplication app(argc, argv);
    TSingleInstance guard;
    guard.setUniqueName(name);
    guard.Loaded();
    std::puts(guard.IsDuplicate() ? "second" : "first");
    std::fflush(stdout);
    if (guard.IsDuplicate()) {
        QDialog box;
        box.exec();
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("SYSCTRLS_CHILD"))
        return runAsSecondCopy(argc, argv);
    // Even the toolkit's own start-up must not look at the real user's runtime directory.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    TestSysCtrls test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_SysCtrls.moc"
