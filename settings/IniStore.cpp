// SPDX-License-Identifier: MIT
#include "IniStore.h"

#include <settings/Session.h>
#include <settings/Values.h>
#include <settings/file/InPlace.h>
#include <settings/ini/Document.h>
#include <settings/text/Blocks.h>

#include <platform/PrivateFolders.h>

#include <QCoreApplication>
#include <algorithm>

using settings::Change;
using settings::decimal;
using settings::oneLine;
using settings::toInteger;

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
    const settings::ini::Document& reading() {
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
    settings::file::abandonFailedSave(fullPath_);
}

void TIniStore::CancelUpdate() {
    keepSession(std::move(session_));
}

void TIniStore::save(Session& session) {
    if (!session.save())
        throw EIniStoreError((session.path + QStringLiteral(" に書き込めません")).toStdString());
}

QString TIniStore::wrap(QStringView text) const {
    return settings::wrap(text, fence_);
}

QStringView TIniStore::unwrap(QStringView text) const {
    return settings::unwrap(text, fence_);
}

QString TIniStore::readText(QStringView section, QStringView key, const QString& def) {
    Scope scope(*this);
    return readIn(scope.reading(), oneLine(section), oneLine(key), def);
}

// section and key are already one line each.
QString TIniStore::readIn(const settings::ini::Document& doc, QStringView section, QStringView key,
                          const QString& def) const {
    QString value;
    if (doc.find(section, key, &value))
        return fence_ == fnNone ? value : unwrap(value).toString();
    return def; // the fence's pair, added and removed again, leaves it as it was
}

void TIniStore::writeText(QStringView section, QStringView key, QStringView value) {
    Scope scope(*this);
    scope.change([this, s = oneLine(section), k = oneLine(key),
                  v = value.toString()](settings::ini::Document& doc) { writeIn(doc, s, k, v); });
    scope.commit();
}

void TIniStore::writeIn(settings::ini::Document& doc, QStringView section, QStringView key,
                        QStringView value) const {
    doc.setStored(section, key, settings::StoredText(value, fence_).view());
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
    scope.change([s = oneLine(section), k = oneLine(key), stored](settings::ini::Document& doc) {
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

// Whether writing text stores it as value, the text after "=" of its line.
bool storesAs(QStringView text, QStringView value, TIniStoreFence fence) {
    const settings::StoredText stored(text, fence);
    return stored.view().data() == value.data() ? stored.view().size() == value.size()
                                                : stored.view() == value;
}

} // namespace

void TIniStore::ReadStrings(const QString& section, const QString& key, QStringList& list) {
    Scope scope(*this);
    const int count = readInt(section, key + QLatin1String(".Count"), int(list.size()));
    const QString s = oneLine(section);
    const QString k = oneLine(key);
    const settings::ini::Document& doc = scope.reading();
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
    // Whether every entry is on its line as writing it would store it.
    bool exact = true;
    // The entries share blocks of memory, copied from the value found, whose room is used again
    // for the next: with a string of its own for each entry, the load of five lists of 100,000
    // entries took 71 ms where it takes 52, and freeing them as the store goes 14 ms more
    // (bench_settings BM_Store_Load, BM_Store_Close/100000/0, medians of three).
    settings::text::TextBlocks blocks;
    doc.findEach(
        s, k, n,
        [&](int i, QString& value) {
            exact = exact && i == read.size();
            missing(i);
            // Without a fence, a value found as its line stores it (its text has no line break,
            // no outer blank and no outer pair of quotes, or it would not be so): the test made
            // the load of five lists of 100,000 entries 97 ms where it is 74 ms.
            if (fence_ == fnNone) {
                read.append(blocks.take(std::move(value)));
            } else {
                read.append(blocks.take(unwrap(value)));
                exact = exact && storesAs(read.back(), value, fence_);
            }
        },
        &exact);
    exact = exact && read.size() == n;
    missing(n);
    if (exact)
        known_.read(s, k, fence_, doc.generation(s), read);
    else
        known_.forget(s, k);
    list = std::move(read);
}

void TIniStore::WriteStrings(const QString& section, const QString& key, const QStringList& list) {
    Scope scope(*this);
    scope.change(
        [this, s = oneLine(section), k = oneLine(key), list](settings::ini::Document& doc) {
            // Only the entries that differ from what the lines hold: a close of five lists of
            // 100,000 that wrote every entry took 125 ms with one change and 62 ms with none,
            // against 85 ms and 3.4 ms so (bench_settings BM_Store_Close, medians of three).
            const settings::KnownList* known = known_.find(s, k, fence_, doc.generation(s));
            char16_t buffer[12];
            doc.setStored(s, k + QLatin1String(".Count"), decimal(int(list.size()), buffer));
            if (!known || !known->isWritten(list)) {
                EntryKey entry(k);
                for (int i = 0; i < list.size(); ++i)
                    if (!known || !known->holds(i, list.at(i)))
                        writeIn(doc, s, entry(i), list.at(i));
            }
            known_.written(s, k, fence_, doc.generation(s), list);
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
