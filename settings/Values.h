// SPDX-License-Identifier: MIT
#pragma once
// The text of the store's values, as plain functions: the fences a string is wrapped in, the
// integers and their decimal text, and values kept to one line.

#include <QString>
#include <QStringView>

enum TIniStoreFence { fnDoubleQuote, fnParenthesis, fnVer11Mode, fnNone };

namespace settings {

// A line break inside a value, section or key would end the line and corrupt the file's
// structure; each one (CRLF, CR or LF) is stored as one blank instead. Holds a view of the text
// itself when it has no break, which is nearly always.
class OneLine {
public:
    explicit OneLine(QStringView text);
    OneLine(const OneLine&) = delete;
    OneLine& operator=(const OneLine&) = delete;
    QStringView view() const { return view_; }

private:
    QString fixed_;
    QStringView view_;
};

QString oneLine(QStringView text);

// Decimal digits of value, written into buffer (at least 11 units); returns the text.
QStringView decimal(int value, char16_t* buffer);

// Leading spaces, then a signed decimal or "$" with hexadecimal digits ("0x" counting as "$"
// when more follows); the whole text must be used and the value must fit in 32 bits
// (hexadecimal as a bit pattern). Anything else gives def.
int toInteger(QStringView text, int def);

// text between the fence's pair: double quotes, or "｢" and "｣" (fnParenthesis and fnVer11Mode).
QString wrap(QStringView text, TIniStoreFence fence);
// At most one pair removed: quotes under fnDoubleQuote or fnVer11Mode, "｢" and "｣" under
// fnParenthesis or fnVer11Mode. The tests are on characters, so a double-byte character is never
// taken for a bracket.
QStringView unwrap(QStringView text, TIniStoreFence fence);

// The text a value is stored as after "=", so that a read gives it back: on one line, wrapped in
// the fence, and in double quotes where the reader would otherwise trim or unquote it (outer
// blanks, or a value that itself starts and ends with a matching quote). A view of the value
// itself in the common case, with no fence and nothing to protect.
class StoredText {
public:
    StoredText(QStringView value, TIniStoreFence fence);
    StoredText(const StoredText&) = delete;
    StoredText& operator=(const StoredText&) = delete;
    QStringView view() const { return view_; }

private:
    OneLine line_;
    QString fenced_;
    QStringView view_;
};

} // namespace settings
