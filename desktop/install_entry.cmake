# Run by `cmake --install`: writes a menu entry whose Exec names the launcher
# under the prefix being installed to, and installs it.
#   entry_template: the entry's template; entry_name: the installed entry's file name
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
# Written straight to its place: installs to other prefixes may run meanwhile.
file(READ "${entry_template}" entry)
string(CONFIGURE "${entry}" entry @ONLY)
set(entry_path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${entry_name}")
message(STATUS "Installing: ${entry_path}")
file(WRITE "${entry_path}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry_path}")
