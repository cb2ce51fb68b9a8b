# One helper per kind of target: they set the language standard, warnings, symbol visibility
# and RPATH the same way everywhere.
include_guard(GLOBAL)
include(GenerateExportHeader)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_AUTOMOC ON)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_SKIP_BUILD_RPATH OFF)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
# Programs and libraries lie side by side, in the build tree and in the installed product
# folder alike: $ORIGIN alone finds them (a "../lib" entry would name a folder outside the
# product folder that the loader searches first).
set(CMAKE_INSTALL_RPATH "$ORIGIN")
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# AUTOMOC only for targets that have something for moc: it looks at a target's sources and, for
# each, the header of the same name beside it, as moc itself would. Most targets (every test but
# two) have nothing, and their scan and empty moc file are a good share of a clean build.
function(kq_automoc_where_needed target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      return()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE path)
    if(NOT EXISTS "${path}")
      return() # made by the build: moc may be needed
    endif()
    set(candidates "${path}")
    if(path MATCHES "\\.(cpp|cc|cxx)$")
      cmake_path(REMOVE_EXTENSION path LAST_ONLY OUTPUT_VARIABLE stem)
      list(APPEND candidates "${stem}.h" "${stem}.hpp" "${stem}_p.h")
    endif()
    foreach(candidate IN LISTS candidates)
      if(EXISTS "${candidate}")
        file(STRINGS "${candidate}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA"
             LIMIT_COUNT 1)
        if(hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Decides once every directory has added its sources to the target.
function(kq_defer_automoc target)
  # A deferred call reads its arguments when it runs: the name goes in now, as text.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL kq_automoc_where_needed [[${target}]])")
endfunction()

# The warnings every target of ours is built with (and AUTOMOC where needed).
function(kq_set_warnings target)
  kq_defer_automoc(${target})
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wformat=2 -Wimplicit-fallthrough -Wno-unused-parameter)
  if(KQ_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # Qt: no implicit narrowing of QString to char*, no Q_FOREACH
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_TO_ASCII QT_NO_FOREACH
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# kq_add_library(name SHARED|STATIC [EXPORT_BASE BASE] [SOURCES ...])
# A shared library exports only what is marked with BASE_EXPORT from the generated
# header <name>_export.h.
function(kq_add_library name kind)
  cmake_parse_arguments(ARG "" "EXPORT_BASE" "SOURCES" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  kq_set_warnings(${name})
  if(ARG_EXPORT_BASE)
    generate_export_header(${name} BASE_NAME ${ARG_EXPORT_BASE}
      EXPORT_FILE_NAME ${CMAKE_BINARY_DIR}/generated/${name}_export.h)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()

# kq_add_c_library(name [SOURCES ...]): a shared library for other programs, exporting plain C
# functions (marked with <NAME>_EXPORT) and hiding everything else.
function(kq_add_c_library name)
  cmake_parse_arguments(ARG "" "EXPORT_BASE" "SOURCES" ${ARGN})
  if(NOT ARG_EXPORT_BASE)
    string(TOUPPER ${name} ARG_EXPORT_BASE)
  endif()
  kq_add_library(${name} SHARED EXPORT_BASE ${ARG_EXPORT_BASE} SOURCES ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# kq_add_program(name [GUI] SOURCES ...)
function(kq_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kq_set_warnings(${name})
endfunction()

# The compile options of test code (kq_add_test, and the test headers' precompiled form).
function(kq_set_test_options target)
  kq_set_warnings(${target})
  # gtest's macros declare locals that table lambdas would shadow.
  target_compile_options(${target} PRIVATE -Wno-shadow)
  # Test code is built with the address sanitizer alone when the build sanitizes: the checks for
  # undefined behaviour stay on the product's code, which the tests drive; on the test code's
  # own they would cost a third of its build.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# kq_add_test(name SOURCES ... [LIBS ...] [GUI] [DATABASE [BESIDE_OTHERS | SERIAL]] [TIMEOUT s]
#             [PROCESSES n])
#   The program's cases run in one process, a ctest test named after the program; with
#   PROCESSES n in n processes that take every n-th case each (gtest's sharding), ctest tests
#   <name>.0 to <name>.<n-1>, for a program whose cases take long together. The cases of one
#   process share its folders and databases, as when the program is run by hand. TIMEOUT is
#   each process's.
#   GUI            the test main makes a QApplication (offscreen unless QT_QPA_PLATFORM is set)
#   DATABASE       the tests need the throwaway servers of scripts/testdb (fixture testdb). Each
#                  test process gets databases of its own on both servers and SQLite files of its
#                  own, which the test data sources KQ_*_Left/Right name (tests/support/
#                  processdatabases.h), so the tests run beside each other
#   BESIDE_OTHERS  database tests that touch only tables, files and data sources of their own
#                  names: they use the servers' shared left and right databases (no databases of
#                  their own to make) and run beside the others
#   SERIAL         database tests that look at or change what is the whole server's (sessions of
#                  others, server settings, users): on databases of their own, one at a time
function(kq_add_test name)
  cmake_parse_arguments(ARG "GUI;DATABASE;BESIDE_OTHERS;SERIAL" "TIMEOUT;PROCESSES" "SOURCES;LIBS"
    ${ARGN})
  if(ARG_BESIDE_OTHERS AND ARG_SERIAL)
    message(FATAL_ERROR "kq_add_test(${name}): BESIDE_OTHERS and SERIAL exclude each other")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  kq_set_test_options(${name})
  if(TARGET kqtestpch)
    target_precompile_headers(${name} REUSE_FROM kqtestpch)
  endif()
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE kqtestmain_gui)
  else()
    target_link_libraries(${name} PRIVATE kqtestmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_DATABASE)
    # The test main points ODBCINI and ODBCSYSINI at the private files of scripts/testdb, or at
    # this process's own data sources.
    list(APPEND props FIXTURES_REQUIRED testdb)
    if(NOT ARG_BESIDE_OTHERS)
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/owndatabases.cpp)
    endif()
    if(ARG_SERIAL)
      list(APPEND props RESOURCE_LOCK testdb)
    endif()
  elseif(ARG_BESIDE_OTHERS OR ARG_SERIAL)
    message(FATAL_ERROR "kq_add_test(${name}): BESIDE_OTHERS and SERIAL go with DATABASE")
  endif()
  # A process per case cost a third of the whole run in starting processes and making their
  # databases.
  if(NOT ARG_PROCESSES OR ARG_PROCESSES EQUAL 1)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
  else()
    # The long programs start first, also where ctest has no times of an earlier run.
    list(APPEND props COST ${ARG_PROCESSES}00)
    math(EXPR last "${ARG_PROCESSES} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}.${i} COMMAND ${name})
      set_tests_properties(${name}.${i} PROPERTIES ${props}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_PROCESSES};GTEST_SHARD_INDEX=${i}")
    endforeach()
  endif()
endfunction()

# kq_run_after_program(test program): the test runs once every ctest test of the program's own
# runs (`program`, or its processes `program.0`, `program.1`, ...) has ended, when both are
# selected: a second run of a program whose cases use tables of their own (BESIDE_OTHERS) with
# other settings must not meet its first run's tables.
function(kq_run_after_program test program)
  set(before "")
  if(TEST ${program})
    list(APPEND before ${program})
  endif()
  foreach(i RANGE 31)
    if(TEST ${program}.${i})
      list(APPEND before ${program}.${i})
    endif()
  endforeach()
  set_property(TEST ${test} APPEND PROPERTY DEPENDS ${before})
endfunction()
