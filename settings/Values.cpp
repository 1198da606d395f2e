// SPDX-License-Identifier: MIT
#include "Values.h"

namespace settings {

namespace {

// Turns strings and integers into the text a settings line keeps, and back. StoredText brings a
// value to one line through OneLine, and protect then wraps it and undoes the wrapping as a reader
// would, to see whether the value survives. toInteger takes a text whole or gives the caller's
// default.
const QChar kOpenBracket(0xFF62);  // "｢", byte 0xA2 in code page 932
const QChar kCloseBracket(0xFF63); // "｣", byte 0xA3

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

void OneLine::fix() {
    if (view_.indexOf(u'\n') < 0 && view_.indexOf(u'\r') < 0)
        return; // a unit below U+000E, not a line break
    fixed_ = view_.toString();
    // The pair goes first: "a\r\nb" becomes "a b", where replacing CR and LF singly would leave
    // two blanks.
    fixed_.replace(QLatin1String("\r\n"), QLatin1String(" "));
    fixed_.replace(u'\r', u' ');
    fixed_.replace(u'\n', u' ');
    // The view now points into this object's own string, so a copied object's view would point
    // into the other one.
    view_ = fixed_;
}

QString oneLine(QStringView text) {
    return OneLine(text).view().toString();
}

int toInteger(QStringView text, int def) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool hex = false;
    // "0x" counts only at the very start: " 0x10" goes the decimal way and gives def at the x,
    // while " $10" gives 16.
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
            // Tested after each digit, so value cannot overflow 64 bits however long the text is.
            if (value > 0xFFFFFFFFull)
                return def;
        }
        // "$FFFFFFFF" gives -1.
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
        // Lets 2147483648 through for the sake of "-2147483648"; without the minus the last line
        // turns it into def.
        if (value > 2147483648ull)
            return def;
    }
    if (negative)
        return int(-qint64(value));
    return value > 2147483647ull ? def : int(value);
}

QString wrap(QStringView text, TIniStoreFence fence) {
    switch (fence) {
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

QStringView unwrap(QStringView text, TIniStoreFence fence) {
    // A lone quote is both first and last character, and stays a value.
    if (text.size() < 2)
        return text;
    const QChar first = text.front();
    const QChar last = text.back();
    if (first == u'"' && last == u'"' && (fence == fnDoubleQuote || fence == fnVer11Mode))
        return text.mid(1, text.size() - 2);
    if (first == kOpenBracket && last == kCloseBracket &&
        (fence == fnParenthesis || fence == fnVer11Mode))
        return text.mid(1, text.size() - 2);
    return text;
}

void StoredText::protect(TIniStoreFence fence) {
    const QStringView text = line_.view();
    fenced_ = wrap(text, fence);
    // Under fnDoubleQuote the value "a", quotes included, is wrapped to ""a"". valueOf takes one
    // pair and unwrap the other, leaving a bare a, so a third pair is added.
    if (unwrap(settings::ini::valueOf(fenced_), fence) != text)
        fenced_ = u'"' + fenced_ + u'"';
    view_ = fenced_;
}

} // namespace settings
