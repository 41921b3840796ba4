# Run by `cmake --install`: writes a menu entry whose Exec names the launcher
# under the prefix being installed to, and installs it.
#   entry_template, entry_file: the entry's template and the file written from it
#   launcher_name: the launcher's file name in <prefix>/bin
set(launcher "${CMAKE_INSTALL_PREFIX}/bin/${launcher_name}")
# Quoted as the desktop entry format asks: inside the quotes \ " ` $ take a
# backslash, and the value's own escaping doubles every backslash; % is %%.
string(REPLACE "\\" "\\\\" launcher "${launcher}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" launcher "${launcher}")
endforeach()
string(REPLACE "\\" "\\\\" launcher "${launcher}")
string(REPLACE "%" "%%" launcher "${launcher}")
set(EXEC "\"${launcher}\"")
configure_file("${entry_template}" "${entry_file}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${entry_file}")
