# Cross build for Windows x86-64 with Debian's MinGW-w64 (posix thread model,
# so std::thread and std::mutex work). Programs link the compiler's runtime
# statically and import Windows system DLLs only.
#
# RQ58_MINGW_PREFIX names the folder holding the image libraries built for
# MinGW (tools/setup/build-windows makes it).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Looked for by the framework's and our own CMake files, never on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${RQ58_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The framework's and xsimd's CMake packages are the host's (the framework's
# modules are sources, its helper program runs on the host; xsimd is headers):
# they sit in the host's library folder, which a cross build does not search.
file(GLOB juce_package_dirs /usr/lib/*/cmake/JUCE-*)
file(GLOB xsimd_package_dirs /usr/lib/*/cmake/xsimd)
if(juce_package_dirs)
    list(GET juce_package_dirs 0 JUCE_DIR)
endif()
if(xsimd_package_dirs)
    list(GET xsimd_package_dirs 0 xsimd_DIR)
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine (tests/windows/run-under-wine).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/run-under-wine)
