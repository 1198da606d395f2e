// SPDX-License-Identifier: MIT
// Loads the settings of one file the way the program's start does, and ends: run it under
// /usr/bin/time -v to see the peak memory a file of some shape costs, against a missing file.
//
//   build-bench/bench/bench_load_file FILE

#include <settings/IniStore.h>
#include <settings/SettingsFile.h>

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_load_file FILE\n");
        return 2;
    }
    TIniStore store;
    store.setFileName(QString::fromLocal8Bit(argv[1]));
    SettingsValues values;
    loadSettings(store, values);
    return 0;
}
