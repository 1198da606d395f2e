// SPDX-License-Identifier: MIT
// Loading and saving a settings file whose five lists hold N entries each: through our store,
// and, doing the same reads and writes in the same order, through QSettings in INI format and
// through minIni (which goes through the file for every key).
//
//   cmake -S . -B build-bench -DMIRELO_BUILD_BENCHMARKS=ON
//   cmake --build build-bench --target bench_settings && build-bench/bench/bench_settings

#include <settings/IniStore.h>
#include <settings/SettingsFile.h>
#include <settings/file/Digest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <minIni.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Points to the temporary directory that main owns. pathFor follows it without a check, so a
// benchmark body can run only between main's assignment and the directory's end.
QTemporaryDir* workDir = nullptr;

// The factor 5 in the SetItemsProcessed calls is the length of this array. A sixth list would need
// a change there, and in the list calls of the QSettings and minIni functions, which name the
// lists one by one.
constexpr SettingsList kLists[] = {SettingsList::UserTag, SettingsList::Tags, SettingsList::Server,
                                   SettingsList::Url, SettingsList::Mail};

// Two sets of values, so that every save really changes the file.
SettingsValues sample(int n, int variant) {
    // Variant 0 gives position 190,106, path1 and recTag true, path2 false and alt 0; variant 1
    // gives 191,106 and the opposite flags, with alt 1. Each list entry carries the variant too,
    // so with n = 10 all 50 entries differ between the two sets.
    SettingsValues v;
    v.position = QPoint(190 + variant, 106);
    for (SettingsList list : kLists) {
        QStringList items;
        items.reserve(n);
        for (int i = 0; i < n; ++i)
            items << QStringLiteral("<a href=\"http://example.jp/%1/%2\">見本%3</a>")
                         .arg(settingsKey(list))
                         .arg(i)
                         .arg(variant);
        v.setItems(list, items);
    }
    v.path1 = variant == 0;
    v.path2 = variant != 0;
    v.recTag = variant == 0;
    v.alt = variant;
    return v;
}

// The benchmark's own name goes into the file name, so two benchmarks do not meet in one file:
// "store-load" with 10 gives store-load-10.ini in the work directory.
QString pathFor(const char* name, int n) {
    return workDir->filePath(QStringLiteral("%1-%2.ini").arg(QLatin1String(name)).arg(n));
}

// A new modification time makes QSettings read the file again instead of using its in-process
// copy, as a program that starts anew does.
void touch(const QString& path) {
    // The counter is static, so it goes on across the benchmarks that call this function and a
    // time already given to a file is not given to it again. Access and modification time get the
    // same value.
    static time_t stamp = 1000000000;
    ++stamp;
    const struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
    utimes(QFile::encodeName(path).constData(), times);
}

// Compares only the number of entries, not their text, which is enough to show a list cut short.
// The callers pause the timing around it, so the check is not part of the figures.
void checkLoaded(benchmark::State& state, const SettingsValues& v, int n) {
    for (SettingsList list : kLists)
        if (v.Items(list).size() != n)
            state.SkipWithError("a list did not load whole");
}

// ---- our store

// A program that starts: a new store reads the file.
void BM_Store_Load(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString path = pathFor("store-load", n);
    {
        // The writing store lives in a block of its own and is gone before the first timed load,
        // so the loads below have only the file to start from.
        TIniStore store;
        store.setFileName(path);
        saveSettings(store, sample(n, 0));
    }
    for (auto _ : state) {
        TIniStore store;
        store.setFileName(path);
        // The store and these values are destroyed at the end of the iteration, after the timing
        // has resumed, so freeing them counts as part of the load.
        SettingsValues v;
        loadSettings(store, v);
        state.PauseTiming();
        checkLoaded(state, v, n);
        state.ResumeTiming();
    }
    // Counts list entries only: n = 1000 makes 5000 items per iteration. The position and the
    // flags are left out.
    state.SetItemsProcessed(state.iterations() * 5 * n);
}

void BM_Store_Save(benchmark::State& state) {
    const int n = int(state.range(0));
    // One store serves the whole run, so a timed save starts from what the same store wrote
    // before, unlike BM_Store_Close, where a new store has just loaded the file.
    TIniStore store;
    store.setFileName(pathFor("store-save", n));
    const SettingsValues variants[2] = {sample(n, 0), sample(n, 1)};
    saveSettings(store, variants[0]);
    // The untimed save above wrote variant 0, and ++k makes the first timed save use variant 1,
    // then 0, then 1. Starting with variant 0 again would make the first timed save one without a
    // change.
    int k = 0;
    for (auto _ : state)
        saveSettings(store, variants[++k % 2]);
    state.SetItemsProcessed(state.iterations() * 5 * n);
}

// The window's close: the settings loaded at start are saved, with one list entry changed
// (argument 1) or nothing changed (0). The file was written moments before, so the store checks
// its bytes, not only its times, before it trusts what it read.
void BM_Store_Close(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool change = state.range(1) != 0;
    const QString path = pathFor("store-close", n);
    {
        TIniStore store;
        store.setFileName(path);
        saveSettings(store, sample(n, 0));
    }
    int k = 0;
    for (auto _ : state) {
        // The load that a program does at its start is kept out of the time; only the save, and
        // the end of the store and the values, are measured.
        state.PauseTiming();
        TIniStore store;
        store.setFileName(path);
        SettingsValues v;
        loadSettings(store, v);
        if (change) {
            QStringList items = v.Items(SettingsList::Url);
            // The entry in the middle changes: index 5 for n = 10. The number from ++k is new in
            // each iteration, since the file already holds the text saved by the one before, and
            // the same text again would be no change.
            items[n / 2] = QStringLiteral("changed %1").arg(++k);
            v.setItems(SettingsList::Url, items);
        }
        state.ResumeTiming();
        saveSettings(store, v);
    }
    state.SetItemsProcessed(state.iterations() * 5 * n);
}

// What a save's check by content costs: the digest of the file's bytes, read in blocks, here of
// the five-list file (to weigh against BM_Store_Close with one change).
void BM_Store_ContentCheck(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString path = pathFor("store-check", n);
    {
        TIniStore store;
        store.setFileName(path);
        saveSettings(store, sample(n, 0));
    }
    for (auto _ : state) {
        // The file is opened anew in each iteration, so the opening is part of the measured cost
        // along with the reading and the digest.
        platform::ReadFile file(path);
        std::optional<settings::file::Digest> digest = settings::file::digestOf(file);
        if (!digest)
            state.SkipWithError("the file could not be read");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// The digest alone, of bytes in memory fed in the blocks digestOf reads (256 KB): a line, a
// file of 1 MB, and the 31 MB five-list file of 100,000 entries each. Beside it, what
// QCryptographicHash's fast algorithms cost on the same bytes.
QByteArray digestSample(qsizetype size) {
    // Byte i is (i * 131 + 7) % 251: 7, 138, 18 and so on, a pattern that repeats after 251 bytes.
    // As 251 does not divide the block size, neighbouring blocks do not hold the same bytes. The
    // index is a qsizetype because the product passes the range of a 32-bit int in the 31 MB
    // sample.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

// Passes pointers into the sample itself, without a copy. The last block may be shorter: 1 KB is a
// single call with 1024 bytes, 1 MB is four full blocks, 31 MB is 124. An empty sample makes no
// call.
template <typename Feed> void feedInBlocks(const QByteArray& bytes, Feed feed) {
    constexpr qsizetype kBlock = qsizetype(1) << 18;
    for (qsizetype at = 0; at < bytes.size(); at += kBlock)
        feed(bytes.constData() + at, std::min(kBlock, bytes.size() - at));
}

void BM_Digest(benchmark::State& state) {
    const QByteArray bytes = digestSample(qsizetype(state.range(0)));
    for (auto _ : state) {
        // A new builder for each iteration, so that a digest covers the sample once and does not
        // continue the one before.
        settings::file::DigestBuilder digest;
        feedInBlocks(bytes, [&](const char* p, qsizetype n) { digest.add(p, n); });
        settings::file::Digest value = digest.value();
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_Digest_QCryptographicHash(benchmark::State& state) {
    const QByteArray bytes = digestSample(qsizetype(state.range(0)));
    // The second argument is the enumerator's number; the label puts its name into the report,
    // where the bare number would say little.
    const auto algorithm = QCryptographicHash::Algorithm(state.range(1));
    state.SetLabel(QMetaEnum::fromType<QCryptographicHash::Algorithm>().valueToKey(algorithm));
    for (auto _ : state) {
        QCryptographicHash hash(algorithm);
        feedInBlocks(bytes, [&](const char* p, qsizetype n) { hash.addData({p, n}); });
        QByteArray result = hash.result();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Odd files against the five-list file of 100,000 entries each: what a load costs per MB of the
// file, and the peak memory it adds. 0: the five lists; 1: 20 MB of lone CRs; 2: 40 MB of empty
// CRLF lines; 3: one line of 100 MB; 4: a list whose one entry is 100 MB long; 5: 1,000,000
// sections of one key each (16 MB); 6: 1,000,000 keys in one section; 7: the font history's one
// entry of 100 MB.
QByteArray oddFile(int kind) {
    // Kind 0 has no case here, because BM_Store_LoadOddFile writes that file through the store; it
    // would fall to the default and come out empty.
    switch (kind) {
    case 1:
        return QByteArray(20 << 20, '\r');
    case 2: {
        QByteArray bytes;
        bytes.reserve(40 << 20);
        while (bytes.size() < (40 << 20))
            bytes.append("\r\n", 2);
        return bytes;
    }
    case 3:
        return QByteArray(100 << 20, 'a');
    case 4:
        // The 27 bytes taken off are the text before the entry: 8 for the section line, 13 for the
        // count line and 6 for "Url.0=". With them the file is 100 MB plus the closing CRLF. A
        // change to that text needs a change to the number.
        return "[Link]\r\nUrl.Count=1\r\nUrl.0=" + QByteArray((100 << 20) - 27, 'a') + "\r\n";
    case 5:
    case 6: {
        QByteArray bytes;
        // Room for either kind, so the buffer does not grow on the way: kind 5 takes 16 bytes per
        // section, 16,000,000 in all, and kind 6 takes 13 bytes per key plus 8 for the section
        // line. Six digits are enough for the highest index, 999999, so the lines keep one length.
        bytes.reserve(24 << 20);
        if (kind == 6)
            bytes.append("[Keys]\r\n");
        char line[64];
        for (int i = 0; i < 1000000; ++i)
            bytes.append(line, kind == 5 ? std::snprintf(line, sizeof line, "[S%06d]\r\nk=1\r\n", i)
                                         : std::snprintf(line, sizeof line, "Key%06d=v\r\n", i));
        return bytes;
    }
    case 7:
        return "[Font]\r\nUserTag.Count=1\r\nUserTag.0=" + QByteArray(100 << 20, 'a') + "\r\n";
    default:
        return {};
    }
}

// The field is matched as the start of a line and must include the colon. From "VmRSS:    1234 kB"
// the name is cut off, the spaces are trimmed and the first word gives 1234. The result is -1 when
// the file cannot be opened or has no such line.
qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The peak resident size starts again from the present one.
void resetPeak() {
    // The write is buffered by QFile and reaches the kernel when the object closes at the end of
    // the function, so the peak is already reset when the caller reads the memory next. If the
    // file cannot be opened, the old peak stays.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_Store_LoadOddFile(benchmark::State& state) {
    const int kind = int(state.range(0));
    const QString path = pathFor("store-odd", kind);
    if (kind == 0) {
        TIniStore store;
        store.setFileName(path);
        saveSettings(store, sample(100000, 0));
    } else {
        // The file object ends with this branch, which flushes and closes it before its size is
        // taken below.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(oddFile(kind)) < 0)
            state.SkipWithError("the file could not be written");
    }
    const double megabytes = double(QFileInfo(path).size()) / (1 << 20);
    double peak = 0;
    qint64 nanoseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        // Resident size just before the load. The peak counter less this figure is what the load
        // added, so it has to be read after the reset and before the store exists.
        const qint64 before = statusKb("VmRSS:");
        state.ResumeTiming();
        // A second clock beside the benchmark's own, because the cost per MB is worked out here as
        // a counter. It stops after the inner block, so destroying the store and the values is
        // included.
        QElapsedTimer timer;
        timer.start();
        {
            TIniStore store;
            store.setFileName(path);
            SettingsValues v;
            loadSettings(store, v);
            benchmark::DoNotOptimize(v);
        }
        nanoseconds += timer.nsecsElapsed();
        state.PauseTiming();
        // The store is already gone here, but the high-water mark still holds its largest size.
        // The largest of the iterations is kept, while the time is summed.
        peak = std::max(peak, double(statusKb("VmHWM:") - before) / 1024);
        state.ResumeTiming();
    }
    state.counters["MB"] = megabytes;
    // Total time in milliseconds, divided by the iterations and then by the size: 2.4e9 ns over 3
    // iterations of a 40 MB file is 800 ms each, or 20 ms per MB.
    state.counters["ms_per_MB"] =
        double(nanoseconds) / 1e6 / double(state.iterations()) / megabytes;
    state.counters["peak_MiB"] = peak;
}

// ---- QSettings

void qsLoad(const QString& path, SettingsValues& v) {
    // The values already in v serve as defaults, so a missing key leaves its setting as it was.
    // Keys outside the lists carry their section before the slash.
    QSettings s(path, QSettings::IniFormat);
    const int x = s.value(QStringLiteral("Form/Position.X"), v.position.x()).toInt();
    const int y = s.value(QStringLiteral("Form/Position.Y"), v.position.y()).toInt();
    v.position = QPoint(x, y);
    auto list = [&](SettingsList which) {
        s.beginGroup(settingsSection(which));
        const QString key = settingsKey(which);
        QStringList items = v.Items(which);
        // The count comes first and decides how many numbered keys are asked for. An entry missing
        // from the file takes the old one at the same index, or an empty string beyond the old
        // list's end.
        const int count = s.value(key + QLatin1String(".Count"), int(items.size())).toInt();
        QStringList read;
        read.reserve(count);
        for (int i = 0; i < count; ++i)
            read << s.value(key + u'.' + QString::number(i),
                            i < items.size() ? items[i] : QString())
                        .toString();
        v.setItems(which, read);
        s.endGroup();
    };
    // Path1 and Path2 are read between Tags and Server because Server shares their section; the
    // order has to stay the same in the four functions for QSettings and minIni, or they would no
    // longer do equal work.
    list(SettingsList::UserTag);
    list(SettingsList::Tags);
    v.path1 = s.value(QStringLiteral("Image/Path1"), v.path1).toBool();
    v.path2 = s.value(QStringLiteral("Image/Path2"), v.path2).toBool();
    list(SettingsList::Server);
    list(SettingsList::Url);
    list(SettingsList::Mail);
    v.recTag = s.value(QStringLiteral("Propaty/RecTag"), v.recTag).toBool();
    v.alt = s.value(QStringLiteral("Propaty/Alt"), v.alt).toInt();
}

bool qsSave(const QString& path, const SettingsValues& v) {
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("Form/Position.X"), v.position.x());
    s.setValue(QStringLiteral("Form/Position.Y"), v.position.y());
    auto list = [&](SettingsList which) {
        s.beginGroup(settingsSection(which));
        const QString key = settingsKey(which);
        const QStringList items = v.Items(which);
        s.setValue(key + QLatin1String(".Count"), int(items.size()));
        for (int i = 0; i < items.size(); ++i)
            s.setValue(key + u'.' + QString::number(i), items[i]);
        s.endGroup();
    };
    list(SettingsList::UserTag);
    list(SettingsList::Tags);
    // Stored as 1 or 0 instead of QSettings' own "true" and "false"; toBool in qsLoad takes "0" as
    // false.
    s.setValue(QStringLiteral("Image/Path1"), int(v.path1));
    s.setValue(QStringLiteral("Image/Path2"), int(v.path2));
    list(SettingsList::Server);
    list(SettingsList::Url);
    list(SettingsList::Mail);
    s.setValue(QStringLiteral("Propaty/RecTag"), int(v.recTag));
    s.setValue(QStringLiteral("Propaty/Alt"), v.alt);
    // setValue changes only the copy in memory. sync writes the file, and only after it does
    // status tell whether the writing worked.
    s.sync();
    return s.status() == QSettings::NoError;
}

void BM_QSettings_Load(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString path = pathFor("qsettings-load", n);
    qsSave(path, sample(n, 0));
    for (auto _ : state) {
        state.PauseTiming();
        // Without a new time, later iterations would be served from memory. It is set while the
        // timing is paused, so the call itself costs nothing in the figure.
        touch(path);
        state.ResumeTiming();
        SettingsValues v;
        qsLoad(path, v);
        state.PauseTiming();
        checkLoaded(state, v, n);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5 * n);
}

void BM_QSettings_Save(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString path = pathFor("qsettings-save", n);
    const SettingsValues variants[2] = {sample(n, 0), sample(n, 1)};
    qsSave(path, variants[0]);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The QSettings object in qsSave then takes in the existing file before it changes it, as
        // a save in a newly started program would.
        touch(path);
        state.ResumeTiming();
        if (!qsSave(path, variants[++k % 2]))
            state.SkipWithError("QSettings could not write");
    }
    state.SetItemsProcessed(state.iterations() * 5 * n);
}

// ---- minIni

void miniLoad(const QByteArray& path, SettingsValues& v) {
    // Holds one value at a time, its ending zero included; a longer one would be cut by ini_gets.
    // The entries from sample stay far below this size.
    char buffer[512];
    const int x = int(ini_getl("Form", "Position.X", v.position.x(), path.constData()));
    const int y = int(ini_getl("Form", "Position.Y", v.position.y(), path.constData()));
    v.position = QPoint(x, y);
    auto list = [&](SettingsList which) {
        const QByteArray section = settingsSection(which).toUtf8();
        const QByteArray key = settingsKey(which).toUtf8();
        QStringList items = v.Items(which);
        const int count = int(ini_getl(section.constData(), (key + ".Count").constData(),
                                       long(items.size()), path.constData()));
        QStringList read;
        read.reserve(count);
        for (int i = 0; i < count; ++i) {
            // minIni takes its default as a C string, so the old entry is converted even when the
            // file has the key. These conversions are part of the measured load.
            const QByteArray def = i < items.size() ? items[i].toUtf8() : QByteArray();
            ini_gets(section.constData(), (key + '.' + QByteArray::number(i)).constData(),
                     def.constData(), buffer, int(sizeof buffer), path.constData());
            read << QString::fromUtf8(buffer);
        }
        v.setItems(which, read);
    };
    list(SettingsList::UserTag);
    list(SettingsList::Tags);
    v.path1 = ini_getl("Image", "Path1", v.path1, path.constData()) != 0;
    v.path2 = ini_getl("Image", "Path2", v.path2, path.constData()) != 0;
    list(SettingsList::Server);
    list(SettingsList::Url);
    list(SettingsList::Mail);
    v.recTag = ini_getl("Propaty", "RecTag", v.recTag, path.constData()) != 0;
    v.alt = int(ini_getl("Propaty", "Alt", v.alt, path.constData()));
}

// The results are joined with &=, which does not stop at the first failure: the remaining keys are
// still written, and a single failed write makes the whole result false.
bool miniSave(const QByteArray& path, const SettingsValues& v) {
    bool ok = ini_putl("Form", "Position.X", v.position.x(), path.constData()) != 0;
    ok &= ini_putl("Form", "Position.Y", v.position.y(), path.constData()) != 0;
    auto list = [&](SettingsList which) {
        const QByteArray section = settingsSection(which).toUtf8();
        const QByteArray key = settingsKey(which).toUtf8();
        const QStringList items = v.Items(which);
        ok &= ini_putl(section.constData(), (key + ".Count").constData(), long(items.size()),
                       path.constData()) != 0;
        for (int i = 0; i < items.size(); ++i)
            ok &= ini_puts(section.constData(), (key + '.' + QByteArray::number(i)).constData(),
                           items[i].toUtf8().constData(), path.constData()) != 0;
    };
    list(SettingsList::UserTag);
    list(SettingsList::Tags);
    ok &= ini_putl("Image", "Path1", v.path1, path.constData()) != 0;
    ok &= ini_putl("Image", "Path2", v.path2, path.constData()) != 0;
    list(SettingsList::Server);
    list(SettingsList::Url);
    list(SettingsList::Mail);
    ok &= ini_putl("Propaty", "RecTag", v.recTag, path.constData()) != 0;
    ok &= ini_putl("Propaty", "Alt", v.alt, path.constData()) != 0;
    return ok;
}

void BM_MinIni_Load(benchmark::State& state) {
    const int n = int(state.range(0));
    // The C interface takes a path in bytes, so the name is encoded once, outside the timed loop.
    const QByteArray path = QFile::encodeName(pathFor("minini-load", n));
    miniSave(path, sample(n, 0));
    for (auto _ : state) {
        SettingsValues v;
        miniLoad(path, v);
        state.PauseTiming();
        checkLoaded(state, v, n);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5 * n);
}

void BM_MinIni_Save(benchmark::State& state) {
    const int n = int(state.range(0));
    const QByteArray path = QFile::encodeName(pathFor("minini-save", n));
    const SettingsValues variants[2] = {sample(n, 0), sample(n, 1)};
    miniSave(path, variants[0]);
    // The same alternation as for the store: variant 0 is in the file, so the first timed save
    // writes variant 1.
    int k = 0;
    for (auto _ : state)
        if (!miniSave(path, variants[++k % 2]))
            state.SkipWithError("minIni could not write");
    state.SetItemsProcessed(state.iterations() * 5 * n);
}

} // namespace

// Real time is reported instead of processor time, so waiting for the disk counts as well.
BENCHMARK(BM_Store_Load)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Store_ContentCheck)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Digest)->Arg(1 << 10)->Arg(1 << 20)->Arg(31 << 20)->UseRealTime();
// Sizes and algorithms are combined into 12 runs; the size is argument 0 and the algorithm
// argument 1, as the benchmark reads them.
BENCHMARK(BM_Digest_QCryptographicHash)
    ->ArgsProduct({{1 << 10, 1 << 20, 31 << 20},
                   {QCryptographicHash::Md4, QCryptographicHash::Md5, QCryptographicHash::Sha1,
                    QCryptographicHash::Blake2b_256}})
    ->UseRealTime();
// Both ends of the range are included, giving the kinds 0 to 7 of oddFile; a new kind needs a
// higher end here. The count of iterations is fixed at three, as one load can be long.
BENCHMARK(BM_Store_LoadOddFile)
    ->DenseRange(0, 7)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_QSettings_Load)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// A load makes 5n + 11 calls, 5011 for n = 1000, and each goes through the file, so the work grows
// with the square of n: 100,000 entries would take about 10,000 times as long as 1000.
BENCHMARK(BM_MinIni_Load)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store_Save)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The first number is the entries per list, the second whether one is changed. Both runs of a size
// use the same file name, and each writes the file anew before its loop.
BENCHMARK(BM_Store_Close)
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_QSettings_Save)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MinIni_Save)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Takes the benchmark library's own options out of the arguments first; whatever option is
    // left that it does not know ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    // Removes the directory with the settings files in it when main returns, so it has to outlive
    // the benchmarks that reach it through workDir.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    workDir = &dir;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
