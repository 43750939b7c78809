# The window layer's conformance suite on its Win32 backend: cross-built with mingw-w64 into
# build/win32 and run under Wine on a private X server, when the compiler and Wine are there
# (scripts/setup installs both).
find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(WINE wine)
if(NOT MINGW_CXX OR NOT WINE)
  message(WARNING "No Win32 window layer suite: x86_64-w64-mingw32-g++-posix or wine is missing")
  return()
endif()

include(ExternalProject)
set(WIN32_BUILD ${CMAKE_BINARY_DIR}/win32)
ExternalProject_Add(win32_window_layer
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/shell/win32
  BINARY_DIR ${WIN32_BUILD}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  # Few jobs: the main build runs its own beside it.
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${WIN32_BUILD} -j 3
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

add_test(NAME win_conformance_win32
  COMMAND ${PROJECT_SOURCE_DIR}/shell/win32/run_under_wine ${WIN32_BUILD}/wineprefix
          ${WIN32_BUILD}/win_conformance_win32.exe)
# Wine's first start makes its prefix, which takes a while on a loaded machine.
set_tests_properties(win_conformance_win32 PROPERTIES RESOURCE_LOCK xvfb_run TIMEOUT 900)
