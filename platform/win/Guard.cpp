// SPDX-License-Identifier: MIT
#include "Guard.h"

#include "ErrorText.h"

#include "Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <string>

namespace platform::win {

namespace {

// Class names and window texts are read into 80 places with a limit of 79, as the original
// search did, so at most their first 78 bytes take part.
constexpr int readLimit = 78;

// A text as the bytes the original compared: code page 932, whatever the system's code page.
QByteArray cp932Of(const wchar_t* text, int length) {
    if (length <= 0)
        return {};
    const int n = WideCharToMultiByte(932, 0, text, length, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(qsizetype(qMax(n, 0)), Qt::Uninitialized);
    if (n > 0)
        WideCharToMultiByte(932, 0, text, length, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

bool isLeadByte(char c) {
    const auto b = uchar(c);
    return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Equal but for the case of ASCII letters. The second byte of a double-byte character is never
// a letter, even where its value is one's.
bool equalIgnoringAsciiCase(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (isLeadByte(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

struct Search {
    QByteArray name;
    QByteArray className;
    HWND own = nullptr;
    HWND found = nullptr;
};

// The window's class name or text, as at most its first 78 bytes. Reading 79 characters is
// enough: each one is at least one byte.
QByteArray readText(HWND hwnd, bool className) {
    wchar_t buffer[80] = {};
    const int n = className ? GetClassNameW(hwnd, buffer, 80) : GetWindowTextW(hwnd, buffer, 80);
    return cp932Of(buffer, n).left(readLimit);
}

BOOL CALLBACK visit(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (!equalIgnoringAsciiCase(readText(hwnd, true), search->className))
        return TRUE;
    if (hwnd == search->own)
        return TRUE;
    if (!equalIgnoringAsciiCase(readText(hwnd, false), search->name))
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

ATOM registerApplicationClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = applicationWindowClass;
        const ATOM registered = RegisterClassExW(&wc);
        if (!registered)
            qCWarning(lcWinInstance).noquote()
                << "the class of the window further copies look for"
                << "cannot be registered:" << systemErrorText(GetLastError());
        return registered;
    }();
    return atom;
}

} // namespace

MutexMarker::~MutexMarker() {
    release();
}

MarkerState MutexMarker::take(const QString& name) {
    release();
    if (name.isEmpty())
        return MarkerState::Unmarked;
    const std::wstring wide = name.toStdWString();
    if (HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, wide.c_str())) {
        CloseHandle(opened);
        return MarkerState::Second;
    }
    // A mutex this user may not open (made by another user, or with more rights) takes the name
    // all the same.
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        qCInfo(lcWinInstance) << "the mutex" << name << "is there, but may not be opened";
        return MarkerState::Second;
    }
    return make(name);
}

MarkerState MutexMarker::make(const QString& name) {
    release();
    if (name.isEmpty())
        return MarkerState::Unmarked;
    const std::wstring wide = name.toStdWString();
    HANDLE made = CreateMutexW(nullptr, FALSE, wide.c_str());
    const DWORD error = GetLastError();
    if (!made) {
        if (error == ERROR_ACCESS_DENIED)
            return MarkerState::Second;
        qCWarning(lcWinInstance).noquote()
            << "the mutex" << name << "cannot be made:" << systemErrorText(error)
            << "- further copies will not be stopped";
        return MarkerState::Unmarked;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(made);
        return MarkerState::Second;
    }
    handle_ = made;
    return MarkerState::First;
}

void MutexMarker::release() {
    if (handle_)
        CloseHandle(handle_);
    handle_ = nullptr;
}

QString searchNameFor(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

HWND findFirstCopyWindow(const QString& name, HWND own) {
    Search search;
    const std::wstring wide = name.toStdWString();
    search.name = cp932Of(wide.c_str(), int(wide.size()));
    search.className = cp932Of(applicationWindowClass, int(wcslen(applicationWindowClass)));
    search.own = own;
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND windowToActivate(HWND found) {
    return found ? GetLastActivePopup(found) : nullptr;
}

bool bringForward(HWND target) {
    if (!target)
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(target, &process);
    if (process && process != GetCurrentProcessId() && !AllowSetForegroundWindow(process))
        qCDebug(lcWinInstance).noquote() << "the first copy may not take the foreground itself:"
                                         << systemErrorText(GetLastError());
    if (SetForegroundWindow(target))
        return true;
    qCInfo(lcWinInstance) << "Windows did not bring the first copy's window to the front";
    return false;
}

ApplicationWindow::ApplicationWindow(const QString& title, QObject* parent) : QObject(parent) {
    if (!registerApplicationClass())
        return;
    const std::wstring text = title.toStdWString();
    // A tool window is never shown in the taskbar or the Alt+Tab list, even if something showed
    // it; it is never shown here.
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, applicationWindowClass, text.c_str(), WS_POPUP, 0, 0,
                            0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_)
        qCWarning(lcWinInstance).noquote()
            << "no window for further copies to find:" << systemErrorText(GetLastError());
}

ApplicationWindow::~ApplicationWindow() {
    if (!hwnd_)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // A window still owned goes with its owner; Qt's own windows must go only through Qt.
    for (QObject* watched : owned_)
        if (auto* window = qobject_cast<QWidget*>(watched))
            if (window->internalWinId())
                SetWindowLongPtrW(HWND(window->internalWinId()), GWLP_HWNDPARENT, 0);
    DestroyWindow(hwnd_);
}

void ApplicationWindow::own(QWidget* window) {
    if (!window || !hwnd_)
        return;
    window->installEventFilter(this);
    if (owned_.isEmpty())
        QCoreApplication::instance()->installNativeEventFilter(this);
    owned_.append(window);
    if (window->internalWinId())
        ownNative(window);
}

bool ApplicationWindow::nativeEventFilter(const QByteArray&, void* message, qintptr*) {
    // Sent while the window is being shown, after Qt has set its owner and before it is
    // activated, so the activation is recorded for this window as the owner.
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_SHOWWINDOW || !msg->wParam)
        return false;
    for (const QPointer<QObject>& watched : std::as_const(owned_))
        if (auto* window = qobject_cast<QWidget*>(watched.data()))
            if (HWND(window->internalWinId()) == msg->hwnd &&
                GetWindow(msg->hwnd, GW_OWNER) != hwnd_)
                ownNative(window);
    return false;
}

bool ApplicationWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WinIdChange)
        if (auto* window = qobject_cast<QWidget*>(watched); window && window->internalWinId())
            ownNative(window);
    return QObject::eventFilter(watched, event);
}

void ApplicationWindow::ownNative(QWidget* window) {
    const HWND native = HWND(window->internalWinId());
    // An owned window has no taskbar button of its own unless it asks for one.
    const LONG_PTR style = GetWindowLongPtrW(native, GWL_EXSTYLE);
    SetWindowLongPtrW(native, GWL_EXSTYLE, style | WS_EX_APPWINDOW);
    SetLastError(0);
    if (!SetWindowLongPtrW(native, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hwnd_)) &&
        GetLastError() != 0)
        qCWarning(lcWinInstance).noquote() << "the main window is not owned by the window further"
                                           << "copies find:" << systemErrorText(GetLastError());
}

} // namespace platform::win
