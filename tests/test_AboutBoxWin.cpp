// SPDX-License-Identifier: MIT
// The system's About box on Windows: ShellAboutW, modal and owned by the window, with the title
// and the two detail lines. The box is read and closed from a timer while it runs its own loop.

#include <platform/AboutBox.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <windows.h>

namespace {

struct Seen {
    HWND box = nullptr;
    HWND owner = nullptr;
    QString title;
    QStringList texts;
};

BOOL CALLBACK collectText(HWND child, LPARAM data) {
    wchar_t text[512] = {};
    if (GetWindowTextW(child, text, 512) > 0)
        reinterpret_cast<Seen*>(data)->texts << QString::fromWCharArray(text);
    return TRUE;
}

BOOL CALLBACK findBox(HWND window, LPARAM data) {
    auto* seen = reinterpret_cast<Seen*>(data);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (!IsWindowVisible(window) || QString::fromWCharArray(className) != QLatin1String("#32770"))
        return TRUE;
    seen->box = window;
    seen->owner = GetWindow(window, GW_OWNER);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    seen->title = QString::fromWCharArray(title);
    EnumChildWindows(window, collectText, data);
    return FALSE;
}

// Reads the box once it is there, then closes it as its OK button would.
void readAndClose(Seen* seen, int triesLeft) {
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(seen));
    if (seen->box) {
        PostMessageW(seen->box, WM_COMMAND, IDOK, 0);
        return;
    }
    if (triesLeft > 0)
        QTimer::singleShot(100, [seen, triesLeft] { readAndClose(seen, triesLeft - 1); });
}

bool anyContains(const QStringList& texts, const QString& part) {
    for (const QString& text : texts)
        if (text.contains(part))
            return true;
    return false;
}

} // namespace

class TestAboutBoxWin : public QObject {
    Q_OBJECT
private slots:
    void systemBoxOwnedByTheWindow();
};

void TestAboutBoxWin::systemBoxOwnedByTheWindow() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Seen seen;
    QTimer::singleShot(100, [&seen] { readAndClose(&seen, 100); });
    // Lines ended by "\n" alone, as the caller may give them: the box shows them as lines.
    QVERIFY(platform::showSystemAboutBox(&window, QStringLiteral("Mirelo Ver 1.10"),
                                         QStringLiteral("Copyright (C) 2026 Mirelo Project\n"
                                                        "https://mirelo.example.org/\n")));
    QVERIFY2(seen.box, "the system's About box was shown");
    QCOMPARE(seen.owner, HWND(window.winId()));
    QVERIFY2(seen.title.contains(QStringLiteral("Mirelo Ver 1.10")), qPrintable(seen.title));
    QVERIFY2(anyContains(seen.texts, QStringLiteral("Mirelo Ver 1.10")),
             qPrintable(seen.texts.join(QLatin1Char('|'))));
    QVERIFY2(anyContains(seen.texts, QStringLiteral("Copyright (C) 2026 Mirelo Project\r\n"
                                                    "https://mirelo.example.org/")),
             qPrintable(seen.texts.join(QLatin1Char('|'))));
    // Closed, the box gave the window back.
    QVERIFY(!IsWindow(seen.box));
}

int main(int argc, char* argv[]) {
    // The box is a system window, owned by a system window: Qt's Windows platform makes one.
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication app(argc, argv);
    TestAboutBoxWin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_AboutBoxWin.moc"
