# corvanta_qt_test(<name> LIBS <libs...> [PROPERTIES <test properties...>]):
# one GoogleTest binary from every *_test.cpp of the calling folder, run inside
# a QApplication; PROPERTIES are set on each of its tests.
function(corvanta_qt_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/qt_test_main.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_fakes GTest::gtest Qt6::Test Qt6::Widgets)
  target_compile_definitions(${name} PRIVATE
    CORVANTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANTA_PROGRAM_DIR="${CORVANTA_PROGRAM_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()
