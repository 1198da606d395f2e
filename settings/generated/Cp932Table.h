// SPDX-License-Identifier: MIT
#pragma once
// Code page 932 as constant tables, so that nothing is built code by code at start.

#include <QtGlobal>

namespace settings::text::cp932 {

struct Preferred {
    char16_t character;
    quint16 bytes; // lead byte * 256 + trail byte
};

extern const char16_t kSingle[256];
extern const signed char kRow[256];
extern const char16_t kPairs[60][189];
extern const Preferred kPreferred[];
extern const int kPreferredCount;

} // namespace settings::text::cp932
