# km_add_library(NAME DIR [EXCLUDE subdir...] LINK targets...)
# A library is every .cpp/.h below its folder; subfolders listed in EXCLUDE form targets of
# their own (the widget libraries), so that the engine libraries never pull in widgets.
function(km_add_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${ex}/")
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
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${incdirs})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# km_add_test_program(NAME DIR [WIDGETS] [EXCLUDE subdir...] LINK targets...): one GoogleTest
# program from every .cpp below DIR (but the EXCLUDEd subfolders), each test case its own CTest
# test. The program runs under a QGuiApplication, so that a widget used by a library that must
# not need widgets fails its tests; WIDGETS gives a QApplication to the tests of widget targets.
function(km_add_test_program name dir)
  cmake_parse_arguments(ARG "WIDGETS" "" "EXCLUDE;LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${ex}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} "${KM_TEST_MAIN}")
  target_link_libraries(${name} PRIVATE kmtestsupport ${ARG_LINK})
  if(ARG_WIDGETS)
    target_compile_definitions(${name} PRIVATE KM_TEST_WIDGETS)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "${KM_TEST_ENVIRONMENT}")
endfunction()
