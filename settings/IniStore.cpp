// SPDX-License-Identifier: MIT
#include "IniStore.h"

#include "IniText.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file this large is no settings file; refusing it keeps a stray path from exhausting memory.
constexpr qint64 kMaxFileSize = qint64(512) * 1024 * 1024;

const QChar kOpenBracket(0xFF62);  // "｢", byte 0xA2 in code page 932
const QChar kCloseBracket(0xFF63); // "｣", byte 0xA3

// A line break inside a value, section or key would end the line and corrupt the file's
// structure; each one (CRLF, CR or LF) is stored as one blank instead.
class OneLine {
public:
    explicit OneLine(QStringView text) : view_(text) {
        if (text.indexOf(QChar(u'\n')) >= 0 || text.indexOf(QChar(u'\r')) >= 0) {
            fixed_ = text.toString();
            fixed_.replace(QLatin1String("\r\n"), QLatin1String(" "));
            fixed_.replace(u'\r', u' ');
            fixed_.replace(u'\n', u' ');
            view_ = fixed_;
        }
    }
    OneLine(const OneLine&) = delete;
    OneLine& operator=(const OneLine&) = delete;
    QStringView view() const { return view_; }

private:
    QString fixed_;
    QStringView view_;
};

// Decimal digits of value, written into buffer (at least 11 units); returns the text.
QStringView decimal(int value, char16_t* buffer) {
    char16_t* end = buffer + 11;
    char16_t* p = end;
    quint32 magnitude = value < 0 ? 0u - quint32(value) : quint32(value);
    do {
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = u'-';
    return QStringView(p, end - p);
}

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Leading spaces, then a signed decimal or "$" with hexadecimal digits ("0x" counting as "$"
// when more follows); the whole text must be used and the value must fit in 32 bits
// (hexadecimal as a bit pattern).
int toInteger(QStringView text, int def) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool hex = false;
    if (n > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        hex = true;
        i = 2;
    } else {
        while (i < n && text[i] == u' ')
            ++i;
        if (i == n)
            return def;
        if (text[i] == u'$') {
            hex = true;
            if (++i == n)
                return def;
        }
    }
    if (hex) {
        quint64 value = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return def;
            value = value * 16 + quint64(d);
            if (value > 0xFFFFFFFFull)
                return def;
        }
        return int(quint32(value));
    }
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') {
        negative = text[i] == u'-';
        if (++i == n)
            return def;
    }
    quint64 value = 0;
    for (; i < n; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return def;
        value = value * 10 + quint64(text[i].unicode() - u'0');
        if (value > 2147483648ull)
            return def;
    }
    if (negative)
        return int(-qint64(value));
    return value > 2147483647ull ? def : int(value);
}

bool writeAll(int fd, const char* p, qsizetype left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A 64-bit digest of the file's bytes, fed piece by piece: it tells whether a file whose size
// and times did not change still holds what was read or written.
class ContentHash {
public:
    void add(const char* p, qsizetype n) {
        length_ += quint64(n);
        while (n > 0 && filled_ > 0) {
            addByte(uchar(*p++));
            --n;
        }
        for (; n >= 8; p += 8, n -= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            mix(word);
        }
        while (n-- > 0)
            addByte(uchar(*p++));
    }
    quint64 value() const {
        quint64 h = h_;
        h ^= (tail_ | (quint64(filled_) << 56)) * 0x9E3779B97F4A7C15ull;
        h ^= length_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return h;
    }

private:
    void addByte(uchar b) {
        tail_ |= quint64(b) << (8 * filled_);
        if (++filled_ == 8) {
            mix(tail_);
            tail_ = 0;
            filled_ = 0;
        }
    }
    void mix(quint64 word) {
        h_ = (h_ ^ word) * 0xFF51AFD7ED558CCDull;
        h_ ^= h_ >> 29;
    }
    quint64 h_ = 0x243F6A8885A308D3ull;
    quint64 tail_ = 0;
    quint64 length_ = 0;
    int filled_ = 0;
};

QByteArray bytesOf(const QString& path) {
    return QFile::encodeName(path);
}

QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return path.left(std::max<qsizetype>(slash, 1));
}

QByteArray baseNameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file a chain of symbolic links ends at (which may not exist), or path itself.
QByteArray followLinks(QByteArray path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(qsizetype(PATH_MAX), Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return path;
        target.truncate(n);
        path = target.startsWith('/') ? target : directoryOf(path) + '/' + target;
    }
    return path;
}

bool canWrite(const QByteArray& path, int mode) {
    return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0;
}

// Names of the store's own unfinished saves: "." + the file's name + kTempTag + six letters or
// digits. Only a crash between linking one in and renaming it over the file leaves one behind.
const QByteArray kTempTag = QByteArrayLiteral(".mirelo-save-");
constexpr int kTempLetters = 6;

QByteArray tempName(const QByteArray& dir, const QByteArray& base) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = dir + "/." + base + kTempTag;
    for (int i = 0; i < kTempLetters; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// Removes what an earlier save of this file left behind when the program was killed: regular
// files of this user with exactly such a name, and nothing else.
void removeLeftovers(const QByteArray& dir, const QByteArray& base) {
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return;
    const QByteArray prefix = '.' + base + kTempTag;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name.size() != prefix.size() + kTempLetters || !name.startsWith(prefix))
            continue;
        const QByteArray tail = name.mid(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(uchar(c)); }))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(d), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(::dirfd(d), name.constData(), 0);
    }
    ::closedir(d);
}

void syncDirectory(const QByteArray& dir) {
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // makes the rename itself durable; the new file is complete either way
        ::close(fd);
    }
}

enum class Replaced { Done, Failed, NoUnnamed };

Replaced replaceOnce(const QByteArray& target, const initext::Document& doc, int mode, gid_t group,
                     bool unnamed, ContentHash* hash, struct stat* written) {
    const QByteArray dir = directoryOf(target);
    const QByteArray base = baseNameOf(target);
    QByteArray temp;
    bool named = false;
    int fd = -1;
    if (unnamed) {
        fd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0)
            return (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) ? Replaced::NoUnnamed
                                                                               : Replaced::Failed;
    } else {
        for (int tries = 0; fd < 0 && tries < 16; ++tries) {
            temp = tempName(dir, base);
            fd = ::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                return Replaced::Failed;
        }
        if (fd < 0)
            return Replaced::Failed;
        named = true;
    }
    ContentHash digest;
    bool ok = doc.write([&](const char* data, qsizetype size) {
        digest.add(data, size);
        return writeAll(fd, data, size);
    }) && ::fsync(fd) == 0;
    if (ok && mode >= 0) {
        // The old file's mode, and its group where the user may give it.
        [[maybe_unused]] const int grouped = ::fchown(fd, uid_t(-1), group);
        ok = ::fchmod(fd, mode_t(mode)) == 0;
    }
    if (ok && !named) {
        // Give it a name only now, complete: a crash before the rename below leaves this name.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        for (int tries = 0; tries < 16; ++tries) {
            temp = tempName(dir, base);
            if (::linkat(fd, "", AT_FDCWD, temp.constData(), AT_EMPTY_PATH) == 0 ||
                ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                named = true;
                break;
            }
            if (errno != EEXIST)
                break;
        }
        if (!named) {
            ::close(fd);
            return Replaced::NoUnnamed; // no way to name it here (no /proc): a named file, then
        }
    }
    if (ok)
        ok = ::rename(temp.constData(), target.constData()) == 0;
    if (!ok && named)
        ::unlink(temp.constData());
    ok = ok && ::fstat(fd, written) == 0; // after the rename, which may change the times
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        return Replaced::Failed;
    syncDirectory(dir);
    *hash = digest;
    return Replaced::Done;
}

// The new text goes to a file of its own in the folder, unnamed while it is written (O_TMPFILE)
// where the system allows, else named, is flushed to the disk, and is renamed over the old file,
// so the folder holds the whole old or the whole new file at every moment. A crash leaves a name
// only between naming the finished file and the rename; the next save removes it. mode < 0: a
// new file.
bool replaceFile(const QByteArray& target, const initext::Document& doc, int mode, gid_t group,
                 ContentHash* hash, struct stat* written) {
    removeLeftovers(directoryOf(target), baseNameOf(target));
    Replaced r = replaceOnce(target, doc, mode, group, true, hash, written);
    if (r == Replaced::NoUnnamed)
        r = replaceOnce(target, doc, mode, group, false, hash, written);
    return r == Replaced::Done;
}

// For a file the user may write in a folder the user may not: the new text, made whole in
// memory first, over the old one. Room for it is taken before the first byte is changed, so a
// full disk leaves the old text as it was.
bool rewriteInPlace(const QByteArray& target, const initext::Document& doc, ContentHash* hash,
                    struct stat* written) {
    QByteArray text;
    doc.write([&](const char* data, qsizetype size) {
        text.append(data, size);
        return true;
    });
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && text.size() > st.st_size) {
        ok = ::posix_fallocate(fd, st.st_size, text.size() - st.st_size) == 0;
        if (!ok) {
            [[maybe_unused]] const int back = ::ftruncate(fd, st.st_size); // the room taken
        }
    }
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t n =
            ::pwrite(fd, text.constData() + done, size_t(text.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n;
    }
    ok = ok && ::ftruncate(fd, text.size()) == 0 && ::fsync(fd) == 0 && ::fstat(fd, written) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        hash->add(text.constData(), text.size());
    return ok;
}

timespec now() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// A file changed within this long before its times were taken may change again without its
// times showing it (they advance in ticks, on some file systems of seconds).
constexpr qint64 kTimeGrainNs = qint64(2) * 1000 * 1000 * 1000;

qint64 nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1000 * 1000 * 1000 + t.tv_nsec;
}

} // namespace

// What the store last read or wrote at its file's name, with what tells whether the file still
// holds it.
struct TIniStore::Session {
    enum Kind {
        Missing,    // nothing there: the defaults; a save creates the file
        Regular,    // a regular file, read whole
        NotAFile,   // a folder, FIFO, socket or device: never opened, never written
        Unreadable, // a file that could not be read or is too large: never replaced
    };
    QString path;
    initext::Document doc;
    Kind kind = Missing;
    // The file's identity and times, and a digest of its bytes.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    quint64 digest = 0;  // of the bytes read or written last
    bool recent = false; // times too near the moment they were taken to trust alone

    void noteFile(const struct stat& st, quint64 hash) {
        kind = Regular;
        device = st.st_dev;
        inode = st.st_ino;
        size = st.st_size;
        modified = st.st_mtim;
        changed = st.st_ctim;
        digest = hash;
        const qint64 latest = std::max(nanoseconds(modified), nanoseconds(changed));
        recent = latest >= nanoseconds(now()) - kTimeGrainNs;
    }
    bool sameFile(const struct stat& st) const {
        return kind == Regular && S_ISREG(st.st_mode) && st.st_dev == device &&
               st.st_ino == inode && st.st_size == size &&
               nanoseconds(st.st_mtim) == nanoseconds(modified) &&
               nanoseconds(st.st_ctim) == nanoseconds(changed);
    }

    // Reads what stands at path now. A folder, FIFO, socket or device is never opened, so
    // nothing blocks and nothing endless is read.
    void read(const struct stat* known = nullptr) {
        doc = initext::Document();
        const QByteArray name = bytesOf(path);
        struct stat st;
        if (known) {
            st = *known;
        } else if (::stat(name.constData(), &st) != 0) {
            kind = (errno == ENOENT || errno == ENOTDIR) ? Missing : Unreadable;
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            kind = NotAFile;
            return;
        }
        kind = Unreadable;
        if (st.st_size > kMaxFileSize)
            return;
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT)
                kind = Missing;
            return;
        }
        // What was opened is what was looked at, still a regular file.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
            kind = S_ISREG(st.st_mode) ? Unreadable : NotAFile;
            ::close(fd);
            return;
        }
        // Read in blocks straight into the document; the digest tells later whether the file
        // still holds these bytes.
        ContentHash hash;
        qint64 got = 0;
        const bool ok = initext::Document::read(
            &doc,
            [&](char* into, qsizetype room) -> qsizetype {
                for (;;) {
                    const ssize_t n = ::read(fd, into, size_t(room));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0 || got + n > kMaxFileSize)
                        return -1;
                    got += n;
                    hash.add(into, n);
                    return n;
                }
            },
            qint64(st.st_size));
        ::close(fd);
        if (!ok)
            return;
        noteFile(st, hash.value());
    }

    // Whether the open file's bytes are those read or written last; read in blocks, never held
    // whole.
    bool holds(int fd) const {
        QByteArray block(1 << 16, Qt::Uninitialized);
        ContentHash hash;
        for (;;) {
            const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            hash.add(block.constData(), n);
        }
        return hash.value() == digest;
    }

    // Whether the file at path still holds doc: unchanged identity and times, and for times too
    // recent to tell, unchanged bytes. Otherwise reads it again.
    void refresh() {
        const QByteArray name = bytesOf(path);
        struct stat st;
        if (::stat(name.constData(), &st) != 0) {
            if (kind == Missing && (errno == ENOENT || errno == ENOTDIR))
                return;
            read();
            return;
        }
        if (!sameFile(st)) {
            read(&st);
            return;
        }
        if (!recent)
            return;
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        const bool same = fd >= 0 && holds(fd);
        if (fd >= 0)
            ::close(fd);
        if (!same) {
            read();
            return;
        }
        noteFile(st, digest);
    }
};

// One operation's view of the file: the open update's copy, or else one taken for this
// operation alone and written back by commit().
class TIniStore::Scope {
public:
    explicit Scope(TIniStore& store) : store_(store), own_(!store.session_) {
        if (own_)
            store_.session_ = store_.takeSession();
    }
    ~Scope() {
        if (own_)
            store_.keepSession(std::move(store_.session_));
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    initext::Document& doc() { return store_.session_->doc; }
    void commit() {
        if (own_ && store_.session_->doc.changed())
            store_.save(*store_.session_);
    }

private:
    TIniStore& store_;
    bool own_;
};

TIniStore::TIniStore(QObject* owner) : QObject(owner) {}

TIniStore::~TIniStore() = default;

void TIniStore::setDefaultDir(TIniStoreDefaultDir dir) {
    defaultDir_ = dir;
    resolve();
}

void TIniStore::setFileName(const QString& name) {
    fileName_ = name;
    resolve();
}

void TIniStore::resolve() {
    if (fileName_.contains(u'/')) {
        fullPath_ = fileName_;
        return;
    }
    switch (defaultDir_) {
    case ddApplication: {
        const QString program =
            QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
        fullPath_ = program.left(program.lastIndexOf(u'/') + 1) + fileName_;
        break;
    }
    case ddWindows: {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        fullPath_ = dir.isEmpty() ? fileName_ : dir + u'/' + fileName_;
        break;
    }
    case ddNone:
        fullPath_ = fileName_;
        break;
    }
}

QString TIniStore::DefaultFileName(const QString& programPath) {
    QString name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    name += QLatin1String(".INI");
    for (QChar& c : name)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    if (name[0] >= u'a' && name[0] <= u'z')
        name[0] = QChar(name[0].unicode() - (u'a' - u'A'));
    return name;
}

void TIniStore::Loaded() {
    if (fileName_.isEmpty() && QCoreApplication::instance())
        setFileName(DefaultFileName(QCoreApplication::applicationFilePath()));
}

std::unique_ptr<TIniStore::Session> TIniStore::takeSession() {
    std::unique_ptr<Session> session = std::move(cache_);
    if (session && session->path == fullPath_) {
        session->refresh();
    } else {
        session = std::make_unique<Session>();
        session->path = fullPath_;
        session->read();
    }
    return session;
}

void TIniStore::keepSession(std::unique_ptr<Session> session) {
    // A copy with changes that never reached the file is not what the file holds.
    if (session && !session->doc.changed())
        cache_ = std::move(session);
}

void TIniStore::BeginUpdate() {
    if (session_)
        throw std::logic_error("TIniStore: an update is already open");
    session_ = takeSession();
}

void TIniStore::EndUpdate() {
    std::unique_ptr<Session> session = std::move(session_);
    if (session && session->doc.changed())
        save(*session);
    keepSession(std::move(session));
}

void TIniStore::CancelUpdate() {
    keepSession(std::move(session_));
}

// By what stands at the file's name: a regular file (through any symbolic links) is replaced in
// one step when its folder may be written, else written over in place; a file the user may not
// write, or one with no write bit at all, is left as it is; so is anything that is not a file.
void TIniStore::save(Session& session) const {
    bool ok = session.kind == Session::Missing || session.kind == Session::Regular;
    if (ok) {
        const QByteArray target = followLinks(bytesOf(session.path));
        const QByteArray dir = directoryOf(target);
        ContentHash hash;
        struct stat st;
        struct stat written;
        if (::stat(target.constData(), &st) == 0) {
            ok = S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && canWrite(target, W_OK);
            if (ok && canWrite(dir, W_OK | X_OK))
                ok = replaceFile(target, session.doc, int(st.st_mode & 07777), st.st_gid, &hash,
                                 &written);
            else if (ok)
                ok = rewriteInPlace(target, session.doc, &hash, &written);
        } else {
            ok =
                errno == ENOENT && replaceFile(target, session.doc, -1, gid_t(-1), &hash, &written);
        }
        if (ok) {
            session.doc.markSaved();
            session.noteFile(written, hash.value());
        }
    }
    if (!ok)
        throw EIniStoreError((session.path + QStringLiteral(" に書き込めません")).toStdString());
}

QString TIniStore::wrap(QStringView text) const {
    switch (fence_) {
    case fnDoubleQuote:
        return u'"' + text.toString() + u'"';
    case fnParenthesis:
    case fnVer11Mode:
        return kOpenBracket + text.toString() + kCloseBracket;
    case fnNone:
        break;
    }
    return text.toString();
}

// At most one pair is removed. The tests are on characters, so a double-byte character is never
// taken for a bracket.
QStringView TIniStore::unwrap(QStringView text) const {
    if (text.size() < 2)
        return text;
    const QChar first = text.front();
    const QChar last = text.back();
    if (first == u'"' && last == u'"' && (fence_ == fnDoubleQuote || fence_ == fnVer11Mode))
        return text.mid(1, text.size() - 2);
    if (first == kOpenBracket && last == kCloseBracket &&
        (fence_ == fnParenthesis || fence_ == fnVer11Mode))
        return text.mid(1, text.size() - 2);
    return text;
}

QString TIniStore::readText(QStringView section, QStringView key, const QString& def) {
    Scope scope(*this);
    const OneLine s(section);
    const OneLine k(key);
    return readIn(scope.doc(), s.view(), k.view(), def);
}

// section and key are already one line each.
QString TIniStore::readIn(const initext::Document& doc, QStringView section, QStringView key,
                          const QString& def) const {
    QString value;
    if (doc.find(section, key, &value))
        return fence_ == fnNone ? value : unwrap(value).toString();
    if (fence_ == fnNone)
        return def;
    return unwrap(wrap(def)).toString();
}

void TIniStore::writeText(QStringView section, QStringView key, QStringView value) {
    Scope scope(*this);
    const OneLine s(section);
    const OneLine k(key);
    writeIn(scope.doc(), s.view(), k.view(), value);
    scope.commit();
}

void TIniStore::writeIn(initext::Document& doc, QStringView section, QStringView key,
                        QStringView value) const {
    const OneLine text(value);
    if (fence_ == fnNone && initext::valueOf(text.view()) == text.view()) {
        doc.setStored(section, key, text.view()); // the common case: stored bare, as it is
        return;
    }
    QString wrapped = wrap(text.view());
    // Quoted only when the bare text would not read back as written (outer blanks, or a value
    // that itself starts and ends with a matching quote).
    if (unwrap(initext::valueOf(wrapped)) != text.view())
        wrapped = u'"' + wrapped + u'"';
    doc.setStored(section, key, wrapped);
}

int TIniStore::readInt(QStringView section, QStringView key, int def) {
    Scope scope(*this);
    const OneLine s(section);
    const OneLine k(key);
    QString value;
    return scope.doc().find(s.view(), k.view(), &value) ? toInteger(value, def) : def;
}

void TIniStore::writeInt(QStringView section, QStringView key, int value) {
    char16_t buffer[12];
    writeStored(section, key, decimal(value, buffer));
}

void TIniStore::writeStored(QStringView section, QStringView key, QStringView stored) {
    Scope scope(*this);
    const OneLine s(section);
    const OneLine k(key);
    scope.doc().setStored(s.view(), k.view(), stored);
    scope.commit();
}

QString TIniStore::ReadString(const QString& section, const QString& key, const QString& def) {
    return readText(section, key, def);
}

void TIniStore::WriteString(const QString& section, const QString& key, const QString& value) {
    writeText(section, key, value);
}

int TIniStore::ReadInteger(const QString& section, const QString& key, int def) {
    return readInt(section, key, def);
}

void TIniStore::WriteInteger(const QString& section, const QString& key, int value) {
    writeInt(section, key, value);
}

bool TIniStore::ReadBool(const QString& section, const QString& key, bool def) {
    return readInt(section, key, def ? 1 : 0) != 0;
}

void TIniStore::WriteBool(const QString& section, const QString& key, bool value) {
    writeInt(section, key, value ? 1 : 0);
}

namespace {

// key + "." + i, built in one buffer that the list operations reuse.
class EntryKey {
public:
    explicit EntryKey(QStringView key) {
        text_.reserve(key.size() + 12);
        text_ += key;
        text_ += u'.';
        prefix_ = text_.size();
    }
    QStringView operator()(int index) {
        char16_t buffer[12];
        text_.resize(prefix_);
        text_ += decimal(index, buffer);
        return text_;
    }

private:
    QString text_;
    qsizetype prefix_ = 0;
};

} // namespace

void TIniStore::ReadStrings(const QString& section, const QString& key, QStringList& list) {
    Scope scope(*this);
    const int count = readInt(section, key + QLatin1String(".Count"), int(list.size()));
    // A count far beyond the entries present would only add empty items; stop after the last
    // index that has an entry key or a list item.
    const OneLine s(section);
    const OneLine k(key);
    const int present =
        std::max(int(list.size()), scope.doc().lastListIndex(s.view(), k.view()) + 1);
    const int n = std::min(count, present);
    // A list held whole in the file is handed over shared, without a copy of any entry.
    if (fence_ == fnNone && n > 0 && scope.doc().findList(s.view(), k.view(), n, &list))
        return;
    QStringList read;
    read.reserve(std::max(n, 0));
    EntryKey entry(k.view());
    const QString none;
    for (int i = 0; i < n; ++i)
        read.append(readIn(scope.doc(), s.view(), entry(i), i < list.size() ? list.at(i) : none));
    list = std::move(read);
}

void TIniStore::WriteStrings(const QString& section, const QString& key, const QStringList& list) {
    Scope scope(*this);
    writeInt(section, key + QLatin1String(".Count"), int(list.size()));
    const OneLine s(section);
    const OneLine k(key);
    // Values stored bare go in as one list: nothing to do for one that did not change.
    if (fence_ != fnNone || !scope.doc().setList(s.view(), k.view(), list)) {
        EntryKey entry(k.view());
        for (int i = 0; i < list.size(); ++i)
            writeIn(scope.doc(), s.view(), entry(i), list.at(i));
    }
    scope.commit();
}

QPoint TIniStore::ReadPosition(const QString& section, const QString& key, const QPoint& current) {
    Scope scope(*this);
    const int x = readInt(section, key + QLatin1String(".X"), current.x());
    const int y = readInt(section, key + QLatin1String(".Y"), current.y());
    return {x, y};
}

void TIniStore::WritePosition(const QString& section, const QString& key, const QPoint& position) {
    Scope scope(*this);
    writeInt(section, key + QLatin1String(".X"), position.x());
    writeInt(section, key + QLatin1String(".Y"), position.y());
    scope.commit();
}
