// SPDX-License-Identifier: MIT
#pragma once
// A non-visual component holding typed settings in one INI file: strings (optionally fenced),
// integers, booleans, string lists and positions, addressed by section and key. It works out the
// file's full path itself from a bare name and a base directory.

#include <settings/Choices.h>
#include <settings/KnownLists.h>

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

// A write that did not reach the file. what() is the UTF-8 message naming the full path.
class EIniStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace settings::ini {
class Document;
}
namespace settings {
struct Session;
}

class TIniStore : public QObject {
    Q_OBJECT
public:
    explicit TIniStore(QObject* owner = nullptr);
    ~TIniStore() override;

    TIniStoreDefaultDir DefaultDir() const { return defaultDir_; }
    // Resolves the file name again, even when the choice did not change.
    void setDefaultDir(TIniStoreDefaultDir dir);
    QString FileName() const { return fileName_; }
    void setFileName(const QString& name);
    TIniStoreFence Fence() const { return fence_; }
    void setFence(TIniStoreFence fence) { fence_ = fence; }

    // Called once the owner has set the properties: an empty file name becomes the name
    // derived from the program file.
    void Loaded();
    QString FullPath() const { return fullPath_; }

    // "mirelo" or "/x/MIRELO.EXE" give "Mirelo.ini": the extension becomes ".ini", A-Z are
    // lowered and a leading a-z is raised.
    static QString DefaultFileName(const QString& programPath);

    // Outside an update every operation goes to the file: reads read it, writes save it.
    // Between BeginUpdate and EndUpdate the file is read once, the operations work on that
    // copy, and EndUpdate saves it when anything changed. An exception from EndUpdate leaves the
    // file as it was and ends the update all the same. What was read or saved last is kept and
    // used again while the file's content shows that it still holds it: a read, and a save
    // before it writes, compare the file's bytes with what was read (never its times); a change
    // made by anyone else is read, and a save makes its own changes on that new text. An update
    // that changes nothing neither reads nor writes the file. A save never blocks on, writes into
    // or replaces anything but a regular file (settings/file/Save.h tells how it saves each kind).
    void BeginUpdate();
    void EndUpdate();
    void CancelUpdate();
    bool Updating() const { return bool(session_); }
    // The file at the name was left unread at the last read because it is larger than any
    // settings file; a save would fail.
    bool FileTooLarge() const { return tooLarge_; }
    // The user gave up the save that last failed: nothing of it is finished later, and a file it
    // left written in part gets its old text back.
    void AbandonFailedSave();

    QString ReadString(const QString& section, const QString& key, const QString& def);
    void WriteString(const QString& section, const QString& key, const QString& value);
    int ReadInteger(const QString& section, const QString& key, int def);
    void WriteInteger(const QString& section, const QString& key, int value);
    bool ReadBool(const QString& section, const QString& key, bool def);
    void WriteBool(const QString& section, const QString& key, bool value);
    // The list's items are replaced. The count key bounds the read, and so do the entries
    // present: reading stops after the last index that has an entry key or a list item.
    void ReadStrings(const QString& section, const QString& key, QStringList& list);
    void WriteStrings(const QString& section, const QString& key, const QStringList& list);
    QPoint ReadPosition(const QString& section, const QString& key, const QPoint& current);
    void WritePosition(const QString& section, const QString& key, const QPoint& position);

private:
    using Session = settings::Session;
    class Scope;
    void resolve();
    QString wrap(QStringView text) const;
    QStringView unwrap(QStringView text) const;
    QString readText(QStringView section, QStringView key, const QString& def);
    void writeText(QStringView section, QStringView key, QStringView value);
    QString readIn(const settings::ini::Document& doc, QStringView section, QStringView key,
                   const QString& def) const;
    void writeIn(settings::ini::Document& doc, QStringView section, QStringView key,
                 QStringView value) const;
    int readInt(QStringView section, QStringView key, int def);
    void writeInt(QStringView section, QStringView key, int value);
    settings::KnownLists known_;
    std::unique_ptr<Session> takeSession();
    void keepSession(std::unique_ptr<Session> session);
    // session.save(), throwing EIniStoreError when the file could not be written.
    static void save(Session& session);

    std::unique_ptr<Session> session_;
    // What the last update or operation read or wrote, reused while the file still holds it.
    std::unique_ptr<Session> cache_;
    TIniStoreDefaultDir defaultDir_ = ddApplication;
    QString fileName_;
    TIniStoreFence fence_ = fnNone;
    QString fullPath_;
    bool tooLarge_ = false;
};

// Holds an update open for one scope: commit() ends it with the write, leaving the scope
// without commit() drops the changes.
class TIniStoreUpdate {
public:
    explicit TIniStoreUpdate(TIniStore& store) : store_(store) { store_.BeginUpdate(); }
    ~TIniStoreUpdate() {
        if (store_.Updating())
            store_.CancelUpdate();
    }
    TIniStoreUpdate(const TIniStoreUpdate&) = delete;
    TIniStoreUpdate& operator=(const TIniStoreUpdate&) = delete;
    void commit() { store_.EndUpdate(); }

private:
    TIniStore& store_;
};
