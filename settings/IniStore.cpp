// SPDX-License-Identifier: MIT
#include "IniStore.h"

#include <platform/PrivateFolders.h>
#include <settings/file/Digest.h>
#include <settings/file/InPlace.h>
#include <settings/file/Log.h>
#include <settings/file/Save.h>
#include <settings/ini/Document.h>
#include <settings/ini/Syntax.h>

#include <platform/FileSave.h>

#include <QCoreApplication>
#include <algorithm>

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

QString oneLine(QStringView text) {
    return OneLine(text).view().toString();
}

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

} // namespace

// What the store last read or saved at its file's name, and the changes made to it since.
struct TIniStore::Session {
    using Found = inifile::Found;
    QString path;
    ini::Document doc;
    Found found = Found::Missing;
    inifile::Digest digest; // of the text read or saved last, when found is Regular
    // Whether this session has seen the file hold that text: a session taken from the cache has
    // not, until a read or a save looks.
    bool confirmed = false;
    QString problem; // why the file was not read, when it was not
    // The writes made to doc since it was the file's text, to be made again on a new text.
    std::vector<Change> changes;

    // Reads what stands at path now, finishing first a save a kill cut short.
    void read() {
        doc = ini::Document();
        confirmed = true;
        inifile::finishInterruptedSave(path);
        inifile::Opened opened = inifile::openForReading(path, kMaxFileSize);
        found = opened.found;
        problem = opened.reason;
        if (found == Found::TooLarge)
            qCWarning(lcSettings) << "not read, larger than" << kMaxFileSize
                                  << "bytes:" << opened.reason;
        else if (found != Found::Regular && found != Found::Missing)
            qCWarning(lcSettings) << "not read:" << opened.reason;
        if (found != Found::Regular)
            return;
        // Read in blocks straight into the document; the digest tells later whether the file
        // still holds these bytes.
        inifile::DigestBuilder digestOfRead;
        qint64 got = 0;
        const bool ok = ini::Document::read(
            &doc,
            [&](char* into, qsizetype room) -> qsizetype {
                const qint64 n = opened.file.read(into, room);
                if (n < 0 || got + n > kMaxFileSize)
                    return -1;
                got += n;
                digestOfRead.add(into, qsizetype(n));
                return qsizetype(n);
            },
            opened.size);
        if (!ok) {
            found = Found::Unreadable;
            // A file that grew past the limit while it was read fails without a system error.
            problem = !opened.file.reason().isEmpty()
                          ? opened.file.reason()
                          : platform::describe(path, platform::Problem::TooLarge);
            qCWarning(lcSettings) << "not read:" << problem;
            return;
        }
        digest = digestOfRead.value();
    }

    // Whether the file holds what doc was read from or saved as, told by its content alone.
    bool holdsText() const {
        inifile::Opened now = inifile::openForReading(path, kMaxFileSize);
        // What could not be read is tried again; a file too large stays unread.
        bool same = now.found == found && now.found != Found::Unreadable;
        if (now.file.isOpen())
            same = same && now.size == digest.size && inifile::digestOf(now.file) == digest;
        return same;
    }

    // Whether the file read or saved last has gone from its name since: the values written
    // go to the file again then, changed or not, so that a close never leaves no settings.
    bool vanished() const {
        return found == Found::Regular &&
               platform::fileInfo(path).kind == platform::FileKind::Missing;
    }

    // Makes doc the file's text as it is now, with this session's changes made again on it when
    // someone else changed the file.
    void confirm() {
        if (!holdsText()) {
            read();
            for (const Change& change : changes)
                change(doc);
        }
        confirmed = true;
    }
};

// One operation's view of the file: the open update's session, or else one taken for this
// operation alone and saved by commit().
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
    // The text to read from: the file's as it is now.
    const ini::Document& reading() {
        Session& session = *store_.session_;
        if (!session.confirmed)
            session.confirm();
        return session.doc;
    }
    // Makes a change, kept so that it can be made again on a text the file holds later.
    void change(Change edit) {
        Session& session = *store_.session_;
        edit(session.doc);
        session.changes.push_back(std::move(edit));
    }
    void commit() {
        if (own_ && (store_.session_->doc.changed() || store_.session_->vanished()))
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
        const QString dir = platform::userSettingsFolder();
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
        // Looked at again only when a read or a save needs the file's text: a close that
        // changes nothing reads and writes nothing.
        session->confirmed = false;
        session->changes.clear();
    } else {
        session = std::make_unique<Session>();
        session->path = fullPath_;
        session->read();
    }
    return session;
}

void TIniStore::keepSession(std::unique_ptr<Session> session) {
    if (!session)
        return;
    tooLarge_ = session->found == Session::Found::TooLarge;
    // A text with changes that never reached the file is not what the file holds.
    if (!session->doc.changed())
        cache_ = std::move(session);
}

void TIniStore::BeginUpdate() {
    if (session_)
        throw std::logic_error("TIniStore: an update is already open");
    session_ = takeSession();
}

void TIniStore::EndUpdate() {
    std::unique_ptr<Session> session = std::move(session_);
    // keepSession runs also when the save throws, so the store never keeps a text the file
    // does not hold.
    struct Keep {
        TIniStore& store;
        std::unique_ptr<Session>& session;
        ~Keep() { store.keepSession(std::move(session)); }
    } keep{*this, session};
    if (session && (session->doc.changed() || session->vanished()))
        save(*session);
}

void TIniStore::AbandonFailedSave() {
    inifile::abandonFailedSave(fullPath_);
}

void TIniStore::CancelUpdate() {
    keepSession(std::move(session_));
}

// The file's text is confirmed by content first: when someone else changed the file since it was
// read, the session's changes are made again on its new text, so theirs stay.
void TIniStore::save(Session& session) const {
    session.confirm();
    if (!session.doc.changed())
        return; // the file holds these values already
    using Found = Session::Found;
    std::optional<inifile::Digest> written;
    QString reason = session.problem;
    if (session.found == Found::Missing || session.found == Found::Regular) {
        const ini::Document& doc = session.doc;
        // A file the next start would not read is never written: the limits agree.
        bool tooLarge = false;
        written = inifile::saveText(
            session.path,
            [&doc, &tooLarge](const inifile::Sink& sink) {
                qint64 size = 0;
                return doc.write([&](const char* data, qsizetype n) {
                    size += n;
                    tooLarge = size > kMaxFileSize;
                    return !tooLarge && sink(data, n);
                });
            },
            session.digest, &reason);
        if (!written && tooLarge)
            reason = session.path + QStringLiteral(": the settings would be larger than ") +
                     QString::number(kMaxFileSize) +
                     QStringLiteral(" bytes, more than a start reads");
    }
    if (!written) {
        qCWarning(lcSettings) << "not saved:" << reason;
        throw EIniStoreError((session.path + QStringLiteral(" に書き込めません")).toStdString());
    }
    session.doc.markSaved();
    session.found = Found::Regular;
    session.problem.clear();
    session.digest = *written;
    session.changes.clear();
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
    return readIn(scope.reading(), oneLine(section), oneLine(key), def);
}

// section and key are already one line each.
QString TIniStore::readIn(const ini::Document& doc, QStringView section, QStringView key,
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
    scope.change([this, s = oneLine(section), k = oneLine(key),
                  v = value.toString()](ini::Document& doc) { writeIn(doc, s, k, v); });
    scope.commit();
}

void TIniStore::writeIn(ini::Document& doc, QStringView section, QStringView key,
                        QStringView value) const {
    const OneLine text(value);
    if (fence_ == fnNone && ini::valueOf(text.view()) == text.view()) {
        doc.setStored(section, key, text.view()); // the common case: stored bare, as it is
        return;
    }
    QString wrapped = wrap(text.view());
    // Quoted only when the bare text would not read back as written (outer blanks, or a value
    // that itself starts and ends with a matching quote).
    if (unwrap(ini::valueOf(wrapped)) != text.view())
        wrapped = u'"' + wrapped + u'"';
    doc.setStored(section, key, wrapped);
}

int TIniStore::readInt(QStringView section, QStringView key, int def) {
    Scope scope(*this);
    QString value;
    return scope.reading().find(oneLine(section), oneLine(key), &value) ? toInteger(value, def)
                                                                        : def;
}

void TIniStore::writeInt(QStringView section, QStringView key, int value) {
    char16_t buffer[12];
    const QString stored = decimal(value, buffer).toString();
    Scope scope(*this);
    scope.change([s = oneLine(section), k = oneLine(key), stored](ini::Document& doc) {
        doc.setStored(s, k, stored);
    });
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
    const QString s = oneLine(section);
    const QString k = oneLine(key);
    const ini::Document& doc = scope.reading();
    // A count far beyond the entries present would only add empty items; stop after the last
    // index that has an entry key or a list item.
    EntryKey entry(k);
    // When the count's last entry is there, no later one can lower the count: the search for the
    // last index is needed only when it is not.
    const bool lastThere = count > 0 && doc.has(s, entry(count - 1));
    const int present = lastThere ? count : std::max(int(list.size()), doc.lastListIndex(s, k) + 1);
    const int n = std::min(count, present);
    QStringList read;
    read.reserve(std::max(n, 0));
    // An index with no entry reads as a missing key does: the item there, or an empty one.
    const QString none;
    auto missing = [&](int upTo) {
        for (int i = int(read.size()); i < upTo; ++i) {
            const QString& def = i < list.size() ? list.at(i) : none;
            read.append(fence_ == fnNone ? def : unwrap(wrap(def)).toString());
        }
    };
    doc.findEach(s, k, n, [&](int i, QString& value) {
        missing(i);
        read.append(fence_ == fnNone ? std::move(value) : unwrap(value).toString());
    });
    missing(n);
    list = std::move(read);
}

void TIniStore::WriteStrings(const QString& section, const QString& key, const QStringList& list) {
    Scope scope(*this);
    scope.change([this, s = oneLine(section), k = oneLine(key), list](ini::Document& doc) {
        char16_t buffer[12];
        doc.setStored(s, k + QLatin1String(".Count"), decimal(int(list.size()), buffer));
        EntryKey entry(k);
        for (int i = 0; i < list.size(); ++i)
            writeIn(doc, s, entry(i), list.at(i));
    });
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
