# Run-time pieces of the platform layer.
#
# The Flash player of the embedded browser: Ruffle's files (from the pinned npm
# package) and our page around it, laid out at build time under
# <program dir>/runtime/ruffle, where platform::Browser looks for them.
set(RUFFLE_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/node_modules/@ruffle-rs/ruffle)
set(RUFFLE_RUNTIME_DIR ${CORVANTA_PROGRAM_DIR}/runtime/ruffle)
file(GLOB RUFFLE_FILES CONFIGURE_DEPENDS
  ${RUFFLE_PACKAGE_DIR}/*.js ${RUFFLE_PACKAGE_DIR}/*.wasm ${RUFFLE_PACKAGE_DIR}/LICENSE*)
if(NOT RUFFLE_FILES)
  message(WARNING "Ruffle not found in ${RUFFLE_PACKAGE_DIR} (run scripts/setup.sh): Flash pages will stay empty")
endif()
set(RUFFLE_PAGE ${CMAKE_CURRENT_LIST_DIR}/runtime/flash.html)
add_custom_command(
  OUTPUT ${RUFFLE_RUNTIME_DIR}/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RUFFLE_RUNTIME_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${RUFFLE_FILES} ${RUFFLE_PAGE} ${RUFFLE_RUNTIME_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${RUFFLE_RUNTIME_DIR}/.stamp
  DEPENDS ${RUFFLE_FILES} ${RUFFLE_PAGE}
  COMMENT "Laying out the Flash player under runtime/ruffle")
add_custom_target(ruffle_runtime ALL DEPENDS ${RUFFLE_RUNTIME_DIR}/.stamp)
add_dependencies(platform_ui ruffle_runtime)

# The media player and the sound effects drive GStreamer's playbin directly.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)
target_link_libraries(platform PRIVATE PkgConfig::GSTREAMER)
