# Header-only libraries of tessel-cli. A cross build cannot take the build machine's package as
# it is: its target puts /usr/include on the include path, and with it every header of the build
# machine. Only the library's own directory is copied into the build tree and used from there.
#
# tessel_header_only_library(<target> <package> <directory setting> <default directory>
#                            <directory name> <header that must be there> <Debian package>)
# The directory setting also serves a Windows machine with the library's sources but no package.
function(tessel_header_only_library target package setting default name header debian)
  if(TARGET ${target})
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING AND NOT ${setting})
    find_package(${package} CONFIG REQUIRED)
    return()
  endif()
  set(${setting} ${default} CACHE PATH "${package}'s header directory (holds ${header})")
  if(NOT EXISTS ${${setting}}/${header})
    message(FATAL_ERROR "No ${header} in ${${setting}}: install ${debian}")
  endif()
  set(include_dir ${CMAKE_BINARY_DIR}/${package}-include)
  file(COPY ${${setting}}/ DESTINATION ${include_dir}/${name})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} INTERFACE ${include_dir})
endfunction()
