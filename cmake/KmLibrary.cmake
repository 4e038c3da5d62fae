# Precompiled headers. Nearly every unit includes the standard containers, Qt's core and painting
# classes and, in the tests, GoogleTest; those are compiled once per kind of target and reused by
# every other target of that kind. A kind is what the targets share: library or executable
# (position-independent code differs), widgets or not, test program or not, fuzzer
# instrumentation or not; the first target of a kind compiles the headers and the others reuse
# them (REUSE_FROM).
# km_add_library and km_add_test_program call this for their targets; a target made with plain
# add_library/add_executable calls km_precompile_headers(<target> [WIDGETS] [TEST]) itself.
# Only headers whose contents do not depend on which Qt modules a target links go in (so no
# <QTest>, which changes with QT_WIDGETS_LIB), and only headers every target of the kind can
# reach (so Qt Sql only for the tests, which all link it). KM_PCH is on by default with clang
# (test.sh's build, checked there); with GCC it is off unless asked for.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(km_pch_default ON)
else()
  set(km_pch_default OFF)
endif()
option(KM_PCH "Precompile the headers nearly every unit includes (default: on with clang)" ${km_pch_default})
set(KM_PCH_CORE
    <algorithm> <array> <cmath> <cstring> <functional> <limits> <map> <memory> <optional>
    <string> <utility> <vector>
    <QBuffer> <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
    <QIODevice> <QList> <QLocale> <QObject> <QPointer> <QRegularExpression> <QSet> <QString>
    <QStringList> <QTemporaryDir> <QVariant>
    <QColor> <QFont> <QFontMetrics> <QGuiApplication> <QImage> <QPainter> <QRect>)
set(KM_PCH_WIDGETS <QApplication> <QKeyEvent> <QMouseEvent> <QScrollBar> <QWidget>)
set(KM_PCH_TEST <gtest/gtest.h> <QSqlDatabase> <QSqlQuery>)
# km_fuzz_instrument(target): with KM_FUZZ, the target's units get libFuzzer's instrumentation
# (every library made with km_add_library, and the fuzz targets); the test programs and the
# benchmarks, which no fuzz target links, are built without it.
function(km_fuzz_instrument target)
  if(KM_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

function(km_precompile_headers target)
  cmake_parse_arguments(ARG "WIDGETS;TEST" "" "" ${ARGN})
  if(NOT KM_PCH)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set(kind lib)
  set(headers ${KM_PCH_CORE})
  if(type STREQUAL "EXECUTABLE")
    set(kind exe)
  endif()
  # The fuzzer's instrumentation must be the same in the header and in the units.
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options AND "-fsanitize=fuzzer-no-link" IN_LIST options)
    string(APPEND kind _fuzz)
  endif()
  if(ARG_WIDGETS)
    string(APPEND kind _widgets)
    list(APPEND headers ${KM_PCH_WIDGETS})
  endif()
  if(ARG_TEST)
    string(APPEND kind _test)
    list(APPEND headers ${KM_PCH_TEST})
  endif()
  get_property(owner GLOBAL PROPERTY KM_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${headers})
    set_property(GLOBAL PROPERTY KM_PCH_OWNER_${kind} ${target})
  endif()
endfunction()

# km_add_library(NAME DIR [WIDGETS] [EXCLUDE subdir...] LINK targets...)
# A library is every .cpp/.h below its folder; subfolders listed in EXCLUDE form targets of
# their own (the widget libraries), so that the engine libraries never pull in widgets; a file
# listed there (the program block of a program) is left out as well.
function(km_add_library name dir)
  cmake_parse_arguments(ARG "WIDGETS" "" "EXCLUDE;LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${ex}(/|$)")
  endforeach()
  # Units include each other by name ("kmTypes.h"), so every folder with headers is public.
  set(incdirs "${dir}")
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\.h$")
      get_filename_component(d "${s}" DIRECTORY)
      list(APPEND incdirs "${d}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES incdirs)
  set(have_cpp FALSE)
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\.cpp$")
      set(have_cpp TRUE)
    endif()
  endforeach()
  if(have_cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${incdirs})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    km_fuzz_instrument(${name})
    if(ARG_WIDGETS)
      km_precompile_headers(${name} WIDGETS)
    else()
      km_precompile_headers(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${incdirs})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# km_test_code_options(target): the test code itself is compiled without optimisation in a Debug
# build. Its long functions of assertions take the sanitizers' instrumentation several times
# longer to optimise than to run; the libraries under test keep the build's own level. The
# precompiled headers of the test kinds are used by test targets only, so the level is the same
# in the header and in the units.
function(km_test_code_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# km_add_test_program(NAME DIR [WIDGETS] [EXCLUDE subdir...] LINK targets...): one GoogleTest
# program from every .cpp below DIR (but the EXCLUDEd subfolders), each test case its own CTest
# test. The program runs under a QGuiApplication, so that a widget used by a library that must
# not need widgets fails its tests; WIDGETS gives a QApplication to the tests of widget targets.
# Files listed in SHARED (sources that belong to a library of their own, such as
# kmdbtesthelpers) are left out.
function(km_add_test_program name dir)
  cmake_parse_arguments(ARG "WIDGETS" "" "EXCLUDE;LINK;SHARED" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${ex}(/|$)")
  endforeach()
  if(ARG_SHARED)
    list(REMOVE_ITEM srcs ${ARG_SHARED})
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} "${KM_TEST_MAIN}")
  target_link_libraries(${name} PRIVATE kmtestsupport ${ARG_LINK})
  km_test_code_options(${name})
  if(ARG_WIDGETS)
    target_compile_definitions(${name} PRIVATE KM_TEST_WIDGETS)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    km_precompile_headers(${name} WIDGETS TEST)
  else()
    km_precompile_headers(${name} TEST)
  endif()
  # The list is read when the tests run; on a loaded machine a sanitized program of some thousand
  # tests takes longer than the default five seconds to print it.
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "${KM_TEST_ENVIRONMENT}")
  # tests/TestCosts.cmake gives the CPU-heavy tests of every program more than one slot.
  set_property(GLOBAL APPEND PROPERTY KM_TEST_PROGRAMS ${name})
endfunction()

# km_forbid_links(TARGET target... FORBID libs...): a configure error when one of the targets
# links one of the forbidden libraries, directly or through the libraries it links (the engine
# libraries must not pull in widgets or printing).
function(km_collect_links out target)
  set(seen ${${out}})
  if(NOT TARGET ${target} OR target IN_LIST seen)
    return()
  endif()
  list(APPEND seen ${target})
  get_target_property(type ${target} TYPE)
  set(deps)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND deps ${direct})
    endif()
  endif()
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND deps ${iface})
  endif()
  foreach(dep IN LISTS deps)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(TARGET ${dep})
      get_target_property(aliased ${dep} ALIASED_TARGET)
      if(aliased)
        set(dep ${aliased})
      endif()
      km_collect_links(seen ${dep})
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(km_forbid_links)
  cmake_parse_arguments(ARG "" "" "TARGET;FORBID" ${ARGN})
  set(forbidden)
  foreach(f IN LISTS ARG_FORBID)
    if(TARGET ${f})
      get_target_property(aliased ${f} ALIASED_TARGET)
      list(APPEND forbidden ${f})
      if(aliased)
        list(APPEND forbidden ${aliased})
      endif()
    endif()
  endforeach()
  foreach(t IN LISTS ARG_TARGET)
    set(all)
    km_collect_links(all ${t})
    foreach(f IN LISTS forbidden)
      if(f IN_LIST all)
        message(FATAL_ERROR "${t} links ${f}, which it must not need")
      endif()
    endforeach()
  endforeach()
endfunction()
