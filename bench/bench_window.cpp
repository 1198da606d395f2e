// SPDX-License-Identifier: MIT
// The window with five history lists of 100,000 entries each: building it with its settings,
// the first show of each page, the first opening of each drop-down, Enter and DELETE in each
// list, closing it, its peak memory; and the start of the program with the default settings file
// against a bare Qt window of the same size (bench_bare_window), as whole processes on an X
// display. The benchmark writes its settings file itself, beside itself, and removes it at the
// end. It reaches the controls by name only, so the same source measures any version of the
// window.
//
//   tools/build -DMIRELO_BUILD_BENCHMARKS=ON && build/bench/bench_window
//
// The start figure needs an X display without a window manager (Xvfb -noreset); without one it
// is skipped. bench/compare_window.sh runs two builds side by side on a display of its own.
// "bench_window --peak-memory" is the measuring process of BM_PeakMemory; with BENCH_STAGES set
// it also tells its memory after each stage on standard error.

#include <app/Unit1.h>
#include <app/widgets/WindowStyle.h>
#include <settings/IniStore.h>
#include <tests/Fixtures.h>
#include <tests/UserActions.h>

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef MIRELO_BENCH_XCB
#include <xcb/xcb.h>
#endif

namespace {

constexpr int kEntries = 100000;

// ---- the settings file

// key.Count and key.0 .. key.(n-1), each entry before + i + after.
void appendList(QByteArray& file, const char* key, const QByteArray& before,
                const QByteArray& after, int n) {
    file += QByteArray(key) + ".Count=" + QByteArray::number(n) + "\r\n";
    for (int i = 0; i < n; ++i)
        file += QByteArray(key) + '.' + QByteArray::number(i) + '=' + before +
                QByteArray::number(i) + after + "\r\n";
}

// Five lists of n entries each, in the order and layout the program writes.
QByteArray settingsFile(int n) {
    QByteArray file;
    file.reserve(qsizetype(n) * 5 * 60);
    file += "[Form]\r\nPosition.X=190\r\nPosition.Y=106\r\n[Font]\r\n";
    appendList(file, "UserTag", fixtures::cp932(QStringLiteral("<font size=4 color=#FF0000>見本")),
               fixtures::cp932(QStringLiteral("だよ♪</font>")), n);
    file += "[Seikei]\r\n";
    appendList(file, "Tags", "<span class=s", fixtures::cp932(QStringLiteral(">タグ見本</span>")),
               n);
    file += "[Image]\r\nPath1=1\r\nPath2=0\r\n";
    appendList(file, "Server", "http://img", ".example.jp/pictures/", n);
    file += "[Link]\r\n";
    appendList(file, "Url", "http://www.example.jp/page", ".html", n);
    appendList(file, "Mail", "user", "@example.jp", n);
    file += "[Propaty]\r\nRecTag=1\r\nAlt=0\r\n";
    return file;
}

// The settings file a first start leaves when the user changed nothing.
QByteArray defaultSettingsFile() {
    QByteArray file = "[Form]\r\nPosition.X=190\r\nPosition.Y=106\r\n[Font]\r\nUserTag.Count=0\r\n"
                      "[Seikei]\r\nTags.Count=8\r\n";
    const QStringList tags = fixtures::designedTags();
    for (qsizetype i = 0; i < tags.size(); ++i)
        file += "Tags." + QByteArray::number(i) + '=' + fixtures::cp932(tags[i]) + "\r\n";
    file += "[Image]\r\nPath1=1\r\nPath2=0\r\nServer.Count=0\r\n[Link]\r\nUrl.Count=0\r\n"
            "Mail.Count=0\r\n[Propaty]\r\nRecTag=1\r\nAlt=0\r\n";
    return file;
}

// The window's store takes its file from the program's name and folder.
QString settingsPath() {
    const QString program = QCoreApplication::applicationFilePath();
    return QFileInfo(program).absolutePath() + u'/' + TIniStore::DefaultFileName(program);
}

QByteArray largeFile;

void restoreSettings() {
    if (!fixtures::writeFile(settingsPath(), largeFile))
        qFatal("cannot write the settings file");
}

// ---- the window

// Posted events, timers that are due, layouts and paints: what runs before the user sees the
// result of an action.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

template <typename T> T* control(QWidget* form, const char* name) {
    auto* w = form->findChild<T*>(QLatin1StringView(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

std::unique_ptr<QWidget> buildWindow() {
    return std::make_unique<TForm1>();
}

// Until a turn of the event loop finds nothing to do (a hundred turns at most).
void settleUntilIdle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 100; ++turn) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

std::unique_ptr<QWidget> shownWindow() {
    auto form = buildWindow();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qFatal("the window was not shown");
    // A window may finish work of its own in the idle turns after its first frame; a user acts
    // a moment later.
    settleUntilIdle();
    settle();
    return form;
}

// Watches a window for its first paint. The frame is on the screen once that paint's whole pass
// (the window and its controls, then the flush) is done: a call queued at the paint's start runs
// right after the pass, before anything the window itself queues while painting, and takes the
// time there, since the same turn may go on with the window's own work.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* window) : window_(window) {
        window->installEventFilter(this);
        clock_.start();
    }
    ~FirstFrame() override { window_->removeEventFilter(this); }
    // Seconds from the start of the watch to the frame, or -1 before it.
    double seconds() const { return seconds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(
                this, [this] { seconds_ = double(clock_.nsecsElapsed()) / 1e9; },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* window_;
    QElapsedTimer clock_;
    bool queued_ = false;
    double seconds_ = -1;
};

QWidget* pageOf(QWidget* form, int page) {
    const QByteArray name = "TabSheet" + QByteArray::number(page);
    return control<QWidget>(form, name.constData());
}

void openPage(QWidget* form, int page) {
    user::openPage(control<QTabWidget>(form, "PageControl1"), pageOf(form, page));
    settle();
}

// The page each history control is on.
int pageOfControl(const char* name) {
    if (!std::strcmp(name, "ComboBox1") || !std::strcmp(name, "ComboBox3"))
        return 1;
    if (!std::strcmp(name, "Edit6") || !std::strcmp(name, "ListBox1"))
        return 2;
    if (!std::strcmp(name, "ComboBox2"))
        return 3;
    return 4;
}

// A user who has looked at the list once: it has been laid out.
void openAndClose(QComboBox* box) {
    user::clickArrow(box);
    settle();
    box->hidePopup();
    settle();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Stopwatch {
public:
    Stopwatch() { timer_.start(); }
    double seconds() const { return double(timer_.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer timer_;
};

// ---- in-process figures

void BM_WindowBuilt(benchmark::State& state) {
    restoreSettings();
    for (auto _ : state) {
        Stopwatch watch;
        auto form = buildWindow();
        state.SetIterationTime(watch.seconds());
        form.reset();
        settle();
    }
}

// The first page shows with the window, until its first frame is out: what the window does in
// the idle turns after that frame comes after what the user sees, and is told apart as
// settled_ms (from the show until the window is idle). The other pages on a click on their tab,
// once the window has settled.
void BM_FirstShowOfPage(benchmark::State& state) {
    const int page = int(state.range(0));
    restoreSettings();
    std::vector<double> settled;
    for (auto _ : state) {
        auto form = buildWindow();
        const bool exposed = QTest::qWaitForWindowExposed(form.get());
        double seconds = 0;
        {
            Stopwatch watch;
            FirstFrame frame(form.get());
            form->show();
            while (frame.seconds() < 0 && watch.seconds() < 5)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            seconds = frame.seconds();
            if (seconds < 0)
                state.SkipWithError("the window was not painted");
            settleUntilIdle();
            settled.push_back(watch.seconds());
        }
        if (page != 1) {
            settle();
            Stopwatch watch;
            openPage(form.get(), page);
            seconds = watch.seconds();
        }
        state.SetIterationTime(seconds);
        if (exposed || !pageOf(form.get(), page)->isVisible())
            state.SkipWithError("the page was not shown on its first show");
    }
    if (page == 1)
        state.counters["settled_ms"] = median(settled) * 1e3;
}

const char* const comboNames[] = {"ComboBox1", "ComboBox3", "ComboBox2", "ComboBox4", "ComboBox5"};

void BM_FirstOpenOfDropDown(benchmark::State& state) {
    const char* name = comboNames[state.range(0)];
    restoreSettings();
    for (auto _ : state) {
        auto form = shownWindow();
        openPage(form.get(), pageOfControl(name));
        auto* box = control<QComboBox>(form.get(), name);
        Stopwatch watch;
        user::clickArrow(box);
        settle();
        state.SetIterationTime(watch.seconds());
        if (!box->view()->isVisible())
            state.SkipWithError("the list did not open");
        box->hidePopup();
        settle();
    }
}

// Enter on a new text: in Edit6 it goes to the tag samples, in the boxes to their own lists.
const char* const enterNames[] = {"Edit6", "ComboBox3", "ComboBox2", "ComboBox4", "ComboBox5"};

void BM_Enter(benchmark::State& state) {
    const char* name = enterNames[state.range(0)];
    restoreSettings();
    auto form = shownWindow();
    openPage(form.get(), pageOfControl(name));
    QWidget* target = control<QWidget>(form.get(), name);
    auto* box = qobject_cast<QComboBox*>(target);
    if (box)
        openAndClose(box);
    QWidget* field = box ? box->lineEdit() : target;
    int round = 0;
    for (auto _ : state) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("new%1").arg(++round));
        settle();
        Stopwatch watch;
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        state.SetIterationTime(watch.seconds());
    }
}

const char* const deleteNames[][2] = {{"ComboBox3", "Button10"},
                                      {"ListBox1", "Button11"},
                                      {"ComboBox2", "Button9"},
                                      {"ComboBox4", "Button14"},
                                      {"ComboBox5", "Button15"}};

// DELETE on an entry in the middle of the list, picked first.
void BM_Delete(benchmark::State& state) {
    const char* name = deleteNames[state.range(0)][0];
    restoreSettings();
    auto form = shownWindow();
    openPage(form.get(), pageOfControl(name));
    auto* button = control<QPushButton>(form.get(), deleteNames[state.range(0)][1]);
    if (auto* box = form->findChild<QComboBox*>(QLatin1StringView(name)))
        openAndClose(box);
    int row = kEntries / 2;
    for (auto _ : state) {
        if (auto* box = form->findChild<QComboBox*>(QLatin1StringView(name))) {
            box->setCurrentIndex(--row);
        } else {
            auto* list = control<QAbstractItemView>(form.get(), name);
            const QModelIndex index = list->model()->index(--row, 0);
            list->scrollTo(index);
            settle();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(index).center());
        }
        settle();
        Stopwatch watch;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        state.SetIterationTime(watch.seconds());
    }
}

// Closing the window, which saves the settings, until the window is gone.
void BM_Close(benchmark::State& state) {
    const bool changed = state.range(0) != 0;
    for (auto _ : state) {
        restoreSettings();
        auto form = shownWindow();
        if (changed) {
            openPage(form.get(), 2);
            auto* field = control<QLineEdit>(form.get(), "Edit6");
            QTest::keyClicks(field, QStringLiteral("<h2>heading</h2>"));
            QTest::keyClick(field, Qt::Key_Return);
            settle();
        }
        Stopwatch watch;
        form->close();
        const bool closed = !form->isVisible();
        form.reset();
        settle();
        state.SetIterationTime(watch.seconds());
        if (!closed)
            state.SkipWithError("the window did not close");
    }
}

// ---- whole-process figures

// The peak memory of a process that builds the window with its settings and shows it.
int peakMemoryChild(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new WindowStyle);
    if (qEnvironmentVariableIsSet("BENCH_STAGES")) {
        auto status = [](const char* stage) {
            QFile f(QStringLiteral("/proc/self/status"));
            f.open(QIODevice::ReadOnly);
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("VmRSS") || line.startsWith("VmHWM"))
                    std::fprintf(stderr, "%s %s\n", stage, line.simplified().constData());
        };
        status("app");
        auto form = buildWindow();
        status("built");
        form->show();
        settle();
        status("shown");
    }
    {
        auto form = shownWindow();
        for (int page = 2; page <= 5; ++page)
            openPage(form.get(), page);
    }
    // The high-water mark of this program's own memory. The rusage figure would count the
    // benchmark's memory too: it keeps the peak of the process before its exec, a copy of the
    // benchmark made by fork.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
    return 0;
}

void BM_PeakMemory(benchmark::State& state) {
    restoreSettings();
    for (auto _ : state) {
        QProcess child;
        Stopwatch watch;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-memory")});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            state.SkipWithError("the measuring process failed");
            break;
        }
        state.SetIterationTime(watch.seconds());
        const double kib = child.readAllStandardOutput().trimmed().toDouble();
        state.counters["peak_MiB"] = kib / 1024;
    }
}

#ifdef MIRELO_BENCH_XCB
// Starts program in folder and returns the seconds until its first window is mapped; the
// process is then killed. -1 when no window was mapped within 20 seconds. The connection watches
// the root window for the whole run: an X server resets when its last client leaves.
double startToMapped(xcb_connection_t* c, const QString& program, const QString& folder) {
    const QByteArray path = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(folder);
    Stopwatch watch;
    const pid_t pid = fork();
    if (pid == 0) {
        unsetenv("QT_QPA_PLATFORM");
        if (chdir(dir.constData()) != 0)
            _exit(127);
        execl(path.constData(), path.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double seconds = -1;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (seconds < 0 && watch.seconds() < 20 && !xcb_connection_has_error(c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect && seconds < 0)
                seconds = watch.seconds();
            free(event);
        }
        if (seconds < 0)
            poll(&fd, 1, 100);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Whatever else the process mapped before it died.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c))
        free(event);
    return seconds;
}

xcb_connection_t* rootWatcher() {
    static xcb_connection_t* c = [] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return connection;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return connection;
    }();
    return c;
}

// The program with the default settings file, from its start until its window is mapped, with
// the bare window started in turn with it, the two in alternating order: the time is the
// program's, the counters give the bare window's median and the median of the pairs' ratios.
void BM_StartToMapped(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (DISPLAY) without a window manager");
        return;
    }
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("mirelo"));
    if (!QFile::copy(QStringLiteral(MIRELO_BINARY), program) ||
        !fixtures::writeFile(folder.filePath(QStringLiteral("Mirelo.ini")),
                             defaultSettingsFile())) {
        state.SkipWithError("cannot prepare the program's folder");
        return;
    }
    xcb_connection_t* watcher = rootWatcher();
    if (xcb_connection_has_error(watcher)) {
        state.SkipWithError("cannot connect to the X display");
        return;
    }
    std::vector<double> bare, ratios;
    bool bareFirst = true;
    for (auto _ : state) {
        double times[2];
        for (int k = 0; k < 2; ++k) {
            const bool isBare = (k == 0) == bareFirst;
            times[isBare] = startToMapped(
                watcher, isBare ? QStringLiteral(BARE_WINDOW_BINARY) : program, folder.path());
        }
        bareFirst = !bareFirst;
        if (times[0] < 0 || times[1] < 0) {
            state.SkipWithError("no window was mapped");
            break;
        }
        state.SetIterationTime(times[0]);
        bare.push_back(times[1]);
        ratios.push_back(times[0] / times[1]);
    }
    state.counters["bare_ms"] = median(bare) * 1e3;
    state.counters["ratio"] = median(ratios);
}
#endif

} // namespace

#define WINDOW_BENCHMARK(f) BENCHMARK(f)->UseManualTime()->Unit(benchmark::kMillisecond)

WINDOW_BENCHMARK(BM_WindowBuilt)->Iterations(1);
WINDOW_BENCHMARK(BM_FirstShowOfPage)->DenseRange(1, 5)->Iterations(1);
WINDOW_BENCHMARK(BM_FirstOpenOfDropDown)->DenseRange(0, 4)->Iterations(1);
WINDOW_BENCHMARK(BM_Enter)->DenseRange(0, 4)->Iterations(1);
WINDOW_BENCHMARK(BM_Delete)->DenseRange(0, 4)->Iterations(1);
WINDOW_BENCHMARK(BM_Close)->Arg(1)->Arg(0)->Iterations(1);
WINDOW_BENCHMARK(BM_PeakMemory)->Iterations(1);
#ifdef MIRELO_BENCH_XCB
WINDOW_BENCHMARK(BM_StartToMapped)->Iterations(20);
#endif

// The offscreen platform tells that it cannot grab the keyboard or raise a window for every
// drop-down that opens.
void quietPlatform(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.startsWith(QLatin1StringView("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, {}, message)));
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemoryChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each window looks for a running copy in the runtime folder: a private one.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qInstallMessageHandler(quietPlatform);
    QApplication app(argc, argv);
    QApplication::setStyle(new WindowStyle);
    largeFile = settingsFile(kEntries);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(settingsPath());
    return 0;
}
