// SPDX-License-Identifier: MIT
// The INI text over bytes held in memory: parse them, read every key, write one key, write the
// text out and parse it again. The key written reads back and every other key reads as before,
// whatever the bytes and whichever encoding the text is written in.
//
// Input: byte 0 picks the key to write (an existing one, or a new key in an existing or a new
// section), byte 1 is the value's length in UTF-16 units, the units follow (little-endian, any
// unit at all), and the rest is the file.
//
// With the high bit of byte 0 set, the value split at "|" is written instead as a list's
// entries, under the list name of a key of the file (what comes before its last ".") or a new
// one: each entry reads back, alone and with the others in one call, every other key reads as
// before, the list's last index is found, and all of it holds again once the text is written out
// and parsed.

#include "DocumentTools.h"

#include <settings/ini/Document.h>
#include <settings/ini/Syntax.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_IniText: %s\n", what);
    std::abort();
}

bool sameName(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        x = (x >= u'A' && x <= u'Z') ? char16_t(x + 32) : x;
        y = (y >= u'A' && y <= u'Z') ? char16_t(y + 32) : y;
        if (x != y)
            return false;
    }
    return true;
}

struct Entry {
    QString section, key, value;
};

std::vector<Entry> readAll(const settings::ini::Document& doc) {
    std::vector<Entry> all;
    for (auto& [section, key] : initest::keys(doc)) {
        Entry e{section, key, {}};
        if (!doc.find(section, key, &e.value))
            fail("a listed key is not found");
        all.push_back(std::move(e));
    }
    return all;
}

// Every entry of before, except the one written, reads the same in doc; doc lists no other key.
void checkOthers(const settings::ini::Document& doc, const std::vector<Entry>& before,
                 const QString& section, const QString& key, const QString& value) {
    bool added = true;
    for (const Entry& e : before) {
        if (sameName(e.section, section) && sameName(e.key, key)) {
            added = false;
            continue;
        }
        QString now;
        if (!doc.find(e.section, e.key, &now))
            fail("another key is gone");
        if (now != e.value)
            fail("another key reads otherwise");
    }
    QString now;
    if (!doc.find(section, key, &now))
        fail("the key written is not found");
    if (now != value)
        fail("the key written reads otherwise");
    if (initest::keys(doc).size() != before.size() + (added ? 1 : 0))
        fail("the keys changed in number");
}

QString storedOf(const QString& value) {
    return settings::ini::valueOf(value) == value ? value : u'"' + value + u'"';
}

QByteArray written(const settings::ini::Document& doc) {
    QByteArray out;
    if (!doc.write([&](const char* bytes, qsizetype n) {
            out.append(bytes, n);
            return true;
        }))
        fail("the write stopped");
    return out;
}

// Every entry of before, except the list's, reads the same in doc, and the list's entries read
// as written.
void checkList(const settings::ini::Document& doc, const std::vector<Entry>& before,
               const QString& section, const QString& listKey, const QStringList& values) {
    std::vector<QString> written;
    for (qsizetype i = 0; i < values.size(); ++i)
        written.push_back(listKey + u'.' + QString::number(i));
    for (const Entry& e : before) {
        if (sameName(e.section, section) &&
            std::any_of(written.begin(), written.end(),
                        [&](const QString& key) { return sameName(e.key, key); }))
            continue;
        QString now;
        if (!doc.find(e.section, e.key, &now))
            fail("another key is gone");
        if (now != e.value)
            fail("another key reads otherwise");
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        QString now;
        if (!doc.find(section, written[size_t(i)], &now))
            fail("a list entry written is not found");
        if (now != values.at(i))
            fail("a list entry written reads otherwise");
    }
    if (doc.lastListIndex(section, listKey) < int(values.size()) - 1)
        fail("the list's last index is not found");
    // Read in one call, the entries give what find() gives, and in order.
    int next = 0;
    doc.findEach(section, listKey, int(values.size()), [&](int i, QString& value) {
        if (i != next++)
            fail("an entry read in one call is missed or out of order");
        if (value != values.at(i))
            fail("an entry read in one call reads otherwise");
    });
    if (next != int(values.size()))
        fail("an entry read in one call is missed");
}

int fuzzList(unsigned pick, const QString& value, const QByteArray& file) {
    settings::ini::Document doc = initest::parse(file);
    const std::vector<Entry> before = readAll(doc);
    QString section = QStringLiteral("Fuzz");
    QString listKey = QStringLiteral("New");
    if (!before.empty() && (pick & 1) == 0) {
        const Entry& e = before[(pick >> 1) % before.size()];
        section = e.section;
        const qsizetype dot = e.key.lastIndexOf(u'.');
        listKey = dot > 0 ? e.key.left(dot) : e.key;
    }
    const QStringList values = value.split(u'|');
    for (qsizetype i = 0; i < values.size(); ++i)
        doc.setStored(section, listKey + u'.' + QString::number(i), storedOf(values.at(i)));
    checkList(doc, before, section, listKey, values);
    const settings::ini::Document again = initest::parse(written(doc));
    checkList(again, before, section, listKey, values);
    return 0;
}

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Short allocation stacks and a small quarantine: most of a run's time otherwise goes to
// recording where each string was allocated. A finding replayed by the plain driver shows it all.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=2:quarantine_size_mb=16";
}
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const unsigned pick = data[0];
    size_t units = data[1];
    size_t at = 2;
    QString value;
    for (; units > 0 && at + 1 < size; --units, at += 2)
        value += QChar(char16_t(data[at] | (data[at + 1] << 8)));
    // As the store writes a value: a line break is a blank, and a value that would not read
    // back bare is quoted.
    for (QChar& c : value)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    const QString stored = storedOf(value);

    const QByteArray file(reinterpret_cast<const char*>(data + at), qsizetype(size - at));
    if (pick & 0x80)
        return fuzzList(pick, value, file);
    settings::ini::Document doc = initest::parse(file);
    const std::vector<Entry> before = readAll(doc);

    QString section = QStringLiteral("Fuzz");
    QString key = QStringLiteral("New.0");
    if (!before.empty() && (pick & 1) == 0) {
        const Entry& e = before[(pick >> 1) % before.size()];
        section = e.section;
        key = e.key;
    } else if (!before.empty() && (pick & 2) == 0) {
        section = before[(pick >> 2) % before.size()].section;
    }
    doc.setStored(section, key, stored);
    checkOthers(doc, before, section, key, value);

    const QByteArray out = written(doc);
    const settings::ini::Document again = initest::parse(out);
    checkOthers(again, before, section, key, value);
    return 0;
}
