// SPDX-License-Identifier: MIT
// A list's entries where they follow one another, as a list is written: found line after line,
// their keys compared byte for byte, without building them or asking the index.
#include "Index.h"

#include "Syntax.h"

namespace settings::ini {

Index::ListKey::ListKey(QStringView key) : text(key) {
    bool ascii = true;
    for (QChar c : key)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        own = key.toLatin1();
        bytes = own;
    }
}

namespace {

// Short names compare faster in a loop than through a call.
bool sameBytes(const char* a, const char* b, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

bool Index::startsWithKey(const Name& name, const ListKey& key) const {
    const qsizetype k = key.text.size();
    if (!key.bytes.isEmpty() && sameBytes(name.bytes, key.bytes.data(), k))
        return true;
    return sameName(Name{name.bytes, k, name.utf8, true}, key.text);
}

bool Index::isEntry(const Line& line, const ListKey& key, const char* digits, qsizetype n) const {
    const qsizetype k = key.text.size();
    if (line.kind != Kind::Entry || !line.asciiName || line.nameLength != quint32(k + 1 + n))
        return false;
    const Name name = nameOf(line);
    return name.bytes[k] == '.' && sameBytes(name.bytes + k + 1, digits, n) &&
           startsWithKey(name, key);
}

bool Index::mayBeListEntry(const Line& line, const ListKey& key) const {
    if (!line.asciiName)
        return true;
    const qsizetype k = key.text.size();
    if (line.nameLength <= quint32(k + 1))
        return false;
    const Name name = nameOf(line);
    if (name.bytes[k] != '.')
        return false;
    for (qsizetype i = k + 1; i < name.size; ++i)
        if (name.bytes[i] < '0' || name.bytes[i] > '9')
            return false;
    return startsWithKey(name, key);
}

// Each entry found is the first of its key: the lines before it are either the list's entries
// found before it, or lines no key of the list can be on.
int Index::findInOrder(int section, const ListKey& key, int n, const Found& found,
                       bool& asStored) const {
    quint32 at = sections_[section].begin;
    const quint32 end = fileEnd(section);
    QString value;
    // The digits of i, counted up in place (5 of the 38 ms five lists of 100,000 entries took
    // to be found and decoded, against dividing each i anew).
    char buffer[12] = "0";
    char* const digitsEnd = buffer + sizeof buffer;
    char* digits = digitsEnd - 1;
    *digits = '0';
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            char* d = digitsEnd - 1;
            while (d >= digits && *d == '9')
                *d-- = '0';
            if (d < digits)
                *(digits = d) = '1';
            else
                ++*d;
        }
        for (;; ++at) {
            if (at == end)
                return n; // no later line holds a key of the list
            const Line& line = lines_[at];
            if (line.kind != Kind::Entry || line.nameLength == 0)
                continue;
            if (isEntry(line, key, digits, digitsEnd - digits))
                break;
            if (mayBeListEntry(line, key))
                return i; // out of order, or a name that must be decoded to be told
        }
        lastFound_ = at;
        asStored &= valueAt(lines_[at], &value);
        found(i, value);
        ++at;
    }
    return n;
}

qint64 Index::findInChain(int section, QStringView name) const {
    Chain& chain = chain_;
    if (chain.section != section || QStringView(chain.next) != name) {
        QStringView head;
        if (listIndexOf(name, &head) != 0 || extrasOf(section))
            return -1;
        const ListKey key(head);
        chain = Chain{section, head.toString(), key.own, name.toString(), sections_[section].begin};
    }
    const ListKey key(chain.key, chain.bytes);
    const qsizetype prefix = chain.key.size() + 1;
    const qsizetype digits = chain.next.size() - prefix;
    char buffer[12];
    for (qsizetype k = 0; k < digits; ++k)
        buffer[k] = char(chain.next[prefix + k].unicode());
    for (const quint32 end = fileEnd(section); chain.at < end; ++chain.at) {
        const Line& line = lines_[chain.at];
        if (line.kind != Kind::Entry || line.nameLength == 0)
            continue;
        if (isEntry(line, key, buffer, digits)) {
            // The next key: its digits counted up in place.
            qsizetype d = chain.next.size() - 1;
            while (d >= prefix && chain.next[d] == u'9')
                chain.next[d--] = u'0';
            if (d < prefix)
                chain.next.insert(prefix, u'1');
            else
                chain.next[d] = QChar(chain.next[d].unicode() + 1);
            lastFound_ = chain.at;
            return chain.at++;
        }
        if (mayBeListEntry(line, key))
            break;
    }
    chain.section = -1;
    return -1;
}

} // namespace settings::ini
