// SPDX-License-Identifier: MIT
#pragma once
// The tests' reference converter on Windows, which has no iconv: the few conversions the tests ask
// for (between CP932, UTF-8 and UTF-16LE), made whole by the system's own code pages, so that the
// project's tables are checked against Windows' code page 932 there. Only this build's tests see
// this header (tests/wine/Wine.cmake).

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

struct MireloIconv {
    int from; // a code page, or 1200 for UTF-16LE
    int to;
};
using iconv_t = MireloIconv*;

namespace mirelo_iconv {

constexpr int utf16 = 1200;

inline int codePageOf(const char* name) {
    if (std::strcmp(name, "CP932") == 0)
        return 932;
    if (std::strcmp(name, "UTF-8") == 0)
        return CP_UTF8;
    if (std::strcmp(name, "UTF-16LE") == 0)
        return utf16;
    return -1;
}

// The text in UTF-16, or false where a byte sequence is no character of the code page.
inline bool decode(int page, const char* in, size_t size, std::wstring* out) {
    if (page == utf16) {
        if (size % 2)
            return false;
        out->assign(reinterpret_cast<const wchar_t*>(in), size / 2);
        return true;
    }
    if (size == 0) {
        out->clear();
        return true;
    }
    const int n = MultiByteToWideChar(UINT(page), MB_ERR_INVALID_CHARS, in, int(size), nullptr, 0);
    if (n <= 0)
        return false;
    out->resize(size_t(n));
    return MultiByteToWideChar(UINT(page), MB_ERR_INVALID_CHARS, in, int(size), out->data(), n) ==
           n;
}

// The bytes in the code page, or false where a character has none (no best-fit stand-ins).
inline bool encode(int page, const std::wstring& text, std::string* out) {
    if (page == utf16) {
        out->assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        return true;
    }
    if (text.empty()) {
        out->clear();
        return true;
    }
    const bool utf8 = page == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* usedDefault = utf8 ? nullptr : &defaulted;
    const int n = WideCharToMultiByte(UINT(page), flags, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, usedDefault);
    if (n <= 0 || defaulted)
        return false;
    out->resize(size_t(n));
    return WideCharToMultiByte(UINT(page), flags, text.data(), int(text.size()), out->data(), n,
                               nullptr, usedDefault) == n &&
           !defaulted;
}

} // namespace mirelo_iconv

inline iconv_t iconv_open(const char* to, const char* from) {
    const int t = mirelo_iconv::codePageOf(to);
    const int f = mirelo_iconv::codePageOf(from);
    if (t < 0 || f < 0) {
        errno = EINVAL;
        return iconv_t(-1);
    }
    return new MireloIconv{f, t};
}

inline int iconv_close(iconv_t cd) {
    delete cd;
    return 0;
}

// Converts the whole input at once: a sequence that does not convert fails the call (EILSEQ) and
// leaves the input untouched.
inline size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    if (!in || !*in)
        return 0;
    std::wstring text;
    std::string bytes;
    if (!mirelo_iconv::decode(cd->from, *in, *inLeft, &text) ||
        !mirelo_iconv::encode(cd->to, text, &bytes)) {
        errno = EILSEQ;
        return size_t(-1);
    }
    if (bytes.size() > *outLeft) {
        errno = E2BIG;
        return size_t(-1);
    }
    std::memcpy(*out, bytes.data(), bytes.size());
    *out += bytes.size();
    *outLeft -= bytes.size();
    *in += *inLeft;
    *inLeft = 0;
    return 0;
}
