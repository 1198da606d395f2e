// SPDX-License-Identifier: MIT
// The Windows single-instance guard: the named mutex that marks the first copy, the search for
// the first copy's window among the top-level windows, and the hidden window the first copy makes
// for that search to find. Runs under Wine on a desktop shared with other tests, so every name
// here carries this process's id.

#include <platform/InstanceMarker.h>
#include <platform/win/Guard.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include <windows.h>

using namespace platform;
using namespace platform::win;

namespace {

QString unique(const char* what) {
    return QStringLiteral("mirelo-test-%1-%2").arg(GetCurrentProcessId()).arg(QLatin1String(what));
}

// A hidden top-level window of a class of its own name, registered for it and unregistered
// with it: class names ignore case within one process, so each row registers its own.
class TopWindow {
public:
    TopWindow(const QString& className, const QString& text)
        : className_(className.toStdWString()) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = className_.c_str();
        registered_ = RegisterClassExW(&wc) != 0;
        const std::wstring title = text.toStdWString();
        hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, className_.c_str(), title.c_str(), WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~TopWindow() {
        if (hwnd_)
            DestroyWindow(hwnd_);
        if (registered_)
            UnregisterClassW(className_.c_str(), GetModuleHandleW(nullptr));
    }
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;
    HWND handle() const { return hwnd_; }

private:
    std::wstring className_;
    bool registered_ = false;
    HWND hwnd_ = nullptr;
};

// This test program started again as a child that holds the mutex of a name until told to end
// or until it is killed.
class MutexHolder {
public:
    explicit MutexHolder(const QString& name) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        ready_ = CreateEventW(nullptr, TRUE, FALSE,
                              (name + QStringLiteral("-ready")).toStdWString().c_str());
        std::wstring command =
            L"\"" + std::wstring(self) + L"\" --hold-mutex " + name.toStdWString();
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &process_);
        if (started_)
            CloseHandle(process_.hThread);
    }
    ~MutexHolder() {
        if (started_) {
            kill();
            CloseHandle(process_.hProcess);
        }
        if (ready_)
            CloseHandle(ready_);
    }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;
    bool waitReady() const {
        return started_ && WaitForSingleObject(ready_, 20000) == WAIT_OBJECT_0;
    }
    void kill() {
        if (!started_ || killed_)
            return;
        TerminateProcess(process_.hProcess, 9);
        WaitForSingleObject(process_.hProcess, 20000);
        killed_ = true;
    }

private:
    HANDLE ready_ = nullptr;
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
    bool killed_ = false;
};

// The child: a first copy as a search sees it, the mutex and a hidden "TApplication" window
// whose text is the name.
int holdMutex(const wchar_t* name) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex)
        return 2;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TApplication";
    RegisterClassExW(&wc);
    CreateWindowExW(WS_EX_TOOLWINDOW, L"TApplication", name, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                    GetModuleHandleW(nullptr), nullptr);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (std::wstring(name) + L"-ready").c_str());
    if (ready)
        SetEvent(ready);
    Sleep(60000);
    return 0;
}

HWND hwndOf(QWidget* widget) {
    return HWND(widget->winId());
}

// Makes window the active one, as a click on it would.
void activate(HWND window) {
    SetForegroundWindow(window);
    SetActiveWindow(window);
    QCoreApplication::processEvents();
}

} // namespace

class TestInstanceMarkerWin : public QObject {
    Q_OBJECT
private slots:
    void firstCopyHoldsTheMutex();
    void secondCopyFindsIt();
    void theNameIsFreeOnceReleased();
    void aMutexHeldByAnotherProcess();
    void aMutexMadeBetweenTheLookAndTheMake();
    void aMutexThatMayNotBeOpened();
    void noNameMarksNothing();
    void searchName_data();
    void searchName();
    void windowSearch_data();
    void windowSearch();
    void searchSkipsItsOwnWindow();
    void applicationWindowIsFoundAndOwnsTheMainWindow();
    void lastActivePopupReachesTheDialog();
    void ownedOnceTheNativeWindowIsMade();
    void markerTakesAndActivates();
};

void TestInstanceMarkerWin::firstCopyHoldsTheMutex() {
    const QString name = unique("first");
    MutexMarker marker;
    QCOMPARE(marker.take(name), MarkerState::First);
    QVERIFY(marker.holds());
    HANDLE seen = OpenMutexW(SYNCHRONIZE, FALSE, name.toStdWString().c_str());
    QVERIFY2(seen, "the mutex is there for other processes to find");
    CloseHandle(seen);
}

void TestInstanceMarkerWin::secondCopyFindsIt() {
    const QString name = unique("second");
    MutexMarker first;
    QCOMPARE(first.take(name), MarkerState::First);
    MutexMarker second;
    QCOMPARE(second.take(name), MarkerState::Second);
    QVERIFY(!second.holds());
    // The second copy closed its handle: the first copy's is the only one.
    first.release();
    HANDLE after = OpenMutexW(SYNCHRONIZE, FALSE, name.toStdWString().c_str());
    if (after)
        CloseHandle(after);
    QVERIFY2(!after, "no handle of the second copy keeps the name taken");
}

void TestInstanceMarkerWin::theNameIsFreeOnceReleased() {
    const QString name = unique("released");
    {
        MutexMarker first;
        QCOMPARE(first.take(name), MarkerState::First);
    }
    MutexMarker next;
    QCOMPARE(next.take(name), MarkerState::First);
}

void TestInstanceMarkerWin::aMutexHeldByAnotherProcess() {
    const QString name = unique("other-process");
    MutexHolder holder(name);
    QVERIFY2(holder.waitReady(), "the child holds the mutex");
    MutexMarker marker;
    QCOMPARE(marker.take(name), MarkerState::Second);
    // Its window is found from this process, in other letter case too.
    const HWND found = findFirstCopyWindow(name.toUpper(), nullptr);
    QVERIFY(found);
    DWORD process = 0;
    GetWindowThreadProcessId(found, &process);
    QVERIFY(process != GetCurrentProcessId());
    // Killed, the holder leaves the name free, and its window is gone.
    holder.kill();
    QCOMPARE(marker.take(name), MarkerState::First);
    QVERIFY(!findFirstCopyWindow(name, nullptr));
}

void TestInstanceMarkerWin::aMutexMadeBetweenTheLookAndTheMake() {
    // Two copies started at once both find no mutex; the one whose make comes second finds the
    // name taken and is the second copy.
    const QString name = unique("race");
    MutexHolder holder(name);
    QVERIFY2(holder.waitReady(), "the child holds the mutex");
    MutexMarker marker;
    QCOMPARE(marker.make(name), MarkerState::Second);
    QVERIFY(!marker.holds());
    holder.kill();
    QCOMPARE(marker.make(name), MarkerState::First);
    QVERIFY(marker.holds());
}

void TestInstanceMarkerWin::aMutexThatMayNotBeOpened() {
    // A mutex that grants others no more than waiting on it, as one made by another user or with
    // more rights does: the name is taken all the same.
    const QString name = unique("denied");
    SECURITY_DESCRIPTOR descriptor;
    QVERIFY(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    char buffer[256];
    auto* acl = reinterpret_cast<ACL*>(buffer);
    QVERIFY(InitializeAcl(acl, sizeof buffer, ACL_REVISION));
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    QVERIFY(
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    QVERIFY(AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE, everyone));
    QVERIFY(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    HANDLE held = CreateMutexW(&attributes, FALSE, name.toStdWString().c_str());
    FreeSid(everyone);
    QVERIFY(held);
    HANDLE probe = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.toStdWString().c_str());
    if (probe) {
        CloseHandle(probe);
        CloseHandle(held);
        QSKIP("the system here grants every right on a mutex whatever its rights say");
    }
    MutexMarker marker;
    QCOMPARE(marker.take(name), MarkerState::Second);
    QVERIFY(!marker.holds());
    CloseHandle(held);
}

void TestInstanceMarkerWin::noNameMarksNothing() {
    MutexMarker marker;
    QCOMPARE(marker.take(QString()), MarkerState::Unmarked);
    QVERIFY(!marker.holds());
}

void TestInstanceMarkerWin::searchName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "C:/Program Files/Mirelo/mirelo.exe" << "mirelo";
    QTest::newRow("upper case kept") << "D:/tools/MIRELO.EXE" << "MIRELO";
    QTest::newRow("dot before the extension") << "C:/x/mirelo.new.exe" << "mirelo.new";
    QTest::newRow("no extension") << "C:/x/mirelo" << "mirelo";
    QTest::newRow("Japanese") << "C:/ツール/見本.exe" << "見本";
}

void TestInstanceMarkerWin::searchName() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(searchNameFor(path), name);
}

void TestInstanceMarkerWin::windowSearch_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    const QString n = unique("search");
    // Bytes in code page 932: 'a' is one, '見' two.
    const QString pad77 = QString(77 - n.size(), QLatin1Char('a'));
    QTest::newRow("class and text") << "TApplication" << n << n << true;
    QTest::newRow("text in other case") << "TApplication" << n.toUpper() << n << true;
    QTest::newRow("class in other case") << "tAPPLICATION" << n << n << true;
    QTest::newRow("another class") << "TApplicationX" << n << n << false;
    QTest::newRow("the main window's class") << "TForm1" << n << n << false;
    QTest::newRow("longer text") << "TApplication" << n + "x" << n << false;
    QTest::newRow("shorter text") << "TApplication" << n.chopped(1) << n << false;
    QTest::newRow("only ASCII case ignored") << "TApplication" << n + "Α" << n + "α" << false;
    // "ア" and "ヂ" differ only in a second byte of 0x41 against 0x61.
    QTest::newRow("second bytes are no letters") << "TApplication" << n + "ア" << n + "ヂ" << false;
    QTest::newRow("full-width letters differ") << "TApplication" << n + "ＡＢ" << n + "ab" << false;
    QTest::newRow("Japanese") << "TApplication" << n + "見本" << n + "見本" << true;
    QTest::newRow("78 bytes") << "TApplication" << n + pad77 + "b" << n + pad77 + "B" << true;
    QTest::newRow("79 bytes: never found")
        << "TApplication" << n + pad77 + "bc" << n + pad77 + "bc" << false;
    QTest::newRow("text cut at 78 bytes")
        << "TApplication" << n + pad77 + "bc" << n + pad77 + "b" << true;
    QTest::newRow("78 bytes ending in a double-byte character")
        << "TApplication" << n + pad77.chopped(1) + "見" << n + pad77.chopped(1) + "見" << true;
    QTest::newRow("79 bytes with a double-byte character")
        << "TApplication" << n + pad77 + "見" << n + pad77 + "見" << false;
}

void TestInstanceMarkerWin::windowSearch() {
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(bool, found);
    TopWindow window(className, text);
    QVERIFY(window.handle());
    const HWND result = findFirstCopyWindow(name, nullptr);
    QCOMPARE(result == window.handle(), found);
    if (!found)
        QVERIFY(!result);
}

void TestInstanceMarkerWin::searchSkipsItsOwnWindow() {
    const QString name = unique("own");
    TopWindow own(QStringLiteral("TApplication"), name);
    QVERIFY(own.handle());
    QVERIFY(!findFirstCopyWindow(name, own.handle()));
    // The first copy's window, beside this copy's own.
    const HWND other =
        CreateWindowExW(WS_EX_TOOLWINDOW, L"TApplication", name.toStdWString().c_str(), WS_POPUP, 0,
                        0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    QVERIFY(other);
    QCOMPARE(findFirstCopyWindow(name, own.handle()), other);
    DestroyWindow(other);
}

void TestInstanceMarkerWin::applicationWindowIsFoundAndOwnsTheMainWindow() {
    const QString name = unique("owner");
    ApplicationWindow application(name);
    QVERIFY(application.handle());
    QVERIFY(!IsWindowVisible(application.handle()));
    QCOMPARE(findFirstCopyWindow(name.toUpper(), nullptr), application.handle());
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    application.own(&main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(GetWindow(hwndOf(&main), GW_OWNER), application.handle());
    QVERIFY2(GetWindowLongPtrW(hwndOf(&main), GWL_EXSTYLE) & WS_EX_APPWINDOW,
             "the owned main window keeps its taskbar button");
    activate(hwndOf(&main));
    QCOMPARE(windowToActivate(application.handle()), hwndOf(&main));
}

void TestInstanceMarkerWin::lastActivePopupReachesTheDialog() {
    const QString name = unique("dialog");
    ApplicationWindow application(name);
    QWidget main;
    application.own(&main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    activate(hwndOf(&main));
    QDialog dialog(&main);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    activate(hwndOf(&dialog));
    QCOMPARE(GetWindow(hwndOf(&dialog), GW_OWNER), hwndOf(&main));
    QCOMPARE(windowToActivate(findFirstCopyWindow(name, nullptr)), hwndOf(&dialog));
    // Closed, the dialog leaves the main window as the one to bring forward.
    dialog.hide();
    activate(hwndOf(&main));
    QCOMPARE(windowToActivate(application.handle()), hwndOf(&main));
}

void TestInstanceMarkerWin::ownedOnceTheNativeWindowIsMade() {
    ApplicationWindow application(unique("later"));
    QWidget main;
    application.own(&main);
    QVERIFY(!main.internalWinId());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(GetWindow(hwndOf(&main), GW_OWNER), application.handle());
    // A native window made anew (as a change of some window flags does) is owned again.
    main.setWindowFlag(Qt::WindowStaysOnTopHint);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(GetWindow(hwndOf(&main), GW_OWNER), application.handle());
}

void TestInstanceMarkerWin::markerTakesAndActivates() {
    const QString name = unique("marker");
    QWidget main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    InstanceMarker first(name, &main);
    QVERIFY(first.take());
    QVERIFY(first.holds());
    // The first copy's window is found by the program file's name, and owns the main window.
    const QString title = searchNameFor(QCoreApplication::applicationFilePath());
    const HWND found = findFirstCopyWindow(title, nullptr);
    QVERIFY(found);
    QCOMPARE(GetWindow(hwndOf(&main), GW_OWNER), found);
    InstanceMarker second(name);
    QVERIFY(!second.take());
    QVERIFY(!second.holds());
    QString why;
    QVERIFY2(second.activateFirst(QByteArray(), 1000, &why), qPrintable(why));
    QCOMPARE(launchToken(), QByteArray());
}

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--hold-mutex")
        return holdMutex(QString::fromLocal8Bit(argv[2]).toStdWString().c_str());
    // The search works on the system's own windows, which only Qt's Windows platform makes.
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication app(argc, argv);
    TestInstanceMarkerWin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_InstanceMarkerWin.moc"
