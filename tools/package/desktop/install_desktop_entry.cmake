# Run at install time (cmake --install, and CPack making the package): writes the desktop entry
# with the program's path where this install puts it, so that the entry starts the program
# whatever the prefix. Given: quarn_desktop_entry (the template), quarn_bindir, quarn_datadir.
foreach(dir quarn_bindir quarn_datadir)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
  get_filename_component(${dir} "${${dir}}" ABSOLUTE)  # a --prefix given relative
endforeach()
set(quarn_program "${quarn_bindir}/quarnapp")
# A path with a space or another reserved character is quoted as the desktop entry's Exec key
# wants: \ " ` $ escaped inside the quotes, then every backslash doubled as in any string value.
if(quarn_program MATCHES "[^A-Za-z0-9/._+-]")
  string(REPLACE "\\" "\\\\\\\\" quarn_program "${quarn_program}")
  foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\\\${c}" quarn_program "${quarn_program}")
  endforeach()
  string(REPLACE "%" "%%" quarn_program "${quarn_program}")
  set(quarn_program "\"${quarn_program}\"")
endif()
file(READ "${quarn_desktop_entry}" quarn_entry)
string(CONFIGURE "${quarn_entry}" quarn_entry @ONLY)
set(quarn_installed "${quarn_datadir}/applications/quarnapp.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${quarn_installed}")
file(WRITE "$ENV{DESTDIR}${quarn_installed}" "${quarn_entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${quarn_installed}")
