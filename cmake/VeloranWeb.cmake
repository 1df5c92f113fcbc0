# Settings of the WebAssembly build (emcmake cmake --preset web, see setup.sh web).
# The libraries come from web/build-deps.sh's prefix, named by CMAKE_PREFIX_PATH.
set(VELORAN_BUILD_TESTS OFF CACHE BOOL "Build tests and benchmarks" FORCE)
# HarfBuzz's package configuration refers to the Threads target.
find_package(Threads REQUIRED)
# pkg-config reads the prefix's package files only, never the machine's own.
list(GET CMAKE_PREFIX_PATH 0 veloran_web_prefix)
set(ENV{PKG_CONFIG_LIBDIR} "${veloran_web_prefix}/lib/pkgconfig:${veloran_web_prefix}/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# Emscripten's own SDL port stays out: the game links SDL2 built from Debian's source.
add_compile_options(-sUSE_SDL=0 -fexceptions
                    # libc++ 13 has only the experimental coroutine header, which clang 14 flags
                    -Wno-deprecated-experimental-coroutine
                    # Routine awaiters hand over to the next coroutine by symmetric transfer.
                    -mtail-call)
add_link_options(-sUSE_SDL=0 -fexceptions -mtail-call)

# The game's targets use the library names of the desktop build.
macro(veloran_web_library_aliases)
  foreach(pair "SDL2::SDL2=SDL2::SDL2-static")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 real)
    if(NOT TARGET ${name})
      add_library(${name} INTERFACE IMPORTED GLOBAL)
      target_link_libraries(${name} INTERFACE ${real})
    endif()
  endforeach()
  # stb_image_write: header-only in the prefix, its implementation compiled here.
  if(NOT TARGET stb)
    find_path(VELORAN_STB_INCLUDE_DIR stb/stb_image_write.h REQUIRED)
    add_library(stb STATIC "${CMAKE_SOURCE_DIR}/web/stb_image_write.c")
    target_include_directories(stb SYSTEM PUBLIC "${VELORAN_STB_INCLUDE_DIR}")
  endif()
endmacro()
