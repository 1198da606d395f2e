// SPDX-License-Identifier: MIT
#pragma once
// The rules shared by the five history lists: when a list holds a text, and when Enter adds one.

#include <QChar>
#include <QString>
#include <QStringList>

namespace compose {

// The Enter key as the key-press handlers receive it.
inline constexpr char16_t EnterKey = 13;

// Two entries are the same when they differ at most in letter case. Full-width letters, Greek and
// Cyrillic fold with their case pairs; nothing else folds, so full-width and half-width forms,
// hiragana and katakana, stay different.
bool sameEntry(const QString& a, const QString& b);

// The index of the first entry that is the same as text, or -1.
int indexOfEntry(const QStringList& entries, const QString& text);

inline bool holdsEntry(const QStringList& entries, const QString& text) {
    return indexOfEntry(entries, text) >= 0;
}

// Enter adds a text that is not empty and not held yet; any other key, or such a text, adds
// nothing and the key goes on.
bool enterAdds(QChar key, const QString& text, const QStringList& entries);

// The font tag history takes a copied tag while its option is ticked, when the tag is not empty
// and not held yet.
bool fontHistoryTakes(bool optionTicked, const QString& copied, const QStringList& entries);

} // namespace compose
