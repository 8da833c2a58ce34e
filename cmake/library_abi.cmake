# Names, versions and exports of the shared libraries we ship, on Linux.
#
#   kestrin_library_abi(TARGET NODE node
#                       [NAMES_HEADER header]  # PLATFORM_ENTRY(name) / PLATFORM_DATA(name) lines
#                       [DECLARED_IN header...] # the headers whose PLATFORM_API names it must list
#                       [NAMES_FILE file]      # one exported name a line ('#' lines are comments)
#                       [CXX pattern...]       # C++ helpers other libraries of ours call
#                       [NAME name]            # file lib<name>.so.<version>, SONAME lib<name>.so.<soversion>
#                       [SONAME soname])       # or: the file keeps its name, with this SONAME
#
# Every export gets the library's version node NODE and everything else stays
# local. A header's calls are defined as kestrin_<name> (kernel/link_names.h)
# and the platform's name is made an entry point to the same code. The list
# the ABI test holds the library's dynamic symbols to is written to
# ${CMAKE_BINARY_DIR}/abi/TARGET.symbols, one "NODE name" a line (C++ helpers
# as demangled patterns), and the target is recorded in the global property
# KESTRIN_ABI_TARGETS.
#
# With NAME the library is lib<name>.so.<project version>, with the links
# lib<name>.so.<KESTRIN_SOVERSION> (its SONAME) and lib<name>.so beside it.
# With SONAME the library keeps its file name (callers load it by that name)
# and a link named SONAME is made beside it, as ldconfig would make for a
# library called lib*.

# The ABI version of every library: raised when an export changes or goes.
set(KESTRIN_SOVERSION 0)

function(kestrin_library_abi target)
  cmake_parse_arguments(A "" "NODE;NAMES_HEADER;NAMES_FILE;NAME;SONAME" "CXX;DECLARED_IN" ${ARGN})
  if(WIN32)
    return()
  endif()
  set(entries "")
  set(names "")
  if(A_NAMES_HEADER)
    file(STRINGS ${A_NAMES_HEADER} lines REGEX "^PLATFORM_(ENTRY|DATA)\\([A-Za-z0-9_]+\\)$")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^PLATFORM_([A-Z]+)\\(([A-Za-z0-9_]+)\\)$" "\\1;\\2" parts "${line}")
      list(GET parts 0 kind)
      list(GET parts 1 name)
      list(APPEND names kestrin_${name})
      if(kind STREQUAL "ENTRY")
        list(APPEND entries ${name})
        list(APPEND names ${name})
      endif()
    endforeach()
    set(source ${A_NAMES_HEADER})
    # A call declared but not listed would be local to the library: fail now,
    # not at a caller's link or a script's look-up.
    foreach(header IN LISTS A_DECLARED_IN)
      file(STRINGS ${header} declarations REGEX "^PLATFORM_API ")
      foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE "\\(.*" "" declaration "${declaration}")
        string(REGEX REPLACE ";.*" "" declaration "${declaration}")
        string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*$" name "${declaration}")
        if(NOT kestrin_${name} IN_LIST names)
          message(FATAL_ERROR "${header} declares ${name}, which ${A_NAMES_HEADER} does not list")
        endif()
      endforeach()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
    endforeach()
  elseif(A_NAMES_FILE)
    file(STRINGS ${A_NAMES_FILE} names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
    set(source ${A_NAMES_FILE})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})

  set(script "/* Made from ${source}. */\n${A_NODE} {\n  global:\n")
  set(listed "")
  foreach(name IN LISTS names)
    string(APPEND script "    ${name};\n")
    string(APPEND listed "${A_NODE} ${name}\n")
  endforeach()
  if(A_CXX)
    string(APPEND script "    extern \"C++\" {\n")
    foreach(pattern IN LISTS A_CXX)
      string(APPEND script "      ${pattern};\n")
      string(APPEND listed "${A_NODE} ${pattern}\n")
    endforeach()
    string(APPEND script "    };\n")
  endif()
  string(APPEND script "  local:\n    *;\n};\n")
  set(map ${CMAKE_BINARY_DIR}/abi/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "${script}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/abi/${target}.symbols CONTENT "${listed}")

  set(options "LINKER:--version-script=${map}" "LINKER:--no-undefined")
  foreach(name IN LISTS entries)
    list(APPEND options "LINKER:--defsym=${name}=kestrin_${name}")
  endforeach()
  target_link_options(${target} PRIVATE ${options})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  set_property(GLOBAL APPEND PROPERTY KESTRIN_ABI_TARGETS ${target})

  if(A_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_NAME} VERSION ${PROJECT_VERSION}
                                               SOVERSION ${KESTRIN_SOVERSION})
  elseif(A_SONAME)
    set_target_properties(${target} PROPERTIES NO_SONAME ON KESTRIN_SONAME ${A_SONAME})
    target_link_options(${target} PRIVATE "LINKER:-soname,${A_SONAME}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_DIR:${target}>/${A_SONAME}
      VERBATIM)
  endif()
endfunction()
