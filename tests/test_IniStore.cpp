// SPDX-License-Identifier: MIT
// The INI store: name resolution, the typed reads and writes, the file format it reads and
// writes, its code page, and what happens to the file when a write fails.

#include "Fixtures.h"
#include <settings/IniStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <iconv.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using fixtures::cp932;
using fixtures::crlf;

// Drives TIniStore against real files and mostly compares the bytes left on disk, not just the
// values read back. Each row gets a new Mirelo.ini path and a separate state folder for recovery
// copies. Cases about file modes, refused system calls and kills run in a forked child that is an
// ordinary user, and the child reports by its exit code, since a check that fails there would not
// reach the parent's results. The codes -1 and 9 mean the surroundings cannot run the case, which
// leads to a skip. A system-call filter cannot be taken off again, so a child installs it only
// after the setup that needs those calls.
constexpr uid_t kNobody = 65534;

// As root, a child becomes nobody; false when it cannot.
bool becomeOrdinaryUser() {
    // The order matters: after setuid() the process no longer has the right to change its groups,
    // so those go first. The && chain stops at the first refusal, and a process that is not root
    // passes at once.
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

// Runs body in a child process as an ordinary user: as root, the child first drops to nobody
// (root ignores file modes). Returns body's result, or -1 when the child could not drop, or
// 200 + the signal when it died of one.
int inChild(const std::function<int()>& body) {
    // The child gets a copy of the whole test process, including dir_ and the environment. It must
    // leave through _exit(), which runs no destructors; otherwise it would delete the temporary
    // folders the parent still uses.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 255 is kept for a child that could not drop its rights, and the parent turns it into -1.
        // A body must therefore not return 255 itself.
        if (!becomeOrdinaryUser())
            ::_exit(255);
        int code = 250;
        // An exception that escaped would unwind into the parent's copy of the test code inside
        // the child. It is turned into 251, so a save that throws where the body expects none
        // shows up as that code.
        try {
            code = body();
        } catch (...) {
            code = 251;
        }
        ::_exit(code);
    }
    int status = 0;
    // -2 stands for a fork or wait that failed, apart from the -1 that makes callers skip, so it
    // fails the comparison of codes.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -2;
    // A signal is reported above 200, for example 231 for SIGSYS, which is 31 on common Linux
    // systems. The bodies' own codes stay far below that, so the two cannot be confused.
    if (WIFSIGNALED(status))
        return 200 + WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

// Runs body as an ordinary user in a child, as inChild does, and kills it with SIGKILL after a
// random pause of fromMs to toMs; true when the kill ended it.
bool killedAfterAWhile(int fromMs, int toMs, const std::function<void()>& body) {
    // The body is meant to loop until it is killed. If it returns, or the child cannot become an
    // ordinary user, the child exits normally and the function gives false.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!becomeOrdinaryUser())
            ::_exit(1);
        body();
        ::_exit(0);
    }
    if (pid < 0)
        return false;
    // The pause starts right after the fork, so it includes the time the child needs to get going.
    // The upper bound is not itself drawn, as bounded() excludes it.
    QTest::qSleep(QRandomGenerator::global()->bounded(fromMs, toMs));
    ::kill(pid, SIGKILL);
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

// A folder the child's user owns (nobody's when the test runs as root), inside dir.
QString childFolder(const QTemporaryDir& dir) {
    // Gives an empty string when the folder cannot be handed to nobody; callers take that as a
    // reason to skip. Without root, the folder simply belongs to the user who runs the test.
    const QString folder = dir.filePath(QStringLiteral("user"));
    QDir().mkpath(folder);
    // QTemporaryDir makes its folder with access for the owner alone. The mode 0711 lets nobody
    // pass through to the inner folder without being able to list the outer one.
    if (::geteuid() == 0) {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
        if (::chown(QFile::encodeName(folder).constData(), kNobody, kNobody) != 0)
            return {};
    }
    return folder;
}

QStringList entriesOf(const QString& folder) {
    // Hidden and System are included so that unfinished saves, whose names start with a dot, and
    // special files such as FIFOs show up. Without them a test for an empty folder would overlook
    // just what it looks for.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

mode_t modeOf(const QString& path) {
    struct stat st;
    // lstat() looks at the name itself and does not follow a link. A result of 0 also stands for a
    // name that cannot be examined.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What the caller does to a list it read before it writes it again.
enum class Change { OnlyInPlace, Append, Chop, RawStart, Assign, Swap, None };
// What comes between a list's read and its write again.
enum class Between { Nothing, Fence, WriteInSection, WriteInSectionThenOther, OtherProgram };

// Tells how a file was saved: a new text renamed over the old one has another inode, while a write
// in place or no write at all keeps it. 0 means the name could not be examined.
ino_t inodeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

#if defined(__x86_64__)
// System-call numbers differ between architectures, so the filter compares this value before it
// looks at a number. On others the constant is 0 and onSystemCalls() gives up, which leads to a
// skip.
constexpr quint32 kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr quint32 kAuditArch = 0;
#endif

// From now on, in this process, the given system calls fail with error, as a file system that
// refuses them does, or (error 0) end the process on the spot, as a kill at that moment would.
// False where the system takes no such filter.
bool onSystemCalls(std::initializer_list<long> calls, int error) {
    if (kAuditArch == 0)
        return false;
    // The filter's answer carries the error number in its low 16 bits, and the caller sees the
    // call fail with it. For error 0 the whole process dies of SIGSYS, which inChild() reports as
    // 200 plus that signal.
    const quint32 action =
        error ? SECCOMP_RET_ERRNO | (quint32(error) & SECCOMP_RET_DATA) : SECCOMP_RET_KILL_PROCESS;
    // The first instructions load the architecture and compare it. On a match the jump skips one
    // instruction, the unconditional allow, and goes on to load the call's number.
    std::vector<sock_filter> code{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
                                  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
                                  BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                  BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    // Two instructions for each call: if the number matches, the next one returns the action,
    // otherwise it is jumped over. Two calls thus make a program of 4 + 4 + 1 = 9 instructions.
    for (const long call : calls) {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(call), 0, 1));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    // Calls that matched none of the numbers end here and are allowed. Without a final return the
    // kernel would reject the program.
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // The structure only points into the vector, which must therefore stay alive and unchanged
    // until the second prctl() has handed it to the kernel.
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    // An unprivileged process may install a filter only after giving up the gain of new rights.
    // Both steps are permanent for the process, which is why this runs in a child that ends soon.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Skips the test where a child could not become an ordinary user (inChild's -1), or the system
// took no system-call filter (the children's 9, from onSystemCalls).
#define SKIP_UNLESS_THE_CHILD_RAN(code)                                                            \
    do {                                                                                           \
        if ((code) == -1)                                                                          \
            QSKIP("cannot run a child as the user nobody");                                        \
        if ((code) == 9)                                                                           \
            QSKIP("the system takes no system-call filter");                                       \
    } while (false)

// The user's state folder for the settings' recovery copies, given to the user nobody when the
// test runs as root, so that the children below can use it.
void useStateFolder(const QTemporaryDir& dir) {
    // The folder is private to its owner and is passed to nobody under root, because the store's
    // recovery copies are written by the children and not by the parent.
    const QByteArray state = QFile::encodeName(dir.filePath(QStringLiteral("state")));
    ::mkdir(state.constData(), 0700);
    if (::geteuid() == 0) {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
        [[maybe_unused]] const int given = ::chown(state.constData(), kNobody, kNobody);
    }
    // Set in the parent so that stores there and in the children forked later find the same
    // folder; the copies then appear in its subfolder mirelo.
    qputenv("XDG_STATE_HOME", state);
}

// The recovery copies and their unfinished writes in the state folder.
QStringList recoveryFiles(const QTemporaryDir& dir) {
    // A folder that was never made gives an empty list too, so a test that expects no copies
    // passes whether the copy was removed or none was needed.
    return entriesOf(dir.filePath(QStringLiteral("state/mirelo")));
}

} // namespace

// Qt Test calls init() before and cleanup() after each row of each slot, so rows share no files.
// Slots without a table count as one row. Stores are created inside the slots, often a second one
// after the first, to tell what is on disk from what a store still holds in memory.
class TestIniStore : public QObject {
    Q_OBJECT

private:
    // Held by pointer, not by value, so that each row can have a new folder; deleting the object
    // removes the folder with all it holds.
    QTemporaryDir* dir_ = nullptr;
    QTemporaryDir* stateDir_ = nullptr;
    QString path_;

    // A failed write marks the row as failed, but QVERIFY leaves only this helper, and the slot
    // goes on after it.
    void put(const QByteArray& bytes) { QVERIFY(fixtures::writeFile(path_, bytes)); }
    QByteArray contents() const { return fixtures::readFile(path_); }
    // Ties a store to this row's file. The fence decides which outer quotes or brackets the store
    // adds to a value it writes and takes off one it reads.
    void at(TIniStore& store, TIniStoreFence fence = fnNone) {
        store.setFileName(path_);
        store.setFence(fence);
    }

private slots:
    // The file itself is not created: slots that need one call put(), and the others start from an
    // absent file, which a first write must create.
    void init() {
        dir_ = new QTemporaryDir;
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("Mirelo.ini"));
        stateDir_ = new QTemporaryDir;
        QVERIFY(stateDir_->isValid());
        useStateFolder(*stateDir_);
    }
    // Runs after failed and skipped rows as well. The state folder goes last, since nothing in
    // this class reads it once the row has ended.
    void cleanup() {
        delete dir_;
        dir_ = nullptr;
        delete stateDir_;
        stateDir_ = nullptr;
    }

    // ---- names

    void defaultFileName_data() {
        // The rule shown by the rows: drop the directory, drop what follows the last dot, raise
        // the first letter, lower the others and add .ini. MIRELO.EXE gives Mirelo.ini, and
        // my.tool.bin loses only .bin.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no extension") << "/opt/mirelo/mirelo"
                                      << "Mirelo.ini";
        QTest::newRow("upper case with extension") << "/x/MIRELO.EXE"
                                                   << "Mirelo.ini";
        QTest::newRow("digit first stays") << "/x/1tool.exe"
                                           << "1tool.ini";
        QTest::newRow("last dot only") << "/x/my.tool.bin"
                                       << "My.tool.ini";
        // The only dot stands in the directory, so searching the whole path for the last dot would
        // cut the name away. The directory has to be removed first.
        QTest::newRow("dot in directory ignored") << "/x.d/prog"
                                                  << "Prog.ini";
        QTest::newRow("non-ASCII untouched") << "/x/ÄRGER.EXE"
                                             << "Ärger.ini";
        QTest::newRow("bare name") << "mirelo"
                                   << "Mirelo.ini";
    }
    void defaultFileName() {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(TIniStore::DefaultFileName(program), expected);
    }

    void resolve_data() {
        // Both base folders are asked for at run time, since they depend on where the test is
        // built and on the user's environment. The slash is added because the expected paths are
        // plain joins.
        const QString app = QCoreApplication::applicationDirPath() + u'/';
        const QString cfg =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/';
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("dir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare name, program dir")
            << "Mirelo.ini" << int(ddApplication) << app + "Mirelo.ini";
        QTest::newRow("drive-like name is bare here")
            << "C:settings.ini" << int(ddApplication) << app + "C:settings.ini";
        QTest::newRow("drive-like name, none")
            << "C:settings.ini" << int(ddNone) << "C:settings.ini";
        QTest::newRow("backslash is no separator") << "a\\b.ini" << int(ddNone) << "a\\b.ini";
        // A name that has a directory part of its own, absolute or relative, takes no part in the
        // choice of directory: the rows expect it back unchanged.
        QTest::newRow("absolute path wins") << "/etc/x.ini" << int(ddWindows) << "/etc/x.ini";
        QTest::newRow("relative directory part wins")
            << "sub/x.ini" << int(ddApplication) << "sub/x.ini";
        QTest::newRow("per-user configuration") << "x.ini" << int(ddWindows) << cfg + "x.ini";
        // With no name the result is the directory with its closing slash, the state Loaded()
        // starts from below.
        QTest::newRow("empty name is the directory") << "" << int(ddApplication) << app;
    }
    void resolve() {
        QFETCH(QString, name);
        QFETCH(int, dir);
        QFETCH(QString, expected);
        // The directory is set first and the name second here; the second store does it the other
        // way round. Both setters have to work out the path again for the two results to agree.
        TIniStore byName;
        byName.setDefaultDir(TIniStoreDefaultDir(dir));
        byName.setFileName(name);
        QCOMPARE(byName.FullPath(), expected);
        // Changing the directory choice resolves the name again.
        TIniStore byDir;
        // Starts from a choice that differs from the one under test, so the last setter is a real
        // change. With the same value twice, a setter that ignored the change would go unnoticed.
        byDir.setDefaultDir(dir == ddNone ? ddApplication : ddNone);
        byDir.setFileName(name);
        byDir.setDefaultDir(TIniStoreDefaultDir(dir));
        QCOMPARE(byDir.FullPath(), expected);
    }

    void loadedDerivesNameOnlyWhenEmpty() {
        TIniStore store;
        store.setDefaultDir(ddApplication);
        QCOMPARE(store.FullPath(), QCoreApplication::applicationDirPath() + u'/');
        // Fills in the name from the running program, whose file name yields Test_inistore.ini by
        // the rule above. Renaming the test program changes the text expected here.
        store.Loaded();
        QCOMPARE(store.FileName(), QStringLiteral("Test_inistore.ini"));
        QCOMPARE(store.FullPath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Test_inistore.ini"));

        // A name that is already set must win over the derived one, or every store given its own
        // file would be sent back to the default.
        TIniStore named;
        named.setFileName(QStringLiteral("own.ini"));
        named.Loaded();
        QCOMPARE(named.FileName(), QStringLiteral("own.ini"));
    }

    // ---- typed reads

    void readInteger_data() {
        // 77 is the default the slot passes, so a row that expects 77 says the stored text was
        // rejected as a whole. No row may use 77 as a proper value, as the two could not be told
        // apart.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "190" << 190;
        QTest::newRow("0x prefix") << "0x10" << 16;
        QTest::newRow("0X prefix, mixed case digits") << "0X1fA" << 0x1fa;
        QTest::newRow("dollar hex") << "$FF" << 255;
        // Eight hex digits are taken as a 32-bit pattern, so $FFFFFFFF is -1, not an overflow. One
        // digit more, $100000000, no longer fits and gives the default.
        QTest::newRow("hex bit pattern") << "$FFFFFFFF" << -1;
        QTest::newRow("hex beyond 32 bits") << "$100000000" << 77;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("plus sign") << "+5" << 5;
        QTest::newRow("leading zeros") << "007" << 7;
        // The quotes are needed because the reader trims blanks around a bare value. Inside them
        // the blanks reach the number parser, which accepts them before the digits but not after
        // them.
        QTest::newRow("leading spaces (quoted)") << "\"  12\"" << 12;
        QTest::newRow("trailing space (quoted)") << "\"12 \"" << 77;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        // Written as a difference because 2147483648 does not fit an int, so its negation would
        // not be an int constant. The next two rows go one step past either limit.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("too large") << "2147483648" << 77;
        QTest::newRow("too small") << "-2147483649" << 77;
        QTest::newRow("letters") << "abc" << 77;
        QTest::newRow("empty") << "" << 77;
        QTest::newRow("0x alone") << "0x" << 77;
        QTest::newRow("dollar alone") << "$" << 77;
        QTest::newRow("sign alone") << "-" << 77;
        // A sign is accepted before decimal digits only: with $ or 0x, before or after the prefix,
        // the text is no number. The blank allowed before decimal digits is not allowed before 0x
        // either.
        QTest::newRow("sign before dollar") << "-$10" << 77;
        QTest::newRow("sign before 0x") << "-0x10" << 77;
        QTest::newRow("sign after 0x") << "0x-1" << 77;
        QTest::newRow("space before 0x") << "\" 0x10\"" << 77;
        QTest::newRow("fraction") << "1.5" << 77;
        QTest::newRow("digits then text") << "12ab" << 77;
    }
    void readInteger() {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        put(crlf({"[S]", "K=" + stored}));
        TIniStore store;
        at(store);
        QCOMPARE(store.ReadInteger("S", "K", 77), expected);
        // An absent key gives the default just as an unreadable value does.
        QCOMPARE(store.ReadInteger("S", "Missing", 77), 77);
    }

    // Any number but zero is true, in either notation. Text that is no number keeps the default,
    // which is why "yes" is tried with both defaults: with one alone, a fixed answer could pass.
    void readBool_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << "1" << false << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("any non-zero") << "2" << false << true;
        QTest::newRow("hex zero") << "0x0" << true << false;
        QTest::newRow("text keeps true") << "yes" << true << true;
        QTest::newRow("text keeps false") << "yes" << false << false;
        QTest::newRow("empty keeps default") << "" << true << true;
    }
    void readBool() {
        QFETCH(QString, stored);
        QFETCH(bool, def);
        QFETCH(bool, expected);
        put(crlf({"[S]", "K=" + stored}));
        TIniStore store;
        at(store);
        QCOMPARE(store.ReadBool("S", "K", def), expected);
    }

    // stored: the text after "=" in the file; a null stored means the key is missing.
    void readFence_data() {
        // Two layers remove quotes: the file reader takes off one pair, then the fence may take
        // off another. Stored as ""x"", the value reaches the fence as "x"; without a fence it
        // stays so, and with the double-quote fence it becomes x.
        QTest::addColumn<int>("fence");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("expected");
        // A null string, unlike an empty one, makes the slot leave out the key. An empty stored
        // text writes "K=", and that value is empty, not the default.
        const QString missing;
        QTest::newRow("none keeps quotes") << int(fnNone) << "\"\"x\"\""
                                           << ""
                                           << "\"x\"";
        QTest::newRow("double quote unwraps") << int(fnDoubleQuote) << "\"\"x\"\""
                                              << ""
                                              << "x";
        QTest::newRow("double quote, two quotes give empty") << int(fnDoubleQuote) << "\"\"\"\""
                                                             << ""
                                                             << "";
        // One quote cannot be both the opening and the closing one, so a value of a single fence
        // character must stay as it is.
        QTest::newRow("double quote, lone quote") << int(fnDoubleQuote) << "\""
                                                  << ""
                                                  << "\"";
        QTest::newRow("double quote ignores brackets") << int(fnDoubleQuote) << "｢x｣"
                                                       << ""
                                                       << "｢x｣";
        QTest::newRow("parenthesis unwraps") << int(fnParenthesis) << "｢x｣"
                                             << ""
                                             << "x";
        QTest::newRow("parenthesis keeps quotes") << int(fnParenthesis) << "\"\"x\"\""
                                                  << ""
                                                  << "\"x\"";
        QTest::newRow("parenthesis, lone bracket") << int(fnParenthesis) << "｢"
                                                   << ""
                                                   << "｢";
        // "ぅ" is the bytes 82 A3: its second byte is no closing bracket.
        QTest::newRow("parenthesis, trail byte A3") << int(fnParenthesis) << "｢ぅ"
                                                    << ""
                                                    << "｢ぅ";
        QTest::newRow("ver11 unwraps quotes") << int(fnVer11Mode) << "\"\"x\"\""
                                              << ""
                                              << "x";
        QTest::newRow("ver11 unwraps brackets") << int(fnVer11Mode) << "｢x｣"
                                                << ""
                                                << "x";
        // After the brackets are gone the quotes inside are left alone: this fence accepts either
        // kind of pair but removes just one.
        QTest::newRow("ver11 only one pair") << int(fnVer11Mode) << "｢\"x\"｣"
                                             << ""
                                             << "\"x\"";
        QTest::newRow("ver11 mixed pair stays") << int(fnVer11Mode) << "｢x\""
                                                << ""
                                                << "｢x\"";
        QTest::newRow("empty value is no default") << int(fnNone) << ""
                                                   << "d"
                                                   << "";
        QTest::newRow("missing gives default") << int(fnNone) << missing << "d"
                                               << "d";
        // The fence applies to what the file holds and not to the caller's default. Otherwise a
        // default of "d" with its quotes would come back without them.
        QTest::newRow("missing, quoted default survives fence")
            << int(fnDoubleQuote) << missing << "\"d\""
            << "\"d\"";
        QTest::newRow("missing, bracketed default survives fence")
            << int(fnParenthesis) << missing << "｢d｣"
            << "｢d｣";
        QTest::newRow("missing, default with blanks") << int(fnNone) << missing << " d "
                                                      << " d ";
    }
    void readFence() {
        QFETCH(int, fence);
        QFETCH(QString, stored);
        QFETCH(QString, def);
        QFETCH(QString, expected);
        // Checks the assumption behind the row with the trail byte: if the encoding gave other
        // bytes, that row would prove nothing.
        QCOMPARE(cp932(QStringLiteral("ぅ")), QByteArray("\x82\xA3"));
        put(stored.isNull() ? crlf({"[S]"}) : crlf({"[S]", "K=" + stored}));
        TIniStore store;
        at(store, TIniStoreFence(fence));
        QCOMPARE(store.ReadString("S", "K", def), expected);
    }

    // stored: the text the file gets after "K=".
    void writeFence_data() {
        // The stored text must read back as the very value, so the writer adds a pair of quotes
        // where the reader would otherwise lose something, and adds none elsewhere.
        QTest::addColumn<int>("fence");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("none, plain") << int(fnNone) << "<p>段落</p>"
                                     << "<p>段落</p>";
        QTest::newRow("none, empty") << int(fnNone) << ""
                                     << "";
        // The reader trims blanks around a bare value, so outer blanks and tabs need quotes.
        // Blanks inside the value do not.
        QTest::newRow("none, outer blanks") << int(fnNone) << " a b "
                                            << "\" a b \"";
        QTest::newRow("none, tab") << int(fnNone) << "\tx"
                                   << "\"\tx\"";
        // The reader would take the value's own quotes for wrapping and remove them. A second pair
        // is stored to be removed in their place: "q" goes out as ""q"".
        QTest::newRow("none, quoted value") << int(fnNone) << "\"q\""
                                            << "\"\"q\"\"";
        QTest::newRow("none, single-quoted value") << int(fnNone) << "'q'"
                                                   << "\"'q'\"";
        // A lone quote, or two that do not match, is no pair to the reader, so nothing would be
        // removed and nothing needs to be added.
        QTest::newRow("none, lone quote") << int(fnNone) << "\""
                                          << "\"";
        QTest::newRow("none, unmatched quotes") << int(fnNone) << "'a\""
                                                << "'a\"";
        QTest::newRow("none, inner quotes") << int(fnNone) << "<a href=\"x\">"
                                            << "<a href=\"x\">";
        QTest::newRow("double quote, blanks") << int(fnDoubleQuote) << "a b "
                                              << "\"a b \"";
        QTest::newRow("double quote, empty") << int(fnDoubleQuote) << ""
                                             << "\"\"";
        // The fence makes ""x"" of the value "x", and one more pair is stored for the reader to
        // remove. With two pairs the reader would leave "x" and the fence would then strip it to
        // x.
        QTest::newRow("double quote, quoted value") << int(fnDoubleQuote) << "\"x\""
                                                    << "\"\"\"x\"\"\"";
        QTest::newRow("parenthesis") << int(fnParenthesis) << "x"
                                     << "｢x｣";
        // The brackets already stand outside the blank, so trimming cannot reach it and no quotes
        // are added.
        QTest::newRow("parenthesis, blank") << int(fnParenthesis) << " x"
                                            << "｢ x｣";
        QTest::newRow("parenthesis, bracketed value") << int(fnParenthesis) << "｢x｣"
                                                      << "｢｢x｣｣";
        // On writing, this mode uses the brackets even though it reads both kinds of pair. The
        // quotes of the value stay inside and survive, as one pair is all it removes.
        QTest::newRow("ver11, quoted value") << int(fnVer11Mode) << "\"x\""
                                             << "｢\"x\"｣";
    }
    void writeFence() {
        QFETCH(int, fence);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        TIniStore store;
        at(store, TIniStoreFence(fence));
        store.WriteString("S", "K", value);
        QCOMPARE(contents(), crlf({"[S]", "K=" + stored}));
        // The second half of the rule: whatever form was stored, the same fence gives the value
        // back unchanged.
        QCOMPARE(store.ReadString("S", "K", "default"), value);
    }

    // ---- values read back as written

    void valueRoundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Three characters repeated a thousand times and "end" make 3003 characters. The known
        // ending shows whether the tail was cut.
        const QString longValue = QString(QStringLiteral("長い値")).repeated(1000) + "end";
        QTest::newRow("long value is not cut") << longValue << longValue;
        QTest::newRow("equals signs") << "a=b=c"
                                      << "a=b=c";
        QTest::newRow("semicolon first") << ";x"
                                         << ";x";
        QTest::newRow("brackets") << "[S]"
                                  << "[S]";
        QTest::newRow("backslash") << "C:\\tmp\\a.gif"
                                   << "C:\\tmp\\a.gif";
        QTest::newRow("Japanese") << "見本だよ♪"
                                  << "見本だよ♪";
        QTest::newRow("half-width kana") << "ｶﾀｶﾅ｢｣"
                                         << "ｶﾀｶﾅ｢｣";
        QTest::newRow("quote pair inside blanks") << " \"x\" "
                                                  << " \"x\" ";
        // A value has to stay on one line, so each line break becomes a blank, and CR with LF
        // counts as one break, not two.
        QTest::newRow("LF becomes blank") << "a\nb"
                                          << "a b";
        QTest::newRow("CRLF becomes one blank") << "a\r\nb"
                                                << "a b";
        QTest::newRow("CR and trailing LF") << "a\rb\n"
                                            << "a b ";
        // Without that replacement the text after the break would become a line of its own and
        // pass for the key B.
        QTest::newRow("line that looks like a key") << "x\nB=evil"
                                                    << "x B=evil";
    }
    void valueRoundTrip() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        {
            // The first store is gone before the second one is made, so the values compared come
            // from the file and not from memory.
            TIniStore store;
            at(store);
            store.WriteString("S", "A", value);
            store.WriteString("S", "B", "b");
        }
        TIniStore store;
        at(store);
        QCOMPARE(store.ReadString("S", "A", "default"), expected);
        QCOMPARE(store.ReadString("S", "B", "default"), QStringLiteral("b"));
        QCOMPARE(store.ReadString("S", "evil", "none"), QStringLiteral("none"));
        // Three CRLF pairs together with three LF and three CR in all leave no room for a line end
        // that stands alone.
        QCOMPARE(contents().count("\r\n"), 3); // [S], A=, B=
        QCOMPARE(contents().count('\n'), 3);
        QCOMPARE(contents().count('\r'), 3);
    }

    // ---- the file as the profile functions read it

    void readerRules_data() {
        // A row names a section and a key in the one file built below; a null expected text means
        // that the lookup must find nothing.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // null: the default comes back
        QTest::newRow("key before any section") << ""
                                                << "Orphan" << QString();
        QTest::newRow("section and key ignore case") << "form"
                                                     << "POSITION.X"
                                                     << "5";
        QTest::newRow("blanks around key and value") << "Form"
                                                     << "Position.Y"
                                                     << "6";
        QTest::newRow("single quotes removed") << "Form"
                                               << "Single"
                                               << "s q";
        QTest::newRow("double quotes removed") << "Form"
                                               << "Double"
                                               << " d ";
        QTest::newRow("only one pair removed") << "Form"
                                               << "Twice"
                                               << "'x'";
        QTest::newRow("first duplicate key wins") << "Form"
                                                  << "Dup"
                                                  << "first";
        // The second [form] differs only in case and is never merged into the first, so its key
        // Late cannot be found, and its Position.X=99 does not replace the 5.
        QTest::newRow("first duplicate section wins") << "Form"
                                                      << "Late" << QString();
        QTest::newRow("comment is no key") << "Form"
                                           << "Hidden" << QString();
        QTest::newRow("indented comment is no key") << "Form"
                                                    << "Hidden2" << QString();
        QTest::newRow("equals sign in value") << "Form"
                                              << "Eq"
                                              << "a=b";
        QTest::newRow("empty value") << "Form"
                                     << "Empty"
                                     << "";
        QTest::newRow("line without equals is no key") << "Form"
                                                       << "Bare" << QString();
        QTest::newRow("CR line end") << "Other"
                                     << "AfterCR"
                                     << "1";
        QTest::newRow("LF line end") << "Other"
                                     << "AfterLF"
                                     << "2";
        // "[Broken" has no closing bracket and starts no section. The lines after it, Tail=3 among
        // them, still belong to [ Other ], whose name is compared without its inner blanks.
        QTest::newRow("key after broken section line") << "Other"
                                                       << "Tail"
                                                       << "3";
        QTest::newRow("broken section name") << "Broken"
                                             << "Tail" << QString();
        QTest::newRow("blank-padded section name") << "Other"
                                                   << "Padded"
                                                   << "4";
        QTest::newRow("CP932 text") << "日本"
                                    << "キー"
                                    << "値";
        // "‐" is the bytes 81 5D: its second byte is no "]".
        QTest::newRow("second byte 5D in section name") << "あ‐い"
                                                        << "K"
                                                        << "v";
    }
    void readerRules() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The text mixes CRLF, a lone CR and a lone LF and ends without any line end, so the rows
        // also show that each of these finishes a line.
        const QByteArray file = cp932(QStringLiteral("Orphan=0\r\n"
                                                     "[Form]\r\n"
                                                     "Position.X=5\r\n"
                                                     "  Position.Y  =  6  \r\n"
                                                     "Single='s q'\r\n"
                                                     "Double=\" d \"\r\n"
                                                     "Twice=\"'x'\"\r\n"
                                                     "Dup=first\r\n"
                                                     "dup=second\r\n"
                                                     ";Hidden=1\r\n"
                                                     "   ; Hidden2=1\r\n"
                                                     "Eq=a=b\r\n"
                                                     "Empty=\r\n"
                                                     "Bare\r\n"
                                                     "\r\n"
                                                     "[ Other ]\rAfterCR=1\nAfterLF=2\r\n"
                                                     "[Broken\r\n"
                                                     "Tail=3\r\n"
                                                     "Padded=4\r\n"
                                                     "[form]\r\n"
                                                     "Late=1\r\n"
                                                     "Position.X=99\r\n"
                                                     "[日本]\r\n"
                                                     "キー=値\r\n"
                                                     "[あ‐い]\r\n"
                                                     "K=v"));
        put(file);
        TIniStore store;
        at(store);
        const QString got = store.ReadString(section, key, QStringLiteral("<default>"));
        // The default is a text that the file does not hold, so getting it back can only mean that
        // the key was not found.
        QCOMPARE(got, expected.isNull() ? QStringLiteral("<default>") : expected);
    }

    void utf8FileWithByteOrderMark() {
        // The byte-order mark is what makes the file UTF-8. The lone C3 after "Bad=" is the first
        // half of a sequence and does not decode.
        put("\xEF\xBB\xBF[S]\r\nK=" + QStringLiteral("見本😀").toUtf8() + "\r\nBad=\xC3\r\n");
        TIniStore store;
        at(store);
        QCOMPARE(store.ReadString("S", "K", ""), QStringLiteral("見本😀"));
        // The stray byte reads as one character instead of vanishing or spoiling the line.
        QCOMPARE(store.ReadString("S", "Bad", "").size(), 1);
        store.WriteString("S", "N", "x");
        // Writing another key must give the undecodable byte back as it was, keep the mark and
        // leave the emoji line alone.
        QCOMPARE(contents(), "\xEF\xBB\xBF[S]\r\nK=" + QStringLiteral("見本😀").toUtf8() +
                                 "\r\nBad=\xC3\r\nN=x\r\n");
    }

    void readingInOrderNeverPicksALaterDuplicate() {
        // The order of the lines is the trap: after A has been read, a search that goes on from
        // there would meet B=second before it came round to B=first.
        put(crlf({"[S]", "B=first", "A=1", "B=second", "[T]", "C=1", "[s]", "A=other"}));
        TIniStore store;
        at(store);
        store.BeginUpdate();
        QCOMPARE(store.ReadString("S", "A", ""), QStringLiteral("1"));
        QCOMPARE(store.ReadString("S", "B", ""), QStringLiteral("first"));
        QCOMPARE(store.ReadString("T", "C", ""), QStringLiteral("1"));
        // [s] is the same section name as [S], and the earlier one counts, so the answer is 1 and
        // not "other".
        QCOMPARE(store.ReadString("s", "A", ""), QStringLiteral("1"));
        QCOMPARE(store.ReadString("S", "A", ""), QStringLiteral("1"));
        // A write must pick the same line as a read does: the first B changes and the second
        // stays.
        store.WriteString("S", "B", "changed");
        store.EndUpdate();
        QCOMPARE(contents(),
                 crlf({"[S]", "B=changed", "A=1", "B=second", "[T]", "C=1", "[s]", "A=other"}));
    }

    // A long section's keys are looked up through its lines at first, and through an index once
    // misses have cost more than that: found either way, the first of a key winning.
    void longSectionFindsItsKeysAfterMisses_data() {
        // The number of failed lookups made before the real ones. With none the keys are searched
        // for line by line; with many the store may have turned to its index, and the results must
        // not differ.
        QTest::addColumn<int>("misses");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("many") << 6;
    }

    void longSectionFindsItsKeysAfterMisses() {
        QFETCH(int, misses);
        // The section holds K0 to K29, then a list out of order with a late duplicate of L.1 and
        // of K7. A search from the end, or an index that kept the last of equal keys, would return
        // "late".
        std::vector<QByteArray> lines{"[S]"};
        for (int i = 0; i < 30; ++i)
            lines.push_back("K" + QByteArray::number(i) + "=v" + QByteArray::number(i));
        for (const char* line :
             {"L.Count=4", "L.0=a", "L.2=c", "L.1=b", "L.3=d", "L.1=late", "K7=late", "[T]", "X=1"})
            lines.push_back(line);
        QByteArray file;
        for (const QByteArray& line : lines)
            file += line + "\r\n";
        put(file);
        TIniStore store;
        at(store);
        store.BeginUpdate();
        for (int i = 0; i < misses; ++i)
            QCOMPARE(store.ReadString("S", QStringLiteral("Missing%1").arg(i), "none"), "none");
        QCOMPARE(store.ReadString("S", "K29", ""), QStringLiteral("v29"));
        // Asked for in lower case: the letters of a key are compared without regard to case on
        // this path too, and the first K7 wins over the late one.
        QCOMPARE(store.ReadString("S", "k7", ""), QStringLiteral("v7"));
        QCOMPARE(store.ReadString("S", "K0", ""), QStringLiteral("v0"));
        QStringList list;
        store.ReadStrings("S", "L", list);
        QCOMPARE(list, QStringList({"a", "b", "c", "d"}));
        QCOMPARE(store.ReadString("T", "X", ""), QStringLiteral("1"));
        store.WriteString("S", "K3", "changed");
        store.WriteString("S", "New", "n");
        store.EndUpdate();
        // The heading is at index 0, so K3 stands at index 4. The new key goes before the last two
        // lines, [T] and X=1, which is the end of its section.
        lines[4] = "K3=changed";
        lines.insert(lines.end() - 2, "New=n");
        QByteArray expected;
        for (const QByteArray& line : lines)
            expected += line + "\r\n";
        QCOMPARE(contents(), expected);
    }

    // A list is read through its section's lines while they stand in its order; any other
    // order, or a line that may be one of its entries, is read as any key is.
    void listReadInTheOrderOfItsLines_data() {
        // The rows differ in how the entries stand in the section. The results must be those of
        // separate lookups by key, even where a quick pass along the lines cannot serve.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        const QStringList head{"[S]", "L.Count=4", "Other=1", "L.Label=x"};
        QTest::newRow("in order") << head + QStringList{"L.0=a", "L.1=b", "L.2=c", "L.3=d"}
                                  << QStringList{"a", "b", "c", "d"};
        QTest::newRow("out of order")
            << head + QStringList{"L.0=a", "L.2=c", "L.1=b", "L.3=d", "L.1=late"}
            << QStringList{"a", "b", "c", "d"};
        QTest::newRow("a later duplicate")
            << head + QStringList{"L.0=a", "L.1=b", "L.2=c", "L.3=d", "l.2=late"}
            << QStringList{"a", "b", "c", "d"};
        // An L.2 before the others is the first of its key, so it is the entry, and the one that
        // stands in sequence is ignored.
        QTest::newRow("an earlier duplicate")
            << QStringList{"[S]",   "L.Count=4", "L.2=early", "Other=1",
                           "L.0=a", "L.1=b",     "L.2=c",     "L.3=d"}
            << QStringList{"a", "b", "early", "d"};
        // The count says four and a later entry exists, so the absent L.2 becomes an empty item
        // and the one after it keeps its place.
        QTest::newRow("a gap") << head + QStringList{"L.0=a", "L.1=b", "L.3=d", "x=1"}
                               << QStringList{"a", "b", "", "d"};
        // L.01 is a different key from L.1 and no entry at all. L.3 is absent and nothing follows
        // it, so the list ends with three items although the count says four.
        QTest::newRow("leading zero") << head + QStringList{"L.0=a", "L.01=z", "L.1=b", "L.2=c"}
                                      << QStringList{"a", "b", "c"};
        QTest::newRow("other letter case") << head + QStringList{"l.0=a", "L.1=b", "l.2=c", "L.3=d"}
                                           << QStringList{"a", "b", "c", "d"};
        QTest::newRow("a name to decode")
            << head + QStringList{"L.0=a", "名前=n", "L.1=b", "L.2=c", "L.3=d"}
            << QStringList{"a", "b", "c", "d"};
    }

    void listReadInTheOrderOfItsLines() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        // A second section is added to every row, so the list's section ends at a heading and not
        // at the end of the file.
        put(cp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n[T]\r\nX=1\r\n")));
        TIniStore store;
        at(store);
        QStringList list;
        store.ReadStrings("S", "L", list);
        QCOMPARE(list, expected);
        QCOMPARE(store.ReadString("S", "Other", ""),
                 lines.contains("Other=1") ? QStringLiteral("1") : QString());
    }

    // A list written in order changes, of each key, its first line, however its lines stand.
    void listWrittenOverItsLines_data() {
        // Where an entry is written follows from where its key first stands. The lines are neither
        // sorted nor removed, and late duplicates keep their old text.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        const QStringList head{"[S]", "L.Count=3", "Other=1", "L.Label=x"};
        const QStringList written = head + QStringList{"L.0=A", "L.1=B", "L.2=C"};
        QTest::newRow("in order") << head + QStringList{"L.0=a", "L.1=b", "L.2=c"} << written;
        QTest::newRow("out of order") << head + QStringList{"L.0=a", "L.2=c", "L.1=b", "L.1=late"}
                                      << head + QStringList{"L.0=A", "L.2=C", "L.1=B", "L.1=late"};
        QTest::newRow("an earlier duplicate")
            << QStringList{"[S]", "L.Count=3", "L.1=early", "Other=1", "L.0=a", "L.1=b", "L.2=c"}
            << QStringList{"[S]", "L.Count=3", "L.1=B", "Other=1", "L.0=A", "L.1=b", "L.2=C"};
        // L.1 has no line yet, so it is added after the section's last key, x=1, and not between
        // its neighbours.
        QTest::newRow("one missing") << head + QStringList{"L.0=a", "L.2=c", "x=1"}
                                     << head + QStringList{"L.0=A", "L.2=C", "x=1", "L.1=B"};
    }

    void listWrittenOverItsLines() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        const QString tail = QStringLiteral("\r\n[T]\r\nX=1\r\n");
        put(cp932(lines.join(QStringLiteral("\r\n")) + tail));
        TIniStore store;
        at(store);
        store.WriteStrings("S", "L", {"A", "B", "C"});
        QCOMPARE(contents(), cp932(expected.join(QStringLiteral("\r\n")) + tail));
    }

    void writerKeepsEveryOtherLine() {
        // The input ends its lines with LF and the last one with nothing. A save that changes
        // something writes CRLF throughout, and closes the last line too.
        put(cp932(QStringLiteral("; settings\n"
                                 "[Form]\n"
                                 "Position.X=1\n"
                                 "Unknown=keep\n"
                                 "\n"
                                 "; end of form\n"
                                 "[Extra]\n"
                                 "a=1\n"
                                 "[font]\n"
                                 "UserTag.Count=9")));
        TIniStore store;
        at(store);
        store.BeginUpdate();
        store.WriteInteger("FORM", "position.x", 190); // in place, keeps the file's spelling
        store.WriteInteger("Form", "Position.Y", 106); // after the section's last key
        store.WriteInteger("Font", "UserTag.Count", 0);
        store.WriteInteger("Propaty", "Alt", 0); // a new section at the end
        store.EndUpdate();
        // Position.Y lands after Unknown, before the empty line and the comment that close the
        // section. Keys and headings that already existed keep their own letter case.
        QCOMPARE(contents(), crlf({"; settings", "[Form]", "Position.X=190", "Unknown=keep",
                                   "Position.Y=106", "", "; end of form", "[Extra]", "a=1",
                                   "[font]", "UserTag.Count=0", "[Propaty]", "Alt=0"}));
    }

    void writeOfSameValuesLeavesFileAlone() {
        const QByteArray original("[S]\nK = 1\n");
        put(original);
        TIniStore store;
        at(store);
        // The stored value equals the new one, so nothing is written, and the blanks around "="
        // and the LF line ends survive. The next write does change the value, and only then do the
        // line and its ends take the store's form.
        store.WriteInteger("S", "K", 1);
        QCOMPARE(contents(), original);
        store.WriteInteger("S", "K", 2);
        QCOMPARE(contents(), QByteArray("[S]\r\nK=2\r\n"));
    }

    // ---- string lists

    void readStrings_data() {
        // The list passed in is both the default and the result. Its length stands in for an
        // unreadable count, and its items for absent entries.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<QStringList>("expected");
        QStringList sixteenLines{"L.Count=0x10"};
        QStringList sixteen;
        for (int i = 0; i < 16; ++i) {
            sixteenLines << QStringLiteral("L.%1=v%1").arg(i);
            sixteen << QStringLiteral("v%1").arg(i);
        }
        QTest::newRow("no count, no entries: unchanged")
            << "" << QStringList{"a", "b"} << QStringList{"a", "b"};
        // Without a count the list keeps its own length of three, and L.1 replaces the item at
        // that index alone.
        QTest::newRow("no count: entries replace items")
            << "L.1=x" << QStringList{"a", "b", "c"} << QStringList{"a", "x", "c"};
        QTest::newRow("count 0x10 reads as 16")
            << sixteenLines.join('\n') << QStringList{} << sixteen;
        // "abc" is no number, so the count falls back to the list's two items; the one entry found
        // replaces the first.
        QTest::newRow("count abc: the list's count")
            << "L.Count=abc\nL.0=x" << QStringList{"a", "b"} << QStringList{"x", "b"};
        QTest::newRow("empty count: the list's count")
            << "L.Count=\nL.1=y" << QStringList{"a", "b"} << QStringList{"a", "y"};
        QTest::newRow("count 3 over 5 items")
            << "L.Count=3" << QStringList{"a", "b", "c", "d", "e"} << QStringList{"a", "b", "c"};
        // A negative count is treated like 0, so the entry that is there is not read.
        QTest::newRow("count -1 empties")
            << "L.Count=-1\nL.0=x" << QStringList{"a"} << QStringList{};
        QTest::newRow("count 0 empties") << "L.Count=0" << QStringList{"a", "b"} << QStringList{};
        // An entry stored as empty is a value. It replaces "p" and must not be taken for an absent
        // one.
        QTest::newRow("empty item is no default")
            << "L.Count=2\nL.0=\nL.1=b" << QStringList{"p", "q"} << QStringList{"", "b"};
        QTest::newRow("count bounds the entries")
            << "L.Count=1\nL.0=a\nL.1=b" << QStringList{} << QStringList{"a"};
        QTest::newRow("names ignore case")
            << "l.count=2\nl.0=a\nL.1=b" << QStringList{} << QStringList{"a", "b"};
        // The count in the file may be absurd, so the length is also bounded by the last entry
        // found: L.2 gives three items, not two billion, with an empty one for the gap.
        QTest::newRow("huge count stops after last entry")
            << "L.Count=2000000000\nL.0=a\nL.2=c" << QStringList{} << QStringList{"a", "", "c"};
        // The list brings five items and the last entry is L.7, so the result has eight: the five
        // defaults, two empty ones and h.
        QTest::newRow("huge count, list longer than entries")
            << "L.Count=2000000000\nL.7=h" << QStringList{"a", "b", "c", "d", "e"}
            << QStringList{"a", "b", "c", "d", "e", "", "", "h"};
        QTest::newRow("huge count, no entries")
            << "L.Count=$7FFFFFFF" << QStringList{"a"} << QStringList{"a"};
        QTest::newRow("leading zero is another key")
            << "L.Count=1000\nL.0=a\nL.05=x" << QStringList{} << QStringList{"a"};
    }
    void readStrings() {
        QFETCH(QString, body);
        QFETCH(QStringList, initial);
        QFETCH(QStringList, expected);
        put(cp932("[S]\n" + body + "\n"));
        TIniStore store;
        at(store);
        QStringList list = initial;
        store.ReadStrings("S", "L", list);
        QCOMPARE(list, expected);
    }

    void writeStrings() {
        TIniStore store;
        at(store);
        // The count is written before the entries, and an empty item gets its own line, as it
        // would otherwise be read as absent.
        store.WriteStrings("S", "L", {"a", "", "c", "d", "e"});
        QCOMPARE(contents(),
                 crlf({"[S]", "L.Count=5", "L.0=a", "L.1=", "L.2=c", "L.3=d", "L.4=e"}));
        // A shorter list leaves the old entries behind; the count hides them.
        store.WriteStrings("S", "L", {"x", "y"});
        QCOMPARE(contents(),
                 crlf({"[S]", "L.Count=2", "L.0=x", "L.1=y", "L.2=c", "L.3=d", "L.4=e"}));
        QStringList list{"old"};
        store.ReadStrings("S", "L", list);
        QCOMPARE(list, (QStringList{"x", "y"}));

        // An empty list still writes its count. That 0 is what empties the reader's list
        // afterwards; with no key at all the items p and q would stay.
        store.WriteStrings("T", "E", {});
        QVERIFY(contents().endsWith("[T]\r\nE.Count=0\r\n"));
        list = QStringList{"p", "q"};
        store.ReadStrings("T", "E", list);
        QVERIFY(list.isEmpty());
    }

    // A list as the file holds it, read, then written with one change: the entries read as the
    // first of their keys, and the write changes only the lines it must, whatever the shape.
    void listShapes_data() {
        // Each row gives the file, the list expected from it, the list to write and the file after
        // that. Comparing whole files shows which lines a write leaves alone.
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QStringList>("write");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("as the program writes it")
            << QStringList{"[S]", "L.Count=3", "L.0=a", "L.1=見本", "L.2=", "[T]", "K=1"}
            << QStringList{"a", "見本", ""} << QStringList{"a", "変更", ""}
            << QStringList{"[S]", "L.Count=3", "L.0=a", "L.1=変更", "L.2=", "[T]", "K=1"};
        // "L.1 = b " already reads as b, so its line keeps the odd blanks. The changed entry is
        // written under the key as the file spells it, l.2.
        QTest::newRow("an entry with blanks keeps its spelling")
            << QStringList{"[S]", "L.Count=3", "L.0=a", "L.1 = b ", "l.2=d"}
            << QStringList{"a", "b", "d"} << QStringList{"a", "b", "x"}
            << QStringList{"[S]", "L.Count=3", "L.0=a", "L.1 = b ", "l.2=x"};
        QTest::newRow("a later line with an entry's key is no entry")
            << QStringList{"[S]", "L.Count=2", "L.0=a", "L.1=b", "L.0=late"}
            << QStringList{"a", "b"} << QStringList{"x", "b"}
            << QStringList{"[S]", "L.Count=2", "L.0=x", "L.1=b", "L.0=late"};
        QTest::newRow("an earlier line with an entry's key is the entry")
            << QStringList{"[S]", "L.Count=2", "l.1=early", "L.0=a", "L.1=b"}
            << QStringList{"a", "early"} << QStringList{"a", "c"}
            << QStringList{"[S]", "L.Count=2", "l.1=c", "L.0=a", "L.1=b"};
        // The second section has an L.1, but it is neither read as an entry nor reused for
        // writing. The new L.1 is added to the first section.
        QTest::newRow("a list in a later section of the same name is never read")
            << QStringList{"[S]", "L.Count=1", "L.0=a", "[s]", "L.0=other", "L.1=other"}
            << QStringList{"a"} << QStringList{"a", "b"}
            << QStringList{"[S]", "L.Count=2", "L.0=a", "L.1=b", "[s]", "L.0=other", "L.1=other"};
        // The lines of list B stand after A.0, so the new A.1 goes behind them at the end of the
        // section instead of being squeezed in. Order within a section has no meaning to the
        // reader.
        QTest::newRow("a longer list before another grows after the section's last key")
            << QStringList{"[S]", "A.Count=1", "A.0=a", "B.Count=1", "B.0=b"} << QStringList{"a"}
            << QStringList{"a", "a2"}
            << QStringList{"[S]", "A.Count=2", "A.0=a", "B.Count=1", "B.0=b", "A.1=a2"};
        QTest::newRow("a longer list that ends the section grows in place")
            << QStringList{"[S]", "A.Count=1", "A.0=a", "; note", "[T]"} << QStringList{"a"}
            << QStringList{"a", "a2", "a3"}
            << QStringList{"[S]", "A.Count=3", "A.0=a", "A.1=a2", "A.2=a3", "; note", "[T]"};
        // A.2 has a line already, and it is used again even though the count did not reach it
        // before. Only A.1 and A.3 are new, and they follow the last key, B.0.
        QTest::newRow("a longer list meets a stray entry of its own further on")
            << QStringList{"[S]", "A.Count=1", "A.0=a", "A.2=stray", "B.0=b"} << QStringList{"a"}
            << QStringList{"a", "a1", "a2", "a3"}
            << QStringList{"[S]", "A.Count=4", "A.0=a", "A.2=a2", "B.0=b", "A.1=a1", "A.3=a3"};
        // Just the count and the entries within it are written; the lines beyond stay and are
        // hidden by the smaller count.
        QTest::newRow("a shorter list leaves its old entries")
            << QStringList{"[S]", "A.Count=3", "A.0=a", "A.1=b", "A.2=c"}
            << QStringList{"a", "b", "c"} << QStringList{"z"}
            << QStringList{"[S]", "A.Count=1", "A.0=z", "A.1=b", "A.2=c"};
        // The blank would be trimmed and the quotes would be removed on reading, so both values
        // gain a pair of quotes.
        QTest::newRow("a value that would not read back bare is quoted")
            << QStringList{"[S]", "A.Count=2", "A.0=a", "A.1=b"} << QStringList{"a", "b"}
            << QStringList{" a", "\"b\""}
            << QStringList{"[S]", "A.Count=2", "A.0=\" a\"", "A.1=\"\"b\"\""};
        QTest::newRow("a line break in a value is a blank")
            << QStringList{"[S]", "A.Count=1", "A.0=a"} << QStringList{"a"} << QStringList{"x\r\ny"}
            << QStringList{"[S]", "A.Count=1", "A.0=x y"};
        QTest::newRow("a list where there was none")
            << QStringList{"[S]", "K=1", "", "[T]"} << QStringList{} << QStringList{"a", "b"}
            << QStringList{"[S]", "K=1", "A.Count=2", "A.0=a", "A.1=b", "", "[T]"};
    }
    void listShapes() {
        QFETCH(QStringList, file);
        QFETCH(QStringList, read);
        QFETCH(QStringList, write);
        QFETCH(QStringList, after);
        put(crlf(file));
        TIniStore store;
        at(store);
        QStringList list;
        {
            // The update is never committed, so leaving the block drops it without touching the
            // file. It only serves to group the reads.
            TIniStoreUpdate load(store);
            store.ReadStrings("S", "A", list);
            // Some rows name their list A and others L. The first read leaves the list empty when
            // no A is there, and then L is tried.
            if (list.isEmpty())
                store.ReadStrings("S", "L", list);
        }
        QCOMPARE(list, read);
        // A write needs the right name even where the read gave nothing. The row with no list at
        // all therefore writes A.
        const QString key = file.join(u'\n').contains(QStringLiteral("L.Count")) ? "L" : "A";
        store.WriteStrings("S", key, write);
        QCOMPARE(contents(), crlf(after));
        // And so it reads, in this store and in a new one.
        for (bool fresh : {false, true}) {
            TIniStore other;
            at(other);
            TIniStore& reader = fresh ? other : store;
            QStringList back;
            reader.ReadStrings("S", key, back);
            QStringList expected = write;
            // A line break inside a value was stored as one blank, so the expected items must be
            // changed in the same way before they are compared.
            for (QString& value : expected)
                value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            QCOMPARE(back, expected);
        }
    }

    // A long list read and saved unchanged is not written; one change rewrites the file with
    // every other line as it was.
    void longListSavedWithOneChange() {
        QStringList lines{"[Font]", "UserTag.Count=5000"};
        QStringList values;
        for (int i = 0; i < 5000; ++i) {
            values << QStringLiteral("<font color=#FF0000>見本%1</font>").arg(i);
            lines << QStringLiteral("UserTag.%1=").arg(i) + values.last();
        }
        lines << "[Propaty]"
              << "Alt=0";
        put(crlf(lines));
        // A save that replaces the file gives it a new inode. Finding the same one after the first
        // WriteStrings() shows that the unchanged list was not saved.
        const ino_t inode = inodeOf(path_);
        TIniStore store;
        at(store);
        QStringList list;
        {
            TIniStoreUpdate load(store);
            store.ReadStrings("Font", "UserTag", list);
        }
        QCOMPARE(list, values);
        store.WriteStrings("Font", "UserTag", list);
        QCOMPARE(inodeOf(path_), inode);
        list[2500] = QStringLiteral("変更");
        // Two lines, the heading and the count, stand before entry 0, hence the offset.
        lines[2 + 2500] = QStringLiteral("UserTag.2500=変更");
        store.WriteStrings("Font", "UserTag", list);
        QCOMPARE(contents(), crlf(lines));
    }

    // A list read, then written again: a write of the entries read leaves the lines alone only
    // when they hold what it would store, and nothing changed them since. Whatever came between
    // (a hand-edited line, a missing entry, another fence, a write in the section, alone or with a
    // write in another after it, another program's edit that the save makes the write again
    // over), the written lines are the list's.
    void listWrittenAsRead_data() {
        // The slot reads the list, lets something happen as "between" says, and writes a list in
        // one update. The expected lines must not depend on whether the store recognised the
        // entries as the ones it had read.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("fence");         // as the list is read
        QTest::addColumn<QStringList>("given"); // to ReadStrings
        QTest::addColumn<int>("between");
        QTest::addColumn<QStringList>("written"); // empty: the list as read
        QTest::addColumn<QStringList>("expected");
        const QStringList exact{"[S]", "L.Count=3", "L.0=a", "L.1=b", "L.2=c", "[T]", "X=1"};
        const QStringList afterUpdate{"[S]", "L.Count=3", "L.0=a", "L.1=b", "L.2=c", "[T]", "X=2"};
        auto row = [](const char* name, const QStringList& lines, Between between,
                      const QStringList& written, const QStringList& expected) {
            QTest::newRow(name) << lines << int(fnNone) << QStringList() << int(between) << written
                                << expected;
        };
        row("exact", exact, Between::Nothing, {}, exact);
        row("one entry changed", exact, Between::Nothing, {"a", "B", "c"},
            {"[S]", "L.Count=3", "L.0=a", "L.1=B", "L.2=c", "[T]", "X=1"});
        row("one entry more", exact, Between::Nothing, {"a", "b", "c", "d"},
            {"[S]", "L.Count=4", "L.0=a", "L.1=b", "L.2=c", "L.3=d", "[T]", "X=1"});
        // The quotes around b were not needed, so writing the same list back gives the bare form.
        // In the row with blanks inside the quotes they are needed and stay.
        row("in double quotes", {"[S]", "L.Count=3", "L.0=a", "L.1=\"b\"", "L.2=c", "[T]", "X=1"},
            Between::Nothing, {}, exact);
        row("in single quotes", {"[S]", "L.Count=3", "L.0='a'", "L.1=b", "L.2=c", "[T]", "X=1"},
            Between::Nothing, {}, exact);
        row("blanks inside quotes",
            {"[S]", "L.Count=3", "L.0=a", "L.1=\" b \"", "L.2=c", "[T]", "X=1"}, Between::Nothing,
            {}, {"[S]", "L.Count=3", "L.0=a", "L.1=\" b \"", "L.2=c", "[T]", "X=1"});
        // The absent entry was read as an empty item, and writing the list makes it real: L.1= is
        // added after the last key of the section.
        row("a missing entry", {"[S]", "L.Count=3", "L.0=a", "L.2=c", "[T]", "X=1"},
            Between::Nothing, {}, {"[S]", "L.Count=3", "L.0=a", "L.2=c", "L.1=", "[T]", "X=1"});
        // The entries are the same, but the new fence would store them in another form, so
        // comparing the values alone is not enough to leave the lines as they are.
        row("another fence", exact, Between::Fence, {},
            {"[S]", "L.Count=3", "L.0=｢a｣", "L.1=｢b｣", "L.2=｢c｣", "[T]", "X=1"});
        row("a write in the section", exact, Between::WriteInSection, {}, exact);
        row("a write in the section, then in another", exact, Between::WriteInSectionThenOther, {},
            afterUpdate);
        // The edit sets L.1 to z after the read. The save must bring back b from the caller's list
        // and still apply the change to X.
        row("another program's edit", {"[S]", "L.Count=3", "L.0=a", "L.1=b", "L.2=c", "[T]", "X=1"},
            Between::OtherProgram, {}, afterUpdate);
        // The given item stands for the entry missing at the end.
        QTest::newRow("the last entry missing")
            << QStringList{"[S]", "L.Count=3", "L.0=a", "L.1=b", "[T]", "X=1"} << int(fnNone)
            << QStringList{"p", "q", "c"} << int(Between::Nothing) << QStringList() << exact;
        // L.1 has no brackets and reads as b all the same. With the fence in force it is stored in
        // brackets, so this line alone changes.
        QTest::newRow("a line without the fence")
            << QStringList{"[S]", "L.Count=3", "L.0=｢a｣", "L.1=b", "L.2=｢c｣", "[T]", "X=1"}
            << int(fnParenthesis) << QStringList() << int(Between::Nothing) << QStringList()
            << QStringList{"[S]", "L.Count=3", "L.0=｢a｣", "L.1=｢b｣", "L.2=｢c｣", "[T]", "X=1"};
    }

    void listWrittenAsRead() {
        QFETCH(QStringList, lines);
        QFETCH(int, fence);
        QFETCH(QStringList, given);
        QFETCH(int, between);
        QFETCH(QStringList, written);
        QFETCH(QStringList, expected);
        put(cp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        TIniStore store;
        at(store, TIniStoreFence(fence));
        QStringList list = given;
        store.ReadStrings("S", "L", list);
        // An empty column means "write what was read", which can be known only after the read
        // above.
        if (written.isEmpty())
            written = list;
        switch (Between(between)) {
        case Between::Nothing:
            break;
        case Between::Fence:
            store.setFence(fnParenthesis);
            break;
        case Between::WriteInSection:
            // Outside an update this write goes to the file at once, so the lines the store read
            // the list from are no longer as they were.
            store.WriteString("S", "L.1", "x");
            break;
        case Between::WriteInSectionThenOther:
            store.WriteString("S", "L.1", "x");
            store.WriteInteger("T", "X", 2);
            break;
        case Between::OtherProgram:
            put(crlf({"[S]", "L.Count=3", "L.0=a", "L.1=z", "L.2=c", "[T]", "X=1"}));
            break;
        }
        {
            TIniStoreUpdate update(store);
            store.WriteStrings("S", "L", written);
            // Without another real change, the save would have no reason to look at the file, and
            // the edit made in between would go unseen.
            if (Between(between) == Between::OtherProgram)
                store.WriteInteger("T", "X", 2);
            // commit() makes the save. Leaving the block without it would discard the writes.
            update.commit();
        }
        QCOMPARE(contents(), cp932(expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }

    // A list read, changed in the caller's hands, then written: whatever the change (in place, in
    // a list that shares nothing, through a raw view of an entry's text, by moving entries), the
    // written lines are the list's.
    void listChangedAfterRead_data() {
        // A caller may alter the strings it was given in many ways. The expected lines always
        // follow from the altered list, so a store that remembers what it handed out must notice
        // each of them.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("expected");
        const QStringList three{"[S]", "L.Count=3", "L.0=abc", "L.1=def", "L.2=ghi", "[T]", "X=1"};
        // Replaces the line of one entry; the heading and the count come first, so entry 1 is at
        // index 3.
        auto with = [&](int index, const char* line) {
            QStringList lines = three;
            lines[2 + index] = QString::fromUtf8(line);
            return lines;
        };
        QTest::newRow("the only entry, in place")
            << QStringList{"[S]", "L.Count=1", "L.0=abc", "[T]", "X=1"} << int(Change::OnlyInPlace)
            << QStringList{"[S]", "L.Count=1", "L.0=Xbc", "[T]", "X=1"};
        QTest::newRow("appended to") << three << int(Change::Append) << with(1, "L.1=def!");
        QTest::newRow("cut short") << three << int(Change::Chop) << with(1, "L.1=de");
        QTest::newRow("a raw view of its start")
            << three << int(Change::RawStart) << with(2, "L.2=gh");
        QTest::newRow("given another's text") << three << int(Change::Assign) << with(0, "L.0=def");
        QStringList swapped = with(0, "L.0=ghi");
        swapped[4] = QStringLiteral("L.2=abc");
        QTest::newRow("swapped") << three << int(Change::Swap) << swapped;
        QTest::newRow("none") << three << int(Change::None) << three;
    }

    void listChangedAfterRead() {
        QFETCH(QStringList, lines);
        QFETCH(int, change);
        QFETCH(QStringList, expected);
        put(crlf(lines));
        TIniStore store;
        at(store, fnNone);
        QStringList list;
        store.ReadStrings("S", "L", list);
        switch (Change(change)) {
        case Change::OnlyInPlace:
            // A list of one item has no neighbour that could reveal the change: the first letter
            // turns abc into Xbc at the same length.
            list[0][0] = u'X';
            break;
        case Change::Append:
            list[1].append(u'!');
            break;
        case Change::Chop:
            list[1].chop(1);
            break;
        case Change::RawStart:
            list[2] = QString::fromRawData(list[2].constData(), 2);
            break;
        case Change::Assign:
            // Two entries now share one text, and entry 0 must be written as def although that
            // text was read from the line of entry 1.
            list[0] = list[1];
            break;
        case Change::Swap:
            // Both texts are still ones the store handed out, only at other indexes, so a text has
            // to be matched with its own place.
            list.swapItemsAt(0, 2);
            break;
        case Change::None:
            break;
        }
        store.WriteStrings("S", "L", list);
        QCOMPARE(contents(), crlf(expected));
    }

    // A long list written again and again with new values in one update, beside a section and a
    // key added since the read: the text of the lines changed before is let go along the way,
    // and the save writes each line as it is at the end.
    void listRewrittenAgainAndAgain() {
        put(crlf({"[Font]", "UserTag.Count=0", "[Propaty]", "Alt=0"}));
        TIniStore store;
        at(store);
        // The second update works on a file that already has 30000 entries and the added section,
        // while the first one creates both.
        for (int update = 0; update < 2; ++update) {
            TIniStoreUpdate writes(store);
            store.WriteString("Added", "Key", QStringLiteral("追加%1").arg(update));
            QStringList values;
            // Five lists of 30000 entries are written in one update, and only the last may reach
            // the file. The number after その, round + 10 * update, makes the texts differ in each
            // of the ten passes.
            for (int round = 0; round < 5; ++round) {
                values.clear();
                for (int i = 0; i < 30000; ++i)
                    values << QStringLiteral("<font color=#FF0000>見本%1 その%2</font>")
                                  .arg(i)
                                  .arg(round + 10 * update);
                store.WriteStrings("Font", "UserTag", values);
                store.WriteInteger("Propaty", "Alt", round);
            }
            writes.commit();
            // values still holds the list of the last round, so Alt is 4. The section Added was
            // created after the others and therefore stands at the end.
            QStringList lines{"[Font]", QStringLiteral("UserTag.Count=30000")};
            for (int i = 0; i < 30000; ++i)
                lines << QStringLiteral("UserTag.%1=").arg(i) + values.at(i);
            lines << "[Propaty]" << QStringLiteral("Alt=4") << "[Added]"
                  << QStringLiteral("Key=追加%1").arg(update);
            QCOMPARE(contents(), crlf(lines));
        }
    }

    // A list of a code page 932 file that takes a character outside it makes the file UTF-8;
    // a list of a UTF-8 file reads and saves as the file does.
    void listEncodings() {
        put(crlf({"[S]", "L.Count=2", "L.0=見本", "L.1=b"}));
        TIniStore store;
        at(store);
        QStringList list;
        store.ReadStrings("S", "L", list);
        QCOMPARE(list, (QStringList{"見本", "b"}));
        list[1] = QStringLiteral("😀");
        store.WriteStrings("S", "L", list);
        // The emoji has no code in code page 932, so the whole file changes to UTF-8 with a
        // byte-order mark, and 見本 is stored in new bytes though its entry did not change.
        QCOMPARE(contents(),
                 "\xEF\xBB\xBF[S]\r\nL.Count=2\r\nL.0=" + QStringLiteral("見本").toUtf8() +
                     "\r\nL.1=" + QStringLiteral("😀").toUtf8() + "\r\n");
        list[1] = QStringLiteral("c");
        store.WriteStrings("S", "L", list);
        // Once the emoji is gone everything fits the code page again, so the save returns to it
        // and drops the mark.
        QCOMPARE(contents(), crlf({"[S]", "L.Count=2", "L.0=見本", "L.1=c"}));

        // Bytes that do not decode stay as they were, in either encoding.
        put("\xEF\xBB\xBF[S]\r\nL.Count=2\r\nL.0=\xC3x\r\nL.1=" + QStringLiteral("😀").toUtf8() +
            "\r\n");
        TIniStore utf8;
        at(utf8);
        list.clear();
        utf8.ReadStrings("S", "L", list);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[1], QStringLiteral("😀"));
        list.append(QStringLiteral("new"));
        utf8.WriteStrings("S", "L", list);
        // L.0 holds a byte that does not decode. It went to the caller and back within the list
        // and must still come out as the same C3.
        QCOMPARE(contents(), "\xEF\xBB\xBF[S]\r\nL.Count=3\r\nL.0=\xC3x\r\nL.1=" +
                                 QStringLiteral("😀").toUtf8() + "\r\nL.2=new\r\n");
    }

    // ---- positions

    void positions() {
        put(crlf({"[Form]", "Position.X=-5000", "Other.Y=30000"}));
        TIniStore store;
        at(store);
        // X and Y are two separate keys, each with its own default: the file has only X, so the
        // 106 comes from the point passed in. Values far off any screen are handed on unchanged.
        QCOMPARE(store.ReadPosition("Form", "Position", QPoint(190, 106)), QPoint(-5000, 106));
        QCOMPARE(store.ReadPosition("Form", "Other", QPoint(1, 2)), QPoint(1, 30000));
        store.WritePosition("Form", "Position", QPoint(12, -34));
        // Position.X is changed in its line. Position.Y is new and goes after the section's last
        // key, which belongs to another position.
        QCOMPARE(contents(), crlf({"[Form]", "Position.X=12", "Other.Y=30000", "Position.Y=-34"}));
    }

    // ---- code page

    void writesCodePage932() {
        TIniStore store;
        at(store);
        store.WriteString("Font", "UserTag.0", QStringLiteral("見本"));
        // The expected text is spelled out in bytes and not built by the helper, so it does not
        // rest on the encoder used elsewhere in these tests.
        QCOMPARE(contents(), QByteArray("[Font]\r\nUserTag.0=\x8C\xA9\x96\x7B\r\n"));
    }

    void readsWindowsFile() {
        // As the Windows program leaves it: CRLF, code page 932, bare values.
        put(QByteArray("[Seikei]\r\nTags.Count=2\r\nTags.0=<p>\x92\x69\x97\x8E</p>\r\n"
                       "Tags.1=\x83\x5E\x83\x4F\x81\x60\r\n"));
        TIniStore store;
        at(store);
        QStringList tags;
        store.ReadStrings("Seikei", "Tags", tags);
        QCOMPARE(tags, (QStringList{QStringLiteral("<p>段落</p>"), QStringLiteral("タグ～")}));
        // Written back unchanged, the Windows bytes come out the same.
        store.WriteStrings("Seikei", "Tags", tags);
        QCOMPARE(contents(), QByteArray("[Seikei]\r\nTags.Count=2\r\nTags.0=<p>\x92\x69\x97\x8E"
                                        "</p>\r\nTags.1=\x83\x5E\x83\x4F\x81\x60\r\n"));
    }

    void valueOutsideCodePageSwitchesToUtf8_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("emoji") << QStringLiteral("顔😀");
        QTest::newRow("Hangul") << QStringLiteral("한국");
        // Written as 81 60, which reads back as "～" (U+FF5E).
        QTest::newRow("wave dash would come back changed") << QStringLiteral("〜");
        QTest::newRow("Latin accent") << QStringLiteral("é");
    }
    void valueOutsideCodePageSwitchesToUtf8() {
        QFETCH(QString, value);
        put(crlf({"; 日本語のコメント", "[S]", "J=見本"}));
        TIniStore store;
        at(store);
        store.WriteString("S", "X", value);
        // The mark has to be the first thing in the file: on the next read it is what tells UTF-8
        // from the code page.
        QVERIFY(contents().startsWith("\xEF\xBB\xBF"));
        QCOMPARE(contents(), "\xEF\xBB\xBF" + QStringLiteral("; 日本語のコメント\r\n[S]\r\nJ=見本"
                                                             "\r\nX=%1\r\n")
                                                  .arg(value)
                                                  .toUtf8());
        // The value must read back exactly. For the wave dash this is what rules out code page
        // 932, whose code for it returns as another character.
        QCOMPARE(store.ReadString("S", "X", ""), value);
        QCOMPARE(store.ReadString("S", "J", ""), QStringLiteral("見本"));
        // Once every value fits the code page again, the file goes back to it.
        store.WriteString("S", "X", "x");
        QCOMPARE(contents(), crlf({"; 日本語のコメント", "[S]", "J=見本", "X=x"}));
    }

    void brokenBytesLoadAndSurvive() {
        // Bytes that are no code page 932, NUL bytes, a lead byte at the end of a line.
        const char raw[] = "\x80\xFF\xFD junk \x00\x00 \xA0\r\n"
                           "bad=\x81\r\n";
        // The size is given explicitly because the text contains NUL bytes, at which a plain
        // conversion would stop; one is taken off for the closing NUL of the array.
        const QByteArray garbage(raw, sizeof(raw) - 1);
        put("[S]\r\nA=1\r\n" + garbage + "B=\x8C\xA9\r\n[T]\r\nC=\x81\x7F\xFE\r\n");
        TIniStore store;
        at(store);
        QCOMPARE(store.ReadString("S", "A", ""), QStringLiteral("1"));
        QCOMPARE(store.ReadString("S", "B", ""), QStringLiteral("見"));
        QCOMPARE(store.ReadString("S", "bad", "").size(), 1);
        // 81 could start a pair, but 7F cannot end one, so the three bytes must give three
        // characters and none may swallow its neighbour.
        QCOMPARE(store.ReadString("T", "C", "").size(), 3);
        store.WriteString("S", "A", "2");
        // Only the line of A differs. The broken lines, NUL bytes included, are copied as they
        // were read.
        QCOMPARE(contents(),
                 "[S]\r\nA=2\r\n" + garbage + "B=\x8C\xA9\r\n[T]\r\nC=\x81\x7F\xFE\r\n");
    }

    void fiftyMegabyteFileLoads() {
        QByteArray big;
        big.reserve(50 * 1024 * 1024 + 64);
        // Each chunk is one line that starts like a heading but has no closing bracket, and a lone
        // CR ends it. The loader therefore meets a very large number of lines that look like
        // sections and are none.
        const char raw[] = "[\x81\x81\xFF noise=\x00 \xA3\xA3 ;\r";
        const QByteArray chunk(raw, sizeof(raw) - 1);
        while (big.size() < 50 * 1024 * 1024)
            big += chunk;
        big += "\n[End]\nKey=found\n";
        put(big);
        TIniStore store;
        at(store);
        QCOMPARE(store.ReadString("End", "Key", ""), QStringLiteral("found"));
        // The noise contains "noise=", but no section S exists, so the default must come back
        // after a search through the whole file.
        QCOMPARE(store.ReadString("S", "noise", "d"), QStringLiteral("d"));
    }

    // Lines of any length and any line ends read as they are and are written back whole, each
    // ending in CRLF: lines longer than a read block, a CRLF cut between two blocks, runs of
    // empty lines and of lines that are neither entries nor sections.
    void linesOfAnyLengthReadBack_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("written");    // after K=2 is written in [S]
        // 262144 bytes. The rows are built around this size, so if the store's read block changes,
        // this value has to follow for the cuts to fall where they matter.
        const qsizetype block = qsizetype(1) << 18; // a read block, give or take
        const QByteArray filler(3 * block + 5, 'x');
        const QByteArray value(3 * block + 7, 'v');
        QTest::newRow("a line three blocks long before the section")
            << filler + "\r\n[S]\r\nK=1\r\n"
            << filler + "\r\n[S]\r\nK=2\r\n";
        QTest::newRow("a list entry three blocks long")
            << "[S]\r\nL.Count=1\r\nL.0=" + value + "\r\nK=1\r\n"
            << "[S]\r\nL.Count=1\r\nL.0=" + value + "\r\nK=2\r\n";
        // Moves the CR from two bytes before the end of a block to one byte past it. At block - 1
        // the CR is the block's last byte and its LF the first of the next, and the pair must
        // still count as one line end.
        for (const qsizetype cut : {block - 2, block - 1, block, block + 1}) {
            const QByteArray head(cut, 'h');
            QTest::addRow("CRLF at %lld", qlonglong(cut))
                << head + "\r\n[S]\r\nK=1" << head + "\r\n[S]\r\nK=2\r\n";
            QTest::addRow("lone CR at %lld", qlonglong(cut))
                << head + "\r[S]\rK=1\r" << head + "\r\n[S]\r\nK=2\r\n";
            // The empty line's CR at cut, its LF at cut + 1.
            const QByteArray shorter(cut - 2, 'h');
            QTest::addRow("an empty line's CRLF at %lld", qlonglong(cut))
                << shorter + "\r\n\r\n[S]\r\nK=1" << shorter + "\r\n\r\n[S]\r\nK=2\r\n";
        }
        // The text before [S] is CRLF, LF, CR, CRLF: four empty lines. Each kind of line end
        // counts once and comes back as CRLF.
        QTest::newRow("empty lines of every kind")
            << QByteArray("\r\n\n\r\r\n[S]\r\n\r\r\nK=1\n\n\r\n;c\r\n\r\n")
            << QByteArray("\r\n\r\n\r\n\r\n[S]\r\n\r\n\r\nK=2\r\n\r\n\r\n;c\r\n\r\n");
        QTest::newRow("empty lines between comments")
            << QByteArray("[S]\r\n;a\r\n\r\n;b\r\n\n\n;c\rK=1\r\n")
            << QByteArray("[S]\r\n;a\r\n\r\n;b\r\n\r\n\r\n;c\r\nK=2\r\n");
        QByteArray many;
        // The pieces repeat CR, LF, CRLF. The CR and the LF after it join into one line end, so
        // three pieces make two lines, and 3 * block pieces make the 2 * block empty lines
        // expected.
        for (int i = 0; i < 3 * block; ++i)
            many += i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n";
        QByteArray manyWritten;
        for (int i = 0; i < 2 * block; ++i)
            manyWritten += "\r\n";
        QTest::newRow("empty lines over several blocks")
            << "[S]\r\nK=1\r\n" + many + "[T]\r\nX=y"
            << "[S]\r\nK=2\r\n" + manyWritten + "[T]\r\nX=y\r\n";
    }
    void linesOfAnyLengthReadBack() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, written);
        put(file);
        TIniStore store;
        at(store);
        // The read comes first to show that the key was found behind the long or odd lines; the
        // write after it must then keep those lines whole.
        QCOMPARE(store.ReadInteger("S", "K", 0), 1);
        store.WriteInteger("S", "K", 2);
        QCOMPARE(contents(), written);
    }

    // ---- updates and failures

    void singleOperationsGoToTheFile() {
        TIniStore store;
        at(store);
        store.WriteInteger("S", "K", 1);
        QCOMPARE(contents(), QByteArray("[S]\r\nK=1\r\n"));
        // The file is replaced behind the store's back. Outside an update a read must show the new
        // content and not the 1 the store wrote itself.
        put("[S]\r\nK=2\r\n");
        QCOMPARE(store.ReadInteger("S", "K", 0), 2);
    }

    void updateWritesOnceAtTheEnd() {
        TIniStore store;
        at(store);
        store.BeginUpdate();
        QVERIFY(store.Updating());
        // Updates do not nest: a second BeginUpdate() throws and leaves the first one open, as the
        // writes below show.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, store.BeginUpdate());
        store.WriteStrings("S", "L", {"a", "b"});
        // Reads inside an update see its own pending writes, although the file does not exist yet.
        QCOMPARE(store.ReadString("S", "L.1", ""), QStringLiteral("b"));
        QVERIFY(!QFile::exists(path_));
        store.EndUpdate();
        QVERIFY(!store.Updating());
        QCOMPARE(contents(), crlf({"[S]", "L.Count=2", "L.0=a", "L.1=b"}));

        {
            // The helper object begins an update and drops it when it goes out of scope without
            // commit(). An exception between the two would thus leave neither an open update nor a
            // half-written file.
            TIniStoreUpdate update(store);
            store.WriteInteger("S", "L.Count", 0);
        } // not committed
        QVERIFY(!store.Updating());
        QCOMPARE(contents(), crlf({"[S]", "L.Count=2", "L.0=a", "L.1=b"}));
    }

    void failedWriteKeepsOldFile() {
        const QByteArray old = crlf({"[S]", "L.Count=1", "L.0=old"});
        put(old);
        // The group may read and others may not, a mode that differs from common defaults, so the
        // last check can tell whether a successful save kept it.
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const QString message = path_ + QStringLiteral(" に書き込めません");
        TIniStore store;
        at(store);
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << QStringLiteral("entry %1").arg(i);

        // The new file cannot grow past 64 bytes, as on a full disk.
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Passing the limit raises SIGXFSZ, which would end the test program. Ignored, it lets the
        // write fail with an error that the store can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered, since an ordinary process could not raise the hard one
        // again.
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString single, batched;
        // A single write saves at once and throws here. In the update below the write is only
        // noted, and the error comes from EndUpdate().
        try {
            store.WriteStrings("S", "L", many);
        } catch (const EIniStoreError& e) {
            single = QString::fromUtf8(e.what());
        }
        store.BeginUpdate();
        store.WriteStrings("S", "L", many);
        try {
            store.EndUpdate();
        } catch (const EIniStoreError& e) {
            batched = QString::fromUtf8(e.what());
        }
        // Limit and signal are restored before any check, because a failed check leaves the slot
        // and would pass the small limit on to the tests after it.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(single, message);
        QCOMPARE(batched, message);
        // A failed EndUpdate() still closes the update, so the store can be used again without a
        // CancelUpdate().
        QVERIFY(!store.Updating());
        QCOMPARE(contents(), old);
        // Hidden names are listed too, which would show an unfinished new file left beside the old
        // one.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Mirelo.ini"});

        // The next attempt starts again from the file and succeeds.
        store.WriteStrings("S", "L", many);
        QStringList back;
        store.ReadStrings("S", "L", back);
        QCOMPARE(back, many);
        // Masking with both bits checks two things at once: the group's right is still there, and
        // others have not gained one.
        QCOMPARE(QFileInfo(path_).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::ReadGroup);
    }

    void unwritablePlacesReportTheirPath_data() {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing directory") << "no/such/dir/Mirelo.ini";
        QTest::newRow("path is a directory") << "folder";
        QTest::newRow("name ends in a slash") << "folder/";
    }
    void unwritablePlacesReportTheirPath() {
        QFETCH(QString, relative);
        QVERIFY(QDir(dir_->path()).mkdir("folder"));
        {
            // Gives the folder some content, so that a save that removed or replaced the folder to
            // make room would be noticed at the end.
            QFile keep(dir_->filePath("folder/keep"));
            QVERIFY(keep.open(QIODevice::WriteOnly));
        }
        const QString path = dir_->filePath(relative);
        TIniStore store;
        store.setFileName(path);
        // A place that cannot hold a file counts as an absent file when read: the defaults come
        // back and nothing is thrown. Only a write reports the trouble.
        QCOMPARE(store.ReadString("S", "K", "d"), QStringLiteral("d"));
        QStringList list{"a"};
        store.ReadStrings("S", "L", list);
        QCOMPARE(list, QStringList{"a"});
        // Makes sure that the write throws. The try block below only compares the message and
        // would pass silently without an exception.
        QVERIFY_THROWS_EXCEPTION(EIniStoreError, store.WriteString("S", "K", "v"));
        try {
            store.WriteInteger("S", "K", 1);
        } catch (const EIniStoreError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), path + QStringLiteral(" に書き込めません"));
        }
        QVERIFY(QFileInfo(dir_->filePath("folder/keep")).isFile());
    }

    // ---- what stands at the file's name

    // Never opened, so a read can neither block nor read without end; a save fails and leaves it.
    void notAFileReadsAsMissing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
    }
    void notAFileReadsAsMissing() {
        QFETCH(QString, kind);
        const QByteArray name = QFile::encodeName(path_);
        if (kind == "fifo")
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path_));
        else
            QVERIFY(QDir().mkdir(path_));
        // In a child, so that a read that blocks is ended instead of holding up the test.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child stores nothing and reports by its exit code alone. The list and the string
            // are read separately, as each takes its own way to the file.
            TIniStore store;
            store.setFileName(path_);
            QStringList list{"keep"};
            store.ReadStrings("S", "L", list);
            const bool ok = store.ReadString("S", "K", "d") == "d" && list == QStringList{"keep"};
            ::_exit(ok ? 0 : 1);
        }
        QVERIFY(pid > 0);
        QElapsedTimer clock;
        clock.start();
        int status = 0;
        pid_t done = 0;
        // Polls without blocking, in steps of 10 ms, for up to a second. Opening a FIFO for
        // reading would wait for a writer, and /dev/zero never ends, so a plain wait could last
        // forever.
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && clock.elapsed() < 1000)
            QTest::qSleep(10);
        // The blocked child is killed and collected before the check below, which leaves the slot
        // on failure; otherwise it would outlive the test.
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        QVERIFY2(done == pid, "the read did not end within a second");
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);

        TIniStore store;
        store.setFileName(path_);
        // The save is tried in the parent. It must throw, and the checks after it show that the
        // object at the name was neither replaced nor followed.
        QVERIFY_THROWS_EXCEPTION(EIniStoreError, store.WriteString("S", "K", "v"));
        if (kind == "zero")
            QCOMPARE(QFileInfo(path_).symLinkTarget(), QStringLiteral("/dev/zero"));
        if (kind == "folder")
            QVERIFY(QFileInfo(path_).isDir());
        if (kind == "fifo")
            QCOMPARE(QFileInfo(path_).isFile(), false);
    }

    // File modes, as an ordinary user: a file the user may not write is kept byte for byte and
    // the save fails; a writable file in a folder the user may not write is saved in place.
    void fileModes_data() {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("saved");
        QTest::newRow("read-only file, writable folder") << 0444 << 0755 << false;
        QTest::newRow("no write bit at all") << 0400 << 0755 << false;
        QTest::newRow("writable file, read-only folder: in place") << 0644 << 0555 << true;
        QTest::newRow("read-only file, read-only folder") << 0444 << 0555 << false;
    }
    void fileModes() {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(bool, saved);
        const QString folder = childFolder(*dir_);
        if (folder.isEmpty())
            QSKIP("cannot give a folder to the user nobody");
        const QString path = folder + QStringLiteral("/Mirelo.ini");
        // The new value is shorter than the old, so a text written in place must be cut.
        const QByteArray old = crlf({"; mine", "[S]", "K=1000", "Other=x"});
        // The codes tell the stages apart: 10 for the setup, 11 for a changed mode or inode, 12
        // for extra files in the folder, 13 and 14 for a wrong outcome of the save.
        const int code = inChild([&] {
            if (!fixtures::writeFile(path, old) ||
                ::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) != 0 ||
                ::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) != 0)
                return 10;
            // The inode must stay the same in every row: a refused save leaves the file alone, and
            // a folder without a write bit allows no replacement, so the text has to be written
            // into the old file.
            const ino_t inode = inodeOf(path);
            TIniStore store;
            store.setFileName(path);
            bool threw = false;
            try {
                store.WriteString("S", "K", "2");
            } catch (const EIniStoreError& e) {
                threw = QString::fromUtf8(e.what()) == path + QStringLiteral(" に書き込めません");
            }
            const QByteArray now = fixtures::readFile(path);
            if (modeOf(path) != mode_t(fileMode) || inodeOf(path) != inode)
                return 11;
            if (entriesOf(folder) != QStringList{"Mirelo.ini"})
                return 12;
            // Success also requires that the recovery copy made for the save in place is gone. The
            // new text is three bytes shorter, so "Other=x" would be followed by old bytes if the
            // file were not cut.
            if (saved)
                return !threw && now == crlf({"; mine", "[S]", "K=2", "Other=x"}) &&
                               recoveryFiles(*stateDir_).isEmpty()
                           ? 0
                           : 13;
            return threw && now == old ? 0 : 14;
        });
        if (code == -1)
            QSKIP("cannot run a child as the user nobody");
        QCOMPARE(code, 0);
    }

    // Root may write any file, but a file without a write bit was made read-only on purpose.
    void noWriteBitIsKeptForEveryUser() {
        const QByteArray old = crlf({"[S]", "K=1"});
        put(old);
        // No write bit is left for anyone. Root could write regardless, so the store has to look
        // at the mode itself instead of relying on the system to refuse.
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup));
        TIniStore store;
        at(store);
        QVERIFY_THROWS_EXCEPTION(EIniStoreError, store.WriteString("S", "K", "2"));
        QCOMPARE(contents(), old);
        QCOMPARE(modeOf(path_), mode_t(0440));
    }

    void symlinkIntoReadOnlyFolder() {
        const QString folder = childFolder(*dir_);
        if (folder.isEmpty())
            QSKIP("cannot give a folder to the user nobody");
        // The link's own folder can be written and the target's cannot. A save that replaced the
        // link would succeed but break it; the right one writes into the target in place. An
        // exception from the write would show as 251.
        const int code = inChild([&] {
            const QString real = folder + QStringLiteral("/data/real.ini");
            const QString link = folder + QStringLiteral("/Mirelo.ini");
            if (!QDir().mkpath(folder + QStringLiteral("/data")) ||
                !fixtures::writeFile(real, "[S]\r\nK=1000\r\n") ||
                ::symlink("data/real.ini", QFile::encodeName(link).constData()) != 0 ||
                ::chmod(QFile::encodeName(folder + QStringLiteral("/data")).constData(), 0555))
                return 10;
            TIniStore store;
            store.setFileName(link);
            store.WriteInteger("S", "K", 2);
            if (!QFileInfo(link).isSymLink())
                return 11;
            return fixtures::readFile(real) == "[S]\r\nK=2\r\n" ? 0 : 12;
        });
        if (code == -1)
            QSKIP("cannot run a child as the user nobody");
        QCOMPARE(code, 0);
    }

    // Saves of a large file killed at random moments, as an ordinary user: the file is always
    // the whole old or the whole new text, and nothing else stays in the folder.
    void killDuringSaves() {
        const QString folder = childFolder(*dir_);
        if (folder.isEmpty())
            QSKIP("cannot give a folder to the user nobody");
        const QString path = folder + QStringLiteral("/Mirelo.ini");
        // The two lists differ in one letter of each entry, so both files have the same size. A
        // mixture of the two cannot be told by length and needs the full comparison below.
        QStringList a, b;
        for (int i = 0; i < 30000; ++i) {
            a << QStringLiteral("<a href=\"http://example.jp/%1\">見本 a</a>").arg(i);
            b << QStringLiteral("<a href=\"http://example.jp/%1\">見本 b</a>").arg(i);
        }
        // Lets the store itself write the list elsewhere, so the expected bytes are its own
        // format. Only the two whole texts matter here, and the format is checked in other tests.
        auto fileOf = [&](const QStringList& list) {
            QTemporaryDir scratch;
            TIniStore store;
            store.setFileName(scratch.filePath(QStringLiteral("x.ini")));
            store.WriteStrings("S", "L", list);
            return fixtures::readFile(scratch.filePath(QStringLiteral("x.ini")));
        };
        const QByteArray fileA = fileOf(a);
        const QByteArray fileB = fileOf(b);
        // The first file is written by the child so that it belongs to the user who will replace
        // it.
        const int ready = inChild([&] { return fixtures::writeFile(path, fileA) ? 0 : 1; });
        if (ready == -1)
            QSKIP("cannot run a child as the user nobody");
        QCOMPARE(ready, 0);
        int kills = 0;
        int leftovers = 0;
        for (int round = 0; round < 40; ++round) {
            QVERIFY(killedAfterAWhile(5, 80, [&] {
                TIniStore store;
                store.setFileName(path);
                // Starts with list b, since the file first holds a, and then alternates. Saving
                // the same list twice would write nothing and leave the kill nothing to interrupt.
                for (int k = 0;; ++k)
                    store.WriteStrings("S", "L", k % 2 ? a : b);
            }));
            ++kills;
            const QByteArray now = fixtures::readFile(path);
            QVERIFY2(now == fileA || now == fileB, "the file is not whole");
            const QStringList entries = entriesOf(folder);
            QVERIFY(entries.contains("Mirelo.ini"));
            // Only a kill between naming the finished text and renaming it leaves that name.
            QVERIFY(entries.size() <= 2);
            // One entry is Mirelo.ini itself, so this adds 0 or 1 for each round. The sum is only
            // reported, because whether a kill meets that moment is chance.
            leftovers += int(entries.size()) - 1;
        }
        qInfo("%d kills, %d left a finished text under its own name", kills, leftovers);
        // The next save removes what a killed one left.
        const int code = inChild([&] {
            // An added key forces a real save, which must also clear away the finished text that a
            // killed one left behind.
            TIniStore store;
            store.setFileName(path);
            store.WriteString("S", "Extra", "1");
            return entriesOf(folder) == QStringList{"Mirelo.ini"} ? 0 : 1;
        });
        QCOMPARE(code, 0);
    }

    // File systems without Unix modes or owners (FAT, exFAT, NTFS, network shares) refuse the old
    // file's mode and group in several ways, and some user-space FAT drivers refuse to rename a
    // file over another. The text is saved all the same, save after save; only a failure to write
    // it fails the save, and leaves the old text. Nothing is left beside the file either way.
    void refusedByTheFileSystem_data() {
        // The filter refuses either the renaming calls or those that set mode and owner. The
        // errors that mean "not supported here" must not stop a save, while EIO means a failing
        // disk and must.
        QTest::addColumn<bool>("renames");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("saved");
        QTest::newRow("modes: EPERM") << false << EPERM << true;
        QTest::newRow("modes: ENOSYS, as the user-space FAT driver") << false << ENOSYS << true;
        QTest::newRow("modes: EOPNOTSUPP") << false << EOPNOTSUPP << true;
        QTest::newRow("modes: EINVAL") << false << EINVAL << true;
        QTest::newRow("modes: EIO, a failing disk") << false << EIO << false;
        QTest::newRow("rename over a file: EEXIST, as a FAT driver") << true << EEXIST << true;
        QTest::newRow("rename over a file: EIO, a failing disk") << true << EIO << false;
    }
    void refusedByTheFileSystem() {
        QFETCH(bool, renames);
        QFETCH(int, error);
        QFETCH(bool, saved);
        const QString folder = childFolder(*dir_);
        if (folder.isEmpty())
            QSKIP("cannot give a folder to the user nobody");
        const QString path = folder + QStringLiteral("/Mirelo.ini");
        const int code = inChild([&] {
            QStringList entries;
            // Run 0 creates the file without the filter. Runs 1 to 3 save under it, which also
            // shows that one refused attempt does not disturb the next.
            for (int run = 0; run < 4; ++run) {
                // From the second save on, when there is an old file to keep the mode of or to
                // rename over.
                if (run == 1 &&
                    !onSystemCalls(renames ? std::initializer_list<long>{SYS_rename, SYS_renameat,
                                                                         SYS_renameat2}
                                           : std::initializer_list<long>{SYS_fchmod, SYS_fchown},
                                   error))
                    return 9;
                const QByteArray before = fixtures::readFile(path);
                TIniStore store;
                store.setFileName(path);
                QStringList read;
                store.ReadStrings("Font", "UserTag", read);
                // Each run reads the list through a new store. It must match what the last
                // successful run saved, so a save that only seemed to work is found one run later.
                if (read != entries)
                    return 10 + run;
                entries << QStringLiteral("<b>%1</b>").arg(run);
                bool threw = false;
                try {
                    store.WriteStrings("Font", "UserTag", entries);
                } catch (const EIniStoreError&) {
                    threw = true;
                }
                // A throw is expected from run 1 on, and only in the rows where the save must
                // fail. Adding the run to the code shows which of the four went wrong.
                if (threw != (run > 0 && !saved))
                    return 20 + run;
                if (threw) {
                    // The entry was never stored, so it is taken back; the next run then expects
                    // the old list, and the file must hold the old bytes.
                    entries.removeLast();
                    if (fixtures::readFile(path) != before)
                        return 30 + run;
                }
                if (entriesOf(folder) != QStringList{"Mirelo.ini"})
                    return 40 + run;
            }
            return 0;
        });
        SKIP_UNLESS_THE_CHILD_RAN(code);
        QCOMPARE(code, 0);
        QCOMPARE(recoveryFiles(*stateDir_), QStringList());
    }

    // A save in place killed at two moments: before it touched the file, and after it wrote the
    // new, shorter text over the old but before it cut the file to length, which leaves the new
    // text followed by the old one's tail. The next start finds the file whole: the old text, or
    // the new one finished from the recovery copy; the copy is gone either way.
    void interruptedInPlaceSaveIsFinished_data() {
        QTest::addColumn<long>("call");
        QTest::addColumn<bool>("torn");
        QTest::addColumn<bool>("renamesRefused");
        QTest::newRow("killed before the file is touched") << long(SYS_pwrite64) << false << false;
        QTest::newRow("killed before the file is cut to length")
            << long(SYS_ftruncate) << true << false;
        // Then started where the folder may be written but the file system will not rename a
        // file over another: the save is finished in place all the same.
        QTest::newRow("cut short, finished where renames over a file are refused")
            << long(SYS_ftruncate) << true << true;
    }
    void interruptedInPlaceSaveIsFinished() {
        QFETCH(long, call);
        QFETCH(bool, torn);
        QFETCH(bool, renamesRefused);
        const QString folder = childFolder(*dir_);
        if (folder.isEmpty())
            QSKIP("cannot give a folder to the user nobody");
        const QString path = folder + QStringLiteral("/Mirelo.ini");
        // The old value has 200 characters and the new one three. Written over the start, the new
        // text leaves a long tail of the old one until the file is cut.
        const QByteArray old = crlf({"[S]", "K=" + QString(200, u'o'), "Other=x"});
        const QByteArray fresh = crlf({"[S]", "K=new", "Other=x"});
        const int killed = inChild([&] {
            // A folder without a write bit allows no new file beside the old one, so the save must
            // be made in place and needs a recovery copy.
            if (!fixtures::writeFile(path, old) ||
                ::chmod(QFile::encodeName(folder).constData(), 0555) != 0)
                return 8;
            TIniStore store;
            store.setFileName(path);
            if (store.ReadString("S", "K", "").isEmpty()) // read before the filter
                return 7;
            if (!onSystemCalls({call}, 0))
                return 9;
            store.WriteString("S", "K", "new");
            return 10; // not killed
        });
        SKIP_UNLESS_THE_CHILD_RAN(killed);
        // Proves that the child died at the chosen call: a code of 10 would mean that the save
        // never made it, and the rest would test nothing.
        QCOMPARE(killed, 200 + SIGSYS);
        const QByteArray left = fixtures::readFile(path);
        // The two moments leave different files: before the first write the old text is intact,
        // and before the cut it is neither the old nor the new one.
        if (torn)
            QVERIFY2(left != old && left != fresh, "the kill did not leave a torn file");
        else
            QCOMPARE(left, old);
        // The copy must outlive the killed process, as it is all the next start has to finish the
        // save with.
        QCOMPARE(recoveryFiles(*stateDir_).size(), 1);
        const int started = inChild([&] {
            // The folder may be written again, so a start might prefer to put a new file over the
            // torn one. With renames refused it has to fall back to writing in place.
            if (renamesRefused &&
                (::chmod(QFile::encodeName(folder).constData(), 0755) != 0 ||
                 !onSystemCalls({SYS_rename, SYS_renameat, SYS_renameat2}, EEXIST)))
                return 9;
            TIniStore store;
            store.setFileName(path);
            // Only a read is made, and that is enough to finish the interrupted save. If the file
            // was never touched, the old value must come back instead of the new one in the copy.
            return store.ReadString("S", "K", "") == (torn ? "new" : QString(200, u'o')) ? 0 : 1;
        });
        QCOMPARE(started, 0);
        QCOMPARE(fixtures::readFile(path), torn ? fresh : old);
        QCOMPARE(recoveryFiles(*stateDir_), QStringList());
        QCOMPARE(entriesOf(folder), QStringList{"Mirelo.ini"});
    }

    // Saves in place of five long lists killed at random moments, each followed by a start, as an
    // ordinary user: after the start the file is always the whole old or the whole new text.
    // Where the home folder is missing the copy goes to the session's runtime folder; through a
    // link, the copy belongs to the file the link leads to, at the save and at the start alike.
    void killDuringInPlaceSaves_data() {
        QTest::addColumn<QString>("place");
        QTest::newRow("the state folder") << "state";
        QTest::newRow("no home folder: the runtime folder") << "runtime";
        QTest::newRow("through a linked file") << "link";
    }
    void killDuringInPlaceSaves() {
        QFETCH(QString, place);
        const QString folder = childFolder(*dir_);
        if (folder.isEmpty())
            QSKIP("cannot give a folder to the user nobody");
        QString path = folder + QStringLiteral("/Mirelo.ini");
        QString copies = stateDir_->filePath(QStringLiteral("state/mirelo"));
        const QByteArray home = qgetenv("HOME"), state = qgetenv("XDG_STATE_HOME"),
                         runtime = qgetenv("XDG_RUNTIME_DIR");
        // Restores the three variables on every way out of the slot, failed checks included. The
        // stores of later slots would otherwise look for their copies in the wrong place.
        const auto restored = qScopeGuard([&] {
            qputenv("HOME", home);
            qputenv("XDG_STATE_HOME", state);
            qputenv("XDG_RUNTIME_DIR", runtime);
        });
        // With a home folder that does not exist and no state folder named, the session's runtime
        // folder is what remains. It is made private and handed to nobody, as such a folder
        // belongs to its user.
        if (place == "runtime") {
            qputenv("HOME", QFile::encodeName(dir_->filePath(QStringLiteral("no-home"))));
            qunsetenv("XDG_STATE_HOME");
            const QString session = stateDir_->filePath(QStringLiteral("runtime"));
            QVERIFY(QDir().mkdir(session));
            ::chmod(QFile::encodeName(session).constData(), 0700);
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(session).constData(), kNobody, kNobody), 0);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
            copies = session + QStringLiteral("/mirelo");
        }
        // From here path is the real file, which is compared byte by byte, while opened below is
        // the link that the store is given.
        if (place == "link") {
            // The file lives elsewhere; Mirelo.ini beside the program is a link to it.
            QVERIFY(QDir().mkdir(folder + QStringLiteral("/real")));
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(folder + QStringLiteral("/real")).constData(),
                                 kNobody, kNobody),
                         0);
            QVERIFY(QFile::link(QStringLiteral("real/settings.ini"), path));
            path = folder + QStringLiteral("/real/settings.ini");
        }
        // The folder that loses its write bit must be the one the real file stands in; for a link
        // that is not the folder of the link.
        const QString writable = place == "link" ? folder + QStringLiteral("/real") : folder;
        const QString opened = place == "link" ? folder + QStringLiteral("/Mirelo.ini") : path;
        auto copiesLeft = [&] { return entriesOf(copies); };
        constexpr int kEntries = 60000;
        QStringList a, b;
        for (int i = 0; i < kEntries; ++i) {
            a << QStringLiteral("<a href=\"http://example.jp/%1\">見本 a</a>").arg(i);
            // Each entry is two characters shorter than in the other list, so going from a to b
            // needs the final cut, and a kill before it leaves a torn file.
            b << QStringLiteral("<a href=\"http://example.jp/%1\">見本</a>").arg(i); // shorter
        }
        // The five lists are written in one update and so in a single save, which makes the write
        // long enough for a kill to land inside it.
        auto save = [](TIniStore& store, const QStringList& list) {
            TIniStoreUpdate update(store);
            for (int l = 0; l < 5; ++l)
                store.WriteStrings(QStringLiteral("S%1").arg(l), "L", list);
            update.commit();
        };
        auto fileOf = [&](const QStringList& list) {
            QTemporaryDir scratch;
            TIniStore store;
            store.setFileName(scratch.filePath(QStringLiteral("x.ini")));
            save(store, list);
            return fixtures::readFile(scratch.filePath(QStringLiteral("x.ini")));
        };
        const QByteArray fileA = fileOf(a);
        const QByteArray fileB = fileOf(b);
        // The file is written before the folder is closed, since afterwards no new file could be
        // made there.
        const int ready = inChild([&] {
            return fixtures::writeFile(path, fileA) &&
                           ::chmod(QFile::encodeName(writable).constData(), 0555) == 0
                       ? 0
                       : 1;
        });
        if (ready == -1)
            QSKIP("cannot run a child as the user nobody");
        QCOMPARE(ready, 0);
        int torn = 0;
        int finished = 0;
        for (int round = 0; round < 40; ++round) {
            QVERIFY(killedAfterAWhile(20, 600, [&] {
                TIniStore store;
                store.setFileName(opened);
                for (int k = 0;; ++k)
                    save(store, k % 2 ? a : b);
            }));
            const QByteArray left = fixtures::readFile(path);
            const bool whole = left == fileA || left == fileB;
            // Torn files and remaining copies are counted for the report and not checked, because
            // where a kill lands is chance. What must hold is tested after the start.
            torn += whole ? 0 : 1;
            finished += copiesLeft().isEmpty() ? 0 : 1;
            const int started = inChild([&] {
                // Opening the file for a plain read is the "start". It has to finish or drop an
                // interrupted save before it returns the list, which must be complete.
                TIniStore store;
                store.setFileName(opened);
                QStringList list;
                store.ReadStrings("S0", "L", list);
                return list.size() == kEntries ? 0 : 1;
            });
            QCOMPARE(started, 0);
            const QByteArray now = fixtures::readFile(path);
            QVERIFY2(now == fileA || now == fileB, "the file is not whole after a start");
            // A file that the kill left whole must come through the start unchanged, even with a
            // copy lying about. Only a torn one may turn into either full text.
            QVERIFY(whole ? now == left : now == fileA || now == fileB);
            QCOMPARE(copiesLeft(), QStringList());
            // In the runtime row this looks at a folder other than the one above, and shows that
            // no copy was put in the usual place by mistake.
            QCOMPARE(recoveryFiles(*stateDir_), QStringList());
            QCOMPARE(entriesOf(writable),
                     QStringList{place == "link" ? QStringLiteral("settings.ini")
                                                 : QStringLiteral("Mirelo.ini")});
        }
        qInfo("40 kills: %d left a torn file, %d a recovery copy; every start found the file whole",
              torn, finished);
    }

    // A recovery copy is applied only to what a save cut short leaves. A save that failed with the
    // old file intact leaves no copy; one the user gave up (はい) leaves the old text and no
    // copy; a copy whose file someone changed since is removed unused. A hand edit after any of
    // them stays at the next start.
    void recoveryCopyNeverOverwritesAChange_data() {
        // The columns name the call that fails or kills, whether the new text is longer, whether
        // the save is given up and whether its copy stays. All rows end with the same hand edit,
        // which must survive.
        QTest::addColumn<long>("call");
        QTest::addColumn<int>("error"); // 0: killed at the call
        QTest::addColumn<bool>("longer");
        QTest::addColumn<bool>("abandoned");
        QTest::addColumn<bool>("copyLeft");
        // The new value has 400 characters against 200, so the file has to grow, and room is asked
        // for first. The refusal comes before the old text is touched, and so no copy is kept.
        QTest::newRow("no room (ENOSPC), the old file intact")
            << long(SYS_fallocate) << ENOSPC << true << false << false;
        QTest::newRow("cut short (EIO before the cut), given up")
            << long(SYS_ftruncate) << EIO << false << true << false;
        QTest::newRow("cut short (EIO before the cut), not answered")
            << long(SYS_ftruncate) << EIO << false << false << true;
        QTest::newRow("killed after the copy, before the file changed")
            << long(SYS_pwrite64) << 0 << false << false << true;
    }
    void recoveryCopyNeverOverwritesAChange() {
        QFETCH(long, call);
        QFETCH(int, error);
        QFETCH(bool, longer);
        QFETCH(bool, abandoned);
        QFETCH(bool, copyLeft);
        const QString folder = childFolder(*dir_);
        if (folder.isEmpty())
            QSKIP("cannot give a folder to the user nobody");
        const QString path = folder + QStringLiteral("/Mirelo.ini");
        const QByteArray old = crlf({"[S]", "K=" + QString(200, u'o'), "Other=x"});
        const QString value = longer ? QString(400, u'n') : QStringLiteral("new");
        const int failed = inChild([&] {
            if (!fixtures::writeFile(path, old) ||
                ::chmod(QFile::encodeName(folder).constData(), 0555) != 0)
                return 8;
            TIniStore store;
            store.setFileName(path);
            if (store.ReadString("S", "K", "").isEmpty()) // read before the filter
                return 7;
            if (!onSystemCalls({call}, error))
                return 9;
            try {
                store.WriteString("S", "K", value);
            } catch (const EIniStoreError&) {
                return 11;
            }
            return 10;
        });
        SKIP_UNLESS_THE_CHILD_RAN(failed);
        // An error must reach the caller as an exception, code 11, while error 0 kills the child
        // and gives 200 plus SIGSYS.
        QCOMPARE(failed, error ? 11 : 200 + SIGSYS);
        // In the row that is given up the copy is still there at this point; it goes only with
        // AbandonFailedSave() in the next step.
        QCOMPARE(recoveryFiles(*stateDir_).size(), copyLeft || abandoned ? 1 : 0);
        if (abandoned) {
            // Runs in a new process with a new store, so the failed save has to be recognised from
            // what is on disk. The old text must then be back in full and the copy gone.
            const int gaveUp = inChild([&] {
                TIniStore store;
                store.setFileName(path);
                store.AbandonFailedSave();
                return 0;
            });
            QCOMPARE(gaveUp, 0);
            QCOMPARE(fixtures::readFile(path), old);
            QCOMPARE(recoveryFiles(*stateDir_), QStringList());
        }
        // The edit fits neither the old text nor the unfinished one. That must be enough for the
        // next start to see that the copy no longer belongs to this file, and to remove it unused.
        const QByteArray edited = crlf({"[S]", "K=edited by hand", "Other=x"});
        QVERIFY(fixtures::writeFile(path, edited));
        const int started = inChild([&] {
            TIniStore store;
            store.setFileName(path);
            return store.ReadString("S", "K", "") == QStringLiteral("edited by hand") ? 0 : 1;
        });
        QCOMPARE(started, 0);
        QCOMPARE(fixtures::readFile(path), edited);
        QCOMPARE(recoveryFiles(*stateDir_), QStringList());
        QCOMPARE(entriesOf(folder), QStringList{"Mirelo.ini"});
    }

    // A save that fails says why in the settings' log, with the system's own words or what
    // stands at the name.
    void failedSaveLogsItsReason_data() {
        // Three ways to fail: the name is a folder, a part of the path is a file, or the file
        // system is read-only. The expected words must appear after the path in the log.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder at the name") << "folder" << "is a folder";
        QTest::newRow("a file on the way") << "file" << "Not a directory";
        QTest::newRow("a read-only file system") << "read-only" << "Read-only file system";
    }
    void failedSaveLogsItsReason() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QString path = path_;
        if (kind == "folder")
            QVERIFY(QDir().mkdir(path_));
        if (kind == "file") {
            put("x");
            path = path_ + QStringLiteral("/Mirelo.ini");
        }
        // The reason is logged as a quoted string.
        const QString expected =
            QStringLiteral("not saved: \"") + QRegularExpression::escape(path) + ": " + reason;
        if (kind != "read-only") {
            // Does more than silence the warning: Qt Test fails the slot if the announced message
            // does not arrive.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(expected));
            TIniStore store;
            store.setFileName(path);
            QVERIFY_THROWS_EXCEPTION(EIniStoreError, store.WriteString("S", "K", "v"));
            return;
        }
        // A file system of its own, mounted read-only in a mount namespace of the child's.
        put(crlf({"[S]", "K=old"}));
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A message handler is a plain function pointer, so the lambda can capture nothing,
            // and the list has to be static to be reached from it.
            static QStringList logged;
            // The mounts are made private first, so that nothing done here reaches the rest of the
            // system. The folder is then bound onto itself and remounted read-only, which takes a
            // second call, as the bind itself does not apply that flag.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(QFile::encodeName(dir_->path()).constData(),
                        QFile::encodeName(dir_->path()).constData(), nullptr, MS_BIND,
                        nullptr) != 0 ||
                ::mount(nullptr, QFile::encodeName(dir_->path()).constData(), nullptr,
                        MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                ::_exit(9);
            qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
            TIniStore store;
            store.setFileName(path);
            try {
                store.WriteString("S", "K", "new");
                ::_exit(10);
            } catch (const EIniStoreError&) {
            }
            ::_exit(logged.filter(QRegularExpression(expected)).size() == 1 ? 0 : 11);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        // 9 stands for a refused namespace or mount, which needs root. It is checked before the
        // result so that an ordinary user gets a skip and not a failure.
        if (WEXITSTATUS(status) == 9)
            QSKIP("cannot mount a read-only file system here (needs root)");
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(contents(), crlf({"[S]", "K=old"}));
    }

    // A failure to flush the new text to the disk fails the save: the old file stays, and
    // nothing is left beside it.
    void failedFlushKeepsTheOldFile() {
        const QString folder = childFolder(*dir_);
        if (folder.isEmpty())
            QSKIP("cannot give a folder to the user nobody");
        const QString path = folder + QStringLiteral("/Mirelo.ini");
        const QByteArray old = crlf({"[S]", "K=old"});
        const int code = inChild([&] {
            if (!fixtures::writeFile(path, old))
                return 8;
            TIniStore store;
            store.setFileName(path);
            if (store.ReadString("S", "K", "") != QStringLiteral("old"))
                return 7;
            // Both flush calls fail, whichever the store uses. The filter comes after the file has
            // been written and read, so it affects the save alone.
            if (!onSystemCalls({SYS_fsync, SYS_fdatasync}, EIO))
                return 9;
            // 0 is returned only from the catch block: a save that ignored the failed flush would
            // reach the 10.
            try {
                store.WriteString("S", "K", "new");
            } catch (const EIniStoreError&) {
                return 0;
            }
            return 10;
        });
        SKIP_UNLESS_THE_CHILD_RAN(code);
        QCOMPARE(code, 0);
        QCOMPARE(fixtures::readFile(path), old);
        QCOMPARE(entriesOf(folder), QStringList{"Mirelo.ini"});
    }

    // A file of the largest size a start reads is read, and a save that would make it larger
    // fails like any failed save: the next start would not read what it wrote.
    void fileAtTheLimitIsNeverSavedLarger() {
        // 512 MiB, the size this test expects the store still to read. One byte more must be
        // refused on saving, so the two limits have to stay equal.
        const qint64 limit = qint64(512) * 1024 * 1024;
        const QByteArray head = "[S]\r\nOther=1\r\nK=";
        {
            QFile file(path_);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(head) == head.size());
            const QByteArray block(1 << 20, 'x');
            // What remains after the head and the closing CRLF. The loop writes it in blocks of 1
            // MiB, the last of them shorter, so the file ends exactly at the limit.
            qint64 left = limit - head.size() - 2;
            while (left > 0) {
                const qint64 n = std::min<qint64>(left, block.size());
                QCOMPARE(file.write(block.constData(), n), n);
                left -= n;
            }
            QCOMPARE(file.write("\r\n", 2), qint64(2));
        }
        QCOMPARE(QFileInfo(path_).size(), limit);
        TIniStore store;
        at(store);
        QCOMPARE(store.ReadInteger("S", "Other", 0), 1);
        QVERIFY(!store.FileTooLarge());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("more than a start reads"));
        // Changing 1 to 22 adds a single byte and takes the text just past the limit. The save
        // must fail before anything at the name changes, as the size and the head show.
        QVERIFY_THROWS_EXCEPTION(EIniStoreError, store.WriteInteger("S", "Other", 22));
        QCOMPARE(QFileInfo(path_).size(), limit);
        QFile file(path_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(head.size()), head);
        QCOMPARE(entriesOf(dir_->path()), QStringList{"Mirelo.ini"});
        // A change that keeps the size is saved.
        store.WriteInteger("S", "Other", 2);
        QCOMPARE(QFileInfo(path_).size(), limit);
        QCOMPARE(store.ReadInteger("S", "Other", 0), 2);
    }

    // Saves killed at random moments on a FAT stick (an image through the user-space driver,
    // which shows every file as root's): a killed save leaves at most one unfinished file, and
    // the next save removes it, by its name and its content.
    void killDuringSavesOnAStickWithoutOwners() {
        // The image is mounted by one user and used by another, nobody, which is what makes the
        // files appear to belong to someone else.
        if (::geteuid() != 0)
            QSKIP("mounting through FUSE for another user needs root");
        const QString mkfs = QStandardPaths::findExecutable(
            QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        const QString fusefat = QStandardPaths::findExecutable(QStringLiteral("fusefat"));
        const QString unmount = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
        if (mkfs.isEmpty() || fusefat.isEmpty() || unmount.isEmpty())
            QSKIP("no mkfs.vfat, fusefat or fusermount3 (run tools/build)");
        const QString image = dir_->filePath(QStringLiteral("stick.img"));
        const QString stick = dir_->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkdir(stick));
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0711);
        QCOMPARE(QProcess::execute(mkfs, {"-F", "32", "-C", image, "40000"}), 0);
        QCOMPARE(QProcess::execute(fusefat, {"-o", "rw+,allow_other", image, stick}), 0);
        // Unmounts on every way out of the slot. It must happen before cleanup() deletes the
        // folder, or the deletion would run into the mounted stick.
        const auto unmounted = qScopeGuard([&] { QProcess::execute(unmount, {"-u", stick}); });
        const QString path = stick + QStringLiteral("/Mirelo.ini");
        QStringList a, b;
        for (int i = 0; i < 3000; ++i) {
            a << QStringLiteral("<a href=\"http://example.jp/%1\">見本 a</a>").arg(i);
            b << QStringLiteral("<a href=\"http://example.jp/%1\">見本 b</a>").arg(i);
        }
        // The first save is made by the child too, so the file on the stick comes from the same
        // kind of user as the later ones.
        QCOMPARE(inChild([&] {
                     TIniStore store;
                     store.setFileName(path);
                     store.WriteStrings("S", "L", a);
                     return 0;
                 }),
                 0);
        int leftovers = 0;
        for (int round = 0; round < 40; ++round) {
            // The pause may be longer than in the test on the normal disk, since each write here
            // passes through a user-space driver.
            QVERIFY(killedAfterAWhile(5, 300, [&] {
                TIniStore store;
                store.setFileName(path);
                for (int k = 0;; ++k)
                    store.WriteStrings("S", "L", k % 2 ? a : b);
            }));
            const QStringList entries = entriesOf(stick);
            QVERIFY(entries.contains("Mirelo.ini"));
            // At most one extra name after any number of kills: a save has to remove its
            // predecessor's unfinished file, or they would pile up round after round.
            QVERIFY2(entries.size() <= 2, qPrintable(entries.join(u' ')));
            leftovers += int(entries.size()) - 1;
        }
        qInfo("40 kills on the stick: %d left an unfinished file", leftovers);
        QCOMPARE(inChild([&] {
                     TIniStore store;
                     store.setFileName(path);
                     store.WriteString("S", "Extra", "1");
                     return entriesOf(stick) == QStringList{"Mirelo.ini"} ? 0 : 1;
                 }),
                 0);
    }

    // A file larger than any settings file is not read: the defaults stand, and no save
    // replaces it.
    void tooLargeFileIsNeitherReadNorReplaced() {
        put(crlf({"[S]", "K=1"}));
        const qint64 size = qint64(600) * 1024 * 1024;
        // The file begins with a valid section and key and grows to 600 MiB of zeros, beyond the
        // 512 MiB that are read. The default below therefore comes from the size and not from a
        // fault in the text.
        QVERIFY(QFile::resize(path_, size)); // sparse: no room is used
        const ino_t inode = inodeOf(path_);
        TIniStore store;
        at(store);
        QCOMPARE(store.ReadString("S", "K", "default"), QStringLiteral("default"));
        // The caller needs this flag, because the defaults alone look just like those of an absent
        // file.
        QVERIFY(store.FileTooLarge());
        QVERIFY_THROWS_EXCEPTION(EIniStoreError, store.WriteString("S", "K", "2"));
        QCOMPARE(QFileInfo(path_).size(), size);
        QCOMPARE(inodeOf(path_), inode);
        QFile file(path_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Ten bytes are the two lines put there at the start, still in place after the refused
        // save.
        QCOMPARE(file.read(10), QByteArray("[S]\r\nK=1\r\n"));
    }

    // A close that changes nothing neither reads nor writes the file: here what stands at its
    // name by then is a FIFO, which a read would find no file and a save could not replace.
    void unchangedUpdateNeverLooksAtTheFile() {
        put(crlf({"[S]", "L.Count=2", "L.0=a", "L.1=b"}));
        TIniStore store;
        at(store);
        QStringList list;
        {
            TIniStoreUpdate load(store);
            store.ReadStrings("S", "L", list);
        }
        // The list was loaded while the file was still there. Everything after this works from
        // what the store remembers.
        QVERIFY(QFile::remove(path_));
        QCOMPARE(::mkfifo(QFile::encodeName(path_).constData(), 0600), 0);
        store.BeginUpdate();
        store.WriteStrings("S", "L", list);
        store.WriteInteger("S", "L.Count", 2);
        // Were the update to attempt a save, it would throw, since a FIFO cannot be replaced; the
        // exception would fail the slot.
        store.EndUpdate();
        QVERIFY(!QFileInfo(path_).isFile());
    }

    // Another program's files that look like the store's are never removed.
    void leftoverCleanupTakesOnlyItsOwn() {
        // Each name breaks the store's own pattern in one point: too short or too long an ending,
        // no marker, another file's name, or a character that is neither a letter nor a digit.
        const QStringList others{".Mirelo.ini.mirelo-save-abc", ".Mirelo.ini.mirelo-save-abcdefg",
                                 ".Mirelo.ini.backup", ".Other.ini.mirelo-save-abcdef",
                                 ".Mirelo.ini.mirelo-save-ab_def"};
        for (const QString& name : others)
            QVERIFY(fixtures::writeFile(dir_->filePath(name), "keep"));
        // The name fits the pattern, as "folder" has six letters, but a directory is not an
        // unfinished save and must stay.
        QVERIFY(QDir(dir_->path()).mkdir(".Mirelo.ini.mirelo-save-folder"));
        // The only entry that should go: this file's name, the marker and six letters or digits.
        // Any save of Mirelo.ini is to remove it.
        QVERIFY(fixtures::writeFile(dir_->filePath(".Mirelo.ini.mirelo-save-A1b2C3"), "mine"));
        TIniStore store;
        at(store);
        store.WriteString("S", "K", "v");
        QStringList expected = others;
        expected << ".Mirelo.ini.mirelo-save-folder"
                 << "Mirelo.ini";
        // Both lists are sorted the same way before the comparison, as the order of a folder
        // listing has its own rules about case.
        expected.sort();
        QStringList entries = entriesOf(dir_->path());
        entries.sort();
        QCOMPARE(entries, expected);
    }

    // ---- encodings

    // A write that changes the file's encoding changes only the key written: bytes that one
    // encoding cannot decode read the same in the other.
    void encodingSwitchKeepsOtherKeys_data() {
        // The value written decides the direction: "x" replaces the last character that needed
        // UTF-8, while the emoji forces the change to it. The other key must read the same before
        // and after.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("otherSection");
        QTest::addColumn<QString>("otherKey");
        QTest::addColumn<QString>("value");
        const QString emoji = QStringLiteral("顔😀");
        // 95 9C is not valid UTF-8, but in code page 932 the two bytes would pair up as one
        // character. Copying them across unchanged would alter what the key reads as.
        QTest::newRow("UTF-8, bytes 95 9C, back to code page 932")
            << QByteArray("\xEF\xBB\xBF[S]\r\nk=\x95\x9C\r\nX=\xF0\x9F\x98\x80\r\n") << "S"
            << "k"
            << "x";
        // The byte 81 that does not decode appears to the caller as U+DC81, here in a section
        // name. The section must be found under that same name after the switch.
        QTest::newRow("UTF-8, section [81], back to code page 932")
            << QByteArray("\xEF\xBB\xBF[\x81]\r\na=1\r\n[S]\r\nX=\xF0\x9F\x98\x80\r\n")
            << QString(QChar(0xDC81)) << "a"
            << "x";
        // The opposite trap: these three bytes are a well-formed UTF-8 sequence, so carried over
        // as they are they would merge into one character.
        QTest::newRow("code page 932, bytes EF 85 85, to UTF-8")
            << QByteArray("[S]\r\nk=\xEF\x85\x85\r\n") << "S"
            << "k" << emoji;
        QTest::newRow("code page 932, 81 5D in a section name, to UTF-8")
            << QByteArray("[\x81\x5D]\r\nk=\x81\r\n[S]\r\n") << QStringLiteral("‐") << "k" << emoji;
        QTest::newRow("code page 932, lone lead byte before an ASCII byte, to UTF-8")
            << QByteArray("[S]\r\nk=\x81\x7F\xE3\x80\r\n") << "S"
            << "k" << emoji;
        // k holds a character whose bytes differ in the two encodings: a code page 932 file
        // that began with those three bytes would read as UTF-8 and change it.
        QTest::newRow("UTF-8, a first line that would read as a byte-order mark")
            << QByteArray("\xEF\xBB\xBF\xEF\xEF\xBD\xBB\xEF\xBD\xBF=1\r\n[S]\r\nk=\xE6\x97\xA5\r\n"
                          "X=\xF0\x9F\x98\x80\r\n")
            << "S"
            << "k"
            << "x";
        QTest::newRow("UTF-8, a lone surrogate's bytes")
            << QByteArray("\xEF\xBB\xBF[S]\r\nk=\xED\xA0\x80\xB2\r\n") << "S"
            << "k"
            << "x";
    }
    void encodingSwitchKeepsOtherKeys() {
        QFETCH(QByteArray, file);
        QFETCH(QString, otherSection);
        QFETCH(QString, otherKey);
        QFETCH(QString, value);
        put(file);
        TIniStore store;
        at(store);
        // What the first store reads is the standard for all later reads, whatever the broken
        // bytes are shown as. The check after it makes sure the key was found at all.
        const QString before = store.ReadString(otherSection, otherKey, "<missing>");
        QVERIFY(before != "<missing>");
        store.WriteString("S", "X", value); // replaces the one value that needed UTF-8, if any
        // A new store has to work from the file, so it also has to recognise the new encoding by
        // itself.
        TIniStore fresh;
        at(fresh);
        QCOMPARE(fresh.ReadString(otherSection, otherKey, "<missing>"), before);
        QCOMPARE(fresh.ReadString("S", "X", "<missing>"), value);
        // And back again.
        fresh.WriteString("S", "X", value == "x" ? QStringLiteral("顔😀") : QStringLiteral("x"));
        TIniStore again;
        at(again);
        QCOMPARE(again.ReadString(otherSection, otherKey, "<missing>"), before);
    }

    // ---- what the store keeps between operations

    // Every character of code page 932 as a list's entry reads as the system reads it and is
    // written back as the very bytes read, whichever of several codes for one character the file
    // used: each code is the first entry of a list of its own.
    void everyCodeInAListIsWrittenBackAsRead() {
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        QVERIFY(cd != iconv_t(-1));
        QByteArray file;
        QStringList expected;
        // Asks the system's converter what a code means and adds it to the file and to the
        // expected list, so the test brings no table of its own.
        auto add = [&](const QByteArray& code) {
            char16_t unit[2];
            char* in = const_cast<char*>(code.constData());
            size_t inLeft = size_t(code.size());
            char* out = reinterpret_cast<char*>(unit);
            size_t outLeft = sizeof unit;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // The buffer holds two units, four bytes, so two bytes left mean exactly one unit was
            // written. Codes that fail or give any other number are left out.
            if (iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1) || outLeft != 2)
                return;
            // The code stands behind an x, so it is never the first character of its value. Each
            // section is numbered with the current length of expected, which the reading loop uses
            // to find it again.
            file += "[S" + QByteArray::number(expected.size()) + "]\r\nL.Count=1\r\nL.0=x" + code +
                    "\r\n";
            expected << QStringLiteral("x") + QChar(unit[0]);
        };
        for (int b = 0x80; b <= 0xFF; ++b)
            add(QByteArray(1, char(b)));
        // Goes through more trail values than the code page has; the converter turns down those
        // that form no character.
        for (int lead = 0x81; lead <= 0xFC; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail)
                add(QByteArray(1, char(lead)) + char(trail));
        iconv_close(cd);
        // Guards against a converter that accepts nearly nothing, in which case the comparisons
        // below would pass on an almost empty file.
        QVERIFY(expected.size() > 7000);
        put(file);
        TIniStore store;
        at(store);
        QStringList read;
        {
            TIniStoreUpdate load(store);
            // All lists are read within one update, as thousands of separate reads would each go
            // to the file.
            for (qsizetype i = 0; i < expected.size(); ++i) {
                QStringList list;
                store.ReadStrings(u'S' + QString::number(i), "L", list);
                read << list.value(0);
            }
        }
        QCOMPARE(read, expected);
        // A small change elsewhere forces the whole file to be written, and every code must then
        // come out as the bytes that were read, even where another code has the same character.
        store.WriteString("T", "K", "1");
        QCOMPARE(contents(), file + "[T]\r\nK=1\r\n");
    }

    // A hand edit made while the program ran is read before the next save, and the save makes
    // its own change on the edited text. The edit keeps the file's size and times (as `touch -r`
    // or `cp -p` do, and exFAT keeps no change time), so only the file's bytes tell.
    void changeByAnotherProgramIsRead_data() {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("list");
        QTest::newRow("same size and times, same file") << false << false;
        QTest::newRow("a new file renamed over it") << true << false;
        QTest::newRow("a list written after the edit") << false << true;
    }
    void changeByAnotherProgramIsRead() {
        QFETCH(bool, replace);
        QFETCH(bool, list);
        const QByteArray name = QFile::encodeName(path_);
        put(crlf({"[S]", "K=1", "Hand=a", "[L]", "E.Count=1", "E.0=x"}));
        // Times well in the past, so that no rule about recent times can explain the read.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, name.constData(), past, 0), 0);
        TIniStore store;
        at(store);
        // Reads and then cancels, which leaves the store with a loaded text that it might be
        // tempted to reuse at the next update.
        store.BeginUpdate();
        QCOMPARE(store.ReadString("S", "Hand", ""), QStringLiteral("a"));
        store.CancelUpdate();
        // Only Hand changes, from a to b, so the length stays the same. Size and times, set back
        // further down, give no hint of the edit.
        const QByteArray edited = crlf({"[S]", "K=1", "Hand=b", "[L]", "E.Count=1", "E.0=x"});
        if (replace) {
            const QString other = dir_->filePath("edited");
            QVERIFY(fixtures::writeFile(other, edited));
            QVERIFY(::rename(QFile::encodeName(other).constData(), name.constData()) == 0);
        } else {
            QFile file(path_);
            // Opened for reading and writing, the file is not truncated and keeps its inode. The
            // other branch renames a new file over it, as many editors do.
            QVERIFY(file.open(QIODevice::ReadWrite)); // in place, not a new file
            QCOMPARE(file.write(edited), qint64(edited.size()));
            file.close();
        }
        QCOMPARE(::utimensat(AT_FDCWD, name.constData(), past, 0), 0);
        store.BeginUpdate();
        if (list)
            store.WriteStrings("L", "E", {"x", "y"});
        else
            store.WriteInteger("S", "K", 2);
        store.EndUpdate();
        // Hand=b in the result shows that the save worked on the edited text. A store that trusted
        // its earlier copy would write the a back.
        if (list)
            QCOMPARE(contents(),
                     crlf({"[S]", "K=1", "Hand=b", "[L]", "E.Count=2", "E.0=x", "E.1=y"}));
        else
            QCOMPARE(contents(), crlf({"[S]", "K=2", "Hand=b", "[L]", "E.Count=1", "E.0=x"}));
    }

    void saveOfUnchangedValuesWritesNothing() {
        put(crlf({"[S]", "L.Count=2", "L.0=a", "L.1=b"}));
        // Taken before the update. The save has values to compare but none that differ, so the
        // inode must be the same afterwards and no second file may appear.
        const ino_t inode = inodeOf(path_);
        TIniStore store;
        at(store);
        QStringList list;
        {
            TIniStoreUpdate load(store);
            store.ReadStrings("S", "L", list);
        }
        store.BeginUpdate();
        store.WriteStrings("S", "L", list);
        store.EndUpdate();
        QCOMPARE(inodeOf(path_), inode);
        QCOMPARE(entriesOf(dir_->path()), QStringList{"Mirelo.ini"});
    }

    void symlinkStaysALink() {
        const QString real = dir_->filePath("real.ini");
        QFile::remove(path_);
        {
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[S]\r\nK=1\r\n");
        }
        // Link and target stand in the same writable folder, so a new file could easily be renamed
        // over the link. The target must be the one replaced, and the link must still lead to it.
        QVERIFY(QFile::link(real, path_));
        TIniStore store;
        at(store);
        store.WriteInteger("S", "K", 2);
        QVERIFY(QFileInfo(path_).isSymLink());
        QFile f(real);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[S]\r\nK=2\r\n"));
    }
};

// The core application made by this macro is needed for more than the event loop:
// applicationDirPath(), used in the name tests, works only while one exists.
QTEST_GUILESS_MAIN(TestIniStore)
#include "test_IniStore.moc"
