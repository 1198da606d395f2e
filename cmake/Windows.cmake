# SPDX-License-Identifier: MIT
# The Windows build (cross-compiled, see tools/build-windows): the folders that build for Windows,
# and the program as Windows users meet it (packaging/windows). The Linux desktop files, X11 and
# the POSIX-only folders stay out.
if(NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_HOST_WIN32)
    message(FATAL_ERROR "a Windows build here is a cross build: configure with "
        "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake (tools/build-windows does)")
endif()
# mirelo.exe's icon and version record (packaging/windows).
enable_language(RC)

# What mirelo.exe and the tests need beside them on Windows, for the tests under Wine and for the
# packages: MinGW's C++ runtime, and Qt's DLLs and plugins from the Qt this build uses.
set(MIRELO_MINGW_RUNTIME)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${dll}")
    endif()
    list(APPEND MIRELO_MINGW_RUNTIME ${path})
endforeach()
set(MIRELO_QT_BINS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
set(MIRELO_QT_PLUGINS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
if(NOT EXISTS ${MIRELO_QT_BINS}/Qt6Core.dll)
    message(FATAL_ERROR "no Qt6Core.dll in ${MIRELO_QT_BINS}: CMAKE_PREFIX_PATH must name a Qt "
        "built for Windows (tools/build-windows builds one)")
endif()

add_subdirectory(compose)
add_subdirectory(platform)
add_subdirectory(settings)
add_subdirectory(instance)
add_subdirectory(app)
add_subdirectory(packaging/windows)
