# mingw-w64.cmake -- CMake toolchain file for a Windows (x86-64) build
# with Debian's mingw-w64 cross compilers.
#
#   cmake -S . -B out/windows -DCMAKE_TOOLCHAIN_FILE=tests/install/mingw-w64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NIVORA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NIVORA_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${NIVORA_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${NIVORA_MINGW_PREFIX}-windres)
