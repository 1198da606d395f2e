# SPDX-License-Identifier: MIT
# The Windows tests run under Wine: ctest starts each through the wrapper `run`, which uses the
# build's own Wine prefix (a Japanese system, so its ANSI code page is 932), finds the Qt and MinGW
# DLLs through WINEPATH and hands QtTest's report, which Wine's console does not show, to ctest.
# The fixture wine_prefix makes the prefix where it is missing and keeps one Wine server running
# for the whole run; wine_server_end ends it.
set(MIRELO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(mirelo_wine_dll_dirs ${MIRELO_QT_BINS})
foreach(dll ${MIRELO_MINGW_RUNTIME})
    get_filename_component(dir ${dll} DIRECTORY)
    list(APPEND mirelo_wine_dll_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES mirelo_wine_dll_dirs)
list(JOIN mirelo_wine_dll_dirs ":" MIRELO_WINE_DLL_DIRS)
set(MIRELO_WINE_SETTINGS ${CMAKE_BINARY_DIR}/wine-settings.sh)
file(CONFIGURE OUTPUT ${MIRELO_WINE_SETTINGS} @ONLY CONTENT
"# Written by CMake (tests/wine/Wine.cmake): where this build's Windows tests find their parts.
wine_prefix='@MIRELO_WINE_PREFIX@'
wine_dll_dirs='@MIRELO_WINE_DLL_DIRS@'
wine_qt_plugins='@MIRELO_QT_PLUGINS@'
")
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/run ${MIRELO_WINE_SETTINGS})

# mirelo_wine_test NAME: the test NAME (a QtTest program) runs under Wine, offscreen, in the
# fixture's prefix. The tests' reference converter comes from include/ (Windows has no iconv).
function(mirelo_wine_test name)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/wine/include)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        FIXTURES_REQUIRED wine_prefix
        TIMEOUT 120)
endfunction()
