// SPDX-License-Identifier: MIT
#include "IniStore.h"

#include "IniText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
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
        for (QChar c : text) {
            if (c == u'\r' || c == u'\n') {
                fixed_ = text.toString();
                fixed_.replace(QLatin1String("\r\n"), QLatin1String(" "));
                fixed_.replace(u'\r', u' ');
                fixed_.replace(u'\n', u' ');
                view_ = fixed_;
                break;
            }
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

// Replaces the file in one step: the new text goes to a temporary file beside it, is flushed to
// the disk and then renamed over the old file, so a failure at any point leaves the old file
// whole.
bool replaceFile(const QString& path, const initext::Document& doc) {
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath(); // keep the link, replace what it points to
    const QByteArray name = QFile::encodeName(target);
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : name.left(std::max<qsizetype>(slash, 1));
    QByteArray temp = name.left(slash + 1) + '.' + name.mid(slash + 1) + ".XXXXXX";

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    mode_t mode;
    struct stat st;
    if (::stat(name.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = doc.write([fd](const char* data, qsizetype size) {
        return writeAll(fd, data, size);
    }) && ::fsync(fd) == 0;
    if (ok)
        ::fchmod(fd, mode); // a failure here only leaves the file private to its owner
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.constData(), name.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd); // makes the rename itself durable; the new file is complete either way
        ::close(dirFd);
    }
    return true;
}

} // namespace

struct TIniStore::Session {
    QString path;
    initext::Document doc;
    // The file exists but could not be read: writing would throw away whatever it holds.
    bool unreadable = false;

    explicit Session(const QString& p) : path(p) {
        if (!QFileInfo::exists(path))
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
            unreadable = true;
            return;
        }
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            unreadable = true;
            return;
        }
        doc = initext::Document::parse(std::move(bytes));
    }
};

// One operation's view of the file: the open update's copy, or else a copy read for this
// operation alone and written back by commit().
class TIniStore::Scope {
public:
    explicit Scope(TIniStore& store) : store_(store), own_(!store.session_) {
        if (own_)
            store_.session_ = std::make_unique<Session>(store_.fullPath_);
    }
    ~Scope() {
        if (own_)
            store_.session_.reset();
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

void TIniStore::BeginUpdate() {
    if (session_)
        throw std::logic_error("TIniStore: an update is already open");
    session_ = std::make_unique<Session>(fullPath_);
}

void TIniStore::EndUpdate() {
    const std::unique_ptr<Session> session = std::move(session_);
    if (session && session->doc.changed())
        save(*session);
}

void TIniStore::CancelUpdate() {
    session_.reset();
}

void TIniStore::save(const Session& session) const {
    if (session.unreadable || !replaceFile(session.path, session.doc))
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
    QString value;
    if (scope.doc().find(s.view(), k.view(), &value))
        return fence_ == fnNone ? value : unwrap(value).toString();
    if (fence_ == fnNone)
        return def;
    return unwrap(wrap(def)).toString();
}

void TIniStore::writeText(QStringView section, QStringView key, QStringView value) {
    const OneLine text(value);
    QString wrapped = wrap(text.view());
    // Quoted only when the bare text would not read back as written (outer blanks, or a value
    // that itself starts and ends with a matching quote).
    if (unwrap(initext::valueOf(wrapped)) != text.view())
        wrapped = u'"' + wrapped + u'"';
    writeStored(section, key, wrapped);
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
    QStringList read;
    read.reserve(std::max(n, 0));
    EntryKey entry(key);
    const QString none;
    for (int i = 0; i < n; ++i)
        read.append(readText(section, entry(i), i < list.size() ? list.at(i) : none));
    list = std::move(read);
}

void TIniStore::WriteStrings(const QString& section, const QString& key, const QStringList& list) {
    Scope scope(*this);
    writeInt(section, key + QLatin1String(".Count"), int(list.size()));
    EntryKey entry(key);
    for (int i = 0; i < list.size(); ++i)
        writeText(section, entry(i), list.at(i));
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
