# veloran_test(<name> LABEL <unit|scenario> SOURCES ... [LIBS ...])
# One GoogleTest executable whose cases are registered with ctest under the given label.
# While several developers work in one tree, a test folder may list a file not written yet:
# with VELORAN_ALLOW_MISSING_SOURCES (on by default for local builds, off in setup.sh and CI)
# that target is skipped with a warning instead of failing the whole configure.
option(VELORAN_ALLOW_MISSING_SOURCES "Skip test targets whose sources are missing" ON)
function(veloran_sources_present out)
  set(ok TRUE)
  foreach(src ${ARGN})
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    if(NOT EXISTS "${src}")
      set(ok FALSE)
      if(VELORAN_ALLOW_MISSING_SOURCES)
        message(WARNING "skipping a target of ${CMAKE_CURRENT_SOURCE_DIR}: ${src} does not exist")
      else()
        message(FATAL_ERROR "${src} does not exist")
      endif()
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

function(veloran_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  veloran_sources_present(present ${T_SOURCES})
  if(NOT present)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock veloran_warnings)
  target_compile_definitions(${name} PRIVATE
    VELORAN_CONTENT_DIR="${VELORAN_CONTENT_DIR}"
    VELORAN_TEST_DIR="${CMAKE_SOURCE_DIR}/tests")
  gtest_discover_tests(${name} PROPERTIES LABELS ${T_LABEL}
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy"
    DISCOVERY_TIMEOUT 60)
endfunction()

# veloran_benchmark(<name> SOURCES ... [LIBS ...])
# A Google Benchmark executable; ctest runs it briefly (label benchmark) so it stays working.
function(veloran_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  veloran_sources_present(present ${B_SOURCES})
  if(NOT present)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark veloran_warnings)
  target_compile_definitions(${name} PRIVATE VELORAN_CONTENT_DIR="${VELORAN_CONTENT_DIR}"
                             VELORAN_TEST_DIR="${CMAKE_SOURCE_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(${name} PROPERTIES LABELS benchmark
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt, in name order.
function(veloran_add_subfolders)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
