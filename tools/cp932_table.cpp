// SPDX-License-Identifier: MIT
// Writes settings/generated/Cp932Table.cpp (to the file named by its argument, else to standard
// output) from glibc's CP932 converter. The build does it on demand:
//   cmake --build build --target cp932_table
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <map>
#include <vector>
int main(int argc, char** argv) {
    if (argc > 1 && !std::freopen(argv[1], "w", stdout)) {
        std::perror(argv[1]);
        return 1;
    }
    iconv_t in = iconv_open("UTF-16LE", "CP932");
    auto one = [&](const char* b, size_t n, char16_t* u, bool* inc) {
        iconv(in, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(b);
        char* op = (char*)u;
        size_t il = n, ol = 2;
        bool ok = iconv(in, &ip, &il, &op, &ol) != size_t(-1);
        *inc = !ok && errno == EINVAL;
        return ok && il == 0 && ol == 0;
    };
    std::vector<unsigned> dec(65536, 0xFFFF);
    bool lead[256] = {};
    char16_t u;
    bool inc;
    for (unsigned b = 0; b < 256; ++b) {
        char c = char(b);
        if (one(&c, 1, &u, &inc))
            dec[b] = u;
        lead[b] = inc;
    }
    for (unsigned b = 0; b < 256; ++b)
        if (lead[b])
            for (unsigned t = 0; t < 256; ++t) {
                char p[2] = {char(b), char(t)};
                if (one(p, 2, &u, &inc))
                    dec[(b << 8) | t] = u;
            }
    // trail range check
    unsigned tmin = 255, tmax = 0, nlead = 0;
    for (unsigned b = 0; b < 256; ++b)
        if (lead[b]) {
            ++nlead;
            for (unsigned t = 0; t < 256; ++t)
                if (dec[(b << 8) | t] != 0xFFFF) {
                    if (t < tmin)
                        tmin = t;
                    if (t > tmax)
                        tmax = t;
                }
        }
    fprintf(stderr, "leads %u trail %x..%x\n", nlead, tmin, tmax);
    for (unsigned b = 0; b < 256; ++b)
        if (lead[b] && dec[b] != 0xFFFF)
            fprintf(stderr, "lead with single %x\n", b);
    // encoder preference for duplicates
    std::vector<unsigned> enc(65536, 0xFFFF);
    std::vector<unsigned> dups;
    for (unsigned i = 0; i < 65536; ++i) {
        unsigned c = dec[i];
        if (c == 0xFFFF)
            continue;
        if (enc[c] == 0xFFFF)
            enc[c] = i;
        else
            dups.push_back(c);
    }
    iconv_t out = iconv_open("CP932", "UTF-16LE");
    std::map<unsigned, unsigned> pref;
    for (unsigned c : dups) {
        iconv(out, nullptr, nullptr, nullptr, nullptr);
        char16_t cc = char16_t(c);
        char buf[4];
        char* ip = (char*)&cc;
        char* op = buf;
        size_t il = 2, ol = 4;
        if (iconv(out, &ip, &il, &op, &ol) == size_t(-1))
            continue;
        size_t n = 4 - ol;
        unsigned idx = n == 1   ? (unsigned char)buf[0]
                       : n == 2 ? ((unsigned char)buf[0] << 8) | (unsigned char)buf[1]
                                : 65536;
        if (idx < 65536 && dec[idx] == c && enc[c] != idx)
            pref[c] = idx;
    }
    for (unsigned b = 0; b < 128; ++b)
        if (dec[b] != b)
            fprintf(stderr, "ascii differs %x\n", b);
    fprintf(stderr, "dups %zu overrides %zu\n", dups.size(), pref.size());
    // output
    printf("// SPDX-License-Identifier: MIT\n// Code page 932 as glibc's iconv reads it, made by "
           "tools/cp932_table.cpp (do not edit):\n// cmake --build build --target cp932_table "
           "writes it again.\n\n#include \"Cp932Table.h\"\n\nnamespace "
           "settings::text::cp932 {\n\n");
    printf("// What each byte reads as alone, 0xFFFF for none; lead bytes of double-byte "
           "characters have none.\nconst char16_t kSingle[256] = {\n");
    for (unsigned b = 0; b < 256; ++b)
        printf("%s0x%04X,%s", b % 10 == 0 ? "    " : " ", dec[b],
               b % 10 == 9 || b == 255 ? "\n" : "");
    printf("};\n\n// The row of kPairs for a lead byte, -1 for any other byte.\nconst signed char "
           "kRow[256] = {\n");
    {
        int r = 0;
        for (unsigned b = 0; b < 256; ++b) {
            printf("%s%d,%s", b % 16 == 0 ? "    " : " ", lead[b] ? r : -1,
                   b % 16 == 15 ? "\n" : "");
            if (lead[b])
                ++r;
        }
    }
    printf("};\n\n");
    // rows
    int row = 0;
    printf("// What a lead byte (row kRow[lead]) and a trail byte 0x40 to 0xFC read as, 0xFFFF for "
           "none.\nconst char16_t kPairs[%u][189] = {\n",
           nlead);
    for (unsigned b = 0; b < 256; ++b)
        if (lead[b]) {
            printf("    {\n        // %02X\n", b);
            for (unsigned t = 0x40; t <= 0xFC; ++t) {
                unsigned k = t - 0x40;
                printf("%s0x%04X,%s", k % 10 == 0 ? "        " : " ", dec[(b << 8) | t],
                       k % 10 == 9 || t == 0xFC ? "\n" : "");
            }
            printf("    },\n");
            ++row;
        }
    printf("};\n\n// Characters that several byte pairs read as, with the pair that writing them "
           "uses.\nconst Preferred kPreferred[] = {\n");
    int k = 0;
    for (auto& p : pref) {
        printf("%s{0x%04X, 0x%04X},%s", k % 5 == 0 ? "    " : " ", p.first, p.second,
               k % 5 == 4 || k + 1 == (int)pref.size() ? "\n" : "");
        ++k;
    }
    printf("};\nconst int kPreferredCount = int(sizeof kPreferred / sizeof kPreferred[0]);\n\n} // "
           "namespace settings::text::cp932\n");
}
