// SPDX-License-Identifier: MIT
#include "History.h"

namespace compose {

bool sameEntry(const QString& a, const QString& b) {
    // Simple case folding, character by character: no width, kana or compatibility folding.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int indexOfEntry(const QStringList& entries, const QString& text) {
    for (int i = 0; i < entries.size(); ++i)
        if (sameEntry(entries.at(i), text))
            return i;
    return -1;
}

bool enterAdds(QChar key, const QString& text, const QStringList& entries) {
    return key.unicode() == EnterKey && !text.isEmpty() && !holdsEntry(entries, text);
}

bool fontHistoryTakes(bool optionTicked, const QString& copied, const QStringList& entries) {
    return optionTicked && !copied.isEmpty() && !holdsEntry(entries, copied);
}

} // namespace compose
