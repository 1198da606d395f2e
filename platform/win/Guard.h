// SPDX-License-Identifier: MIT
#pragma once
// One running copy on Windows: a named mutex marks the first copy, and a second copy finds the
// first copy's window by its class and text among the top-level windows and brings it to the
// front before it ends.
//
// Qt's windows carry Qt's own class names, so the first copy makes the window the search looks
// for itself (ApplicationWindow): a hidden top-level window of class "TApplication" whose text
// is the program's title, which owns the main window. Owning it is what lets GetLastActivePopup
// on the found window reach the main window, or the dialog the main window shows, since Windows
// records the last active window of every owner up the chain.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <windows.h>

class QWidget;

namespace platform::win {

// The class of the window a second copy looks for.
inline const wchar_t* const applicationWindowClass = L"TApplication";

// What the check of the marker found.
enum class MarkerState {
    First,    // no other copy: this one holds the mutex now
    Second,   // the mutex is there: another copy runs
    Unmarked, // no name, or the mutex could be neither opened nor made: run as the first copy
};

// The named mutex of one unique name, held from take() until release() or destruction. Only its
// existence matters: it is never waited on or owned.
class MutexMarker {
public:
    MutexMarker() = default;
    ~MutexMarker();
    MutexMarker(const MutexMarker&) = delete;
    MutexMarker& operator=(const MutexMarker&) = delete;

    // Opens the mutex named name; when there is none, makes it and holds it. A make that finds
    // the name taken after all (another copy made it between the open and the make) counts as a
    // second copy, so two copies started at once never both run as the first.
    MarkerState take(const QString& name);
    // take()'s second step alone: makes the mutex without looking first, as a copy does that
    // found none a moment ago.
    MarkerState make(const QString& name);
    bool holds() const { return handle_ != nullptr; }
    void release();

private:
    HANDLE handle_ = nullptr;
};

// The name a second copy looks for: the program file's name without its folder and without its
// extension (from its last "." on).
QString searchNameFor(const QString& programPath);

// The first top-level window, other than own, whose class is "TApplication" and whose text is
// name, both ignoring the case of ASCII letters; null when there is none. The texts are compared
// as their code page 932 bytes, each read as at most its first 78 bytes, so a name of 79 bytes or
// more is never found.
HWND findFirstCopyWindow(const QString& name, HWND own);

// What a found window stands for: the window it owns that was active last (the main window, or
// the dialog it shows), or the window itself.
HWND windowToActivate(HWND found);

// Brings target to the front. The first copy is allowed to take the foreground as well, so
// that where the activation is passed on inside it (to a modal dialog, say) Windows lets it.
bool bringForward(HWND target);

// The first copy's hidden window of class "TApplication" with the program's title as its text,
// which owns the main window for as long as both exist. It must outlive the main window: an
// owner's end takes its owned windows with it.
class ApplicationWindow : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ApplicationWindow(const QString& title, QObject* parent = nullptr);
    ~ApplicationWindow() override;

    HWND handle() const { return hwnd_; }
    // Makes this window the owner of window's native window, now, whenever Qt makes that anew,
    // and whenever Qt shows it: Qt gives a shown window the owner of its transient parent, none
    // for a main window. The window keeps its own taskbar button.
    void own(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void ownNative(QWidget* window);

    HWND hwnd_ = nullptr;
    QList<QPointer<QObject>> owned_;
};

} // namespace platform::win
