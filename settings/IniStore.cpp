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
// structure; it is stored as one blank instead.
QString oneLine(const QString& text) {
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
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

// Leading spaces, then a signed decimal or "$" with hexadecimal digits; the whole text must be
// used and the value must fit in 32 bits (hexadecimal as a bit pattern).
int toInteger(QString text, int def) {
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text = u'$' + text.mid(2);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    if (i == n)
        return def;
    if (text[i] == u'$') {
        if (++i == n)
            return def;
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

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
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
bool replaceFile(const QString& path, const QByteArray& bytes) {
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
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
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
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            unreadable = true;
            return;
        }
        doc = initext::Document::parse(initext::decodeFile(bytes));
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
    if (session.unreadable || !replaceFile(session.path, initext::encodeFile(session.doc.text())))
        throw EIniStoreError((session.path + QStringLiteral(" に書き込めません")).toStdString());
}

QString TIniStore::wrap(const QString& text) const {
    switch (fence_) {
    case fnDoubleQuote:
        return u'"' + text + u'"';
    case fnParenthesis:
    case fnVer11Mode:
        return kOpenBracket + text + kCloseBracket;
    case fnNone:
        break;
    }
    return text;
}

// At most one pair is removed. The tests are on characters, so a double-byte character is never
// taken for a bracket.
QString TIniStore::unwrap(const QString& text) const {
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

QString TIniStore::readStored(const QString& section, const QString& key, const QString& def) {
    Scope scope(*this);
    QString value;
    return scope.doc().find(oneLine(section), oneLine(key), &value) ? value : def;
}

void TIniStore::writeStored(const QString& section, const QString& key, const QString& stored) {
    Scope scope(*this);
    scope.doc().setStored(oneLine(section), oneLine(key), stored);
    scope.commit();
}

QString TIniStore::ReadString(const QString& section, const QString& key, const QString& def) {
    return unwrap(readStored(section, key, wrap(def)));
}

void TIniStore::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString text = oneLine(value);
    const QString wrapped = wrap(text);
    // Quoted only when the bare text would not read back as written (outer blanks, or a value
    // that itself starts and ends with a matching quote).
    const bool bare = unwrap(initext::valueOf(wrapped)) == text;
    writeStored(section, key, bare ? wrapped : u'"' + wrapped + u'"');
}

int TIniStore::ReadInteger(const QString& section, const QString& key, int def) {
    return toInteger(readStored(section, key, QString()), def);
}

void TIniStore::WriteInteger(const QString& section, const QString& key, int value) {
    writeStored(section, key, QString::number(value));
}

bool TIniStore::ReadBool(const QString& section, const QString& key, bool def) {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniStore::WriteBool(const QString& section, const QString& key, bool value) {
    writeStored(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniStore::ReadStrings(const QString& section, const QString& key, QStringList& list) {
    Scope scope(*this);
    const int count = ReadInteger(section, key + QLatin1String(".Count"), int(list.size()));
    // A count far beyond the entries present would only add empty items; stop after the last
    // index that has an entry key or a list item.
    const int present =
        std::max(int(list.size()), scope.doc().lastListIndex(oneLine(section), oneLine(key)) + 1);
    const int n = std::min(count, present);
    QStringList read;
    read.reserve(std::max(n, 0));
    const QString prefix = key + u'.';
    for (int i = 0; i < n; ++i)
        read.append(ReadString(section, prefix + QString::number(i),
                               i < list.size() ? list.at(i) : QString()));
    list = std::move(read);
}

void TIniStore::WriteStrings(const QString& section, const QString& key, const QStringList& list) {
    Scope scope(*this);
    WriteInteger(section, key + QLatin1String(".Count"), int(list.size()));
    const QString prefix = key + u'.';
    for (int i = 0; i < list.size(); ++i)
        WriteString(section, prefix + QString::number(i), list.at(i));
    scope.commit();
}

QPoint TIniStore::ReadPosition(const QString& section, const QString& key, const QPoint& current) {
    Scope scope(*this);
    const int x = ReadInteger(section, key + QLatin1String(".X"), current.x());
    const int y = ReadInteger(section, key + QLatin1String(".Y"), current.y());
    return {x, y};
}

void TIniStore::WritePosition(const QString& section, const QString& key, const QPoint& position) {
    Scope scope(*this);
    WriteInteger(section, key + QLatin1String(".X"), position.x());
    WriteInteger(section, key + QLatin1String(".Y"), position.y());
    scope.commit();
}
