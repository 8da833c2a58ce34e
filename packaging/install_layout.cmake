# Where `cmake --install` puts everything, in four components, one for each
# Debian package:
#   libraries    the shared libraries and their SONAME links        (libkestrin0)
#   development  headers, the unversioned links, pkg-config, CMake  (libkestrin-dev)
#   tools        the kestrin tool, the demo, their manual pages     (kestrin-tools)
#   python       the Python package, only when asked for             (python3-kestrin)
# The libraries find each other beside themselves, the programs in their
# installation's library folder, wherever it was installed.
include(GNUInstallDirs)

# A symbolic link in the installation: LINK (relative to the prefix) pointing
# at TARGET (relative to the link's folder).
function(kestrin_install_link link target component)
  install(CODE "get_filename_component(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${folder}\")
    file(CREATE_LINK \"${target}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\" SYMBOLIC)"
    COMPONENT ${component})
endfunction()

set_target_properties(platform_kernel platform_gdi platform_gdiplus platform_screencast _Kestrin_x64
                      PROPERTIES INSTALL_RPATH "$ORIGIN")
# The demo loads the capture library through a link in a folder below the
# libraries', which is then the library's $ORIGIN: its own dependencies (the
# screen-cast library, which the demo does not load itself) are found above.
set_target_properties(Scrivel_x64 PROPERTIES INSTALL_RPATH "$ORIGIN:$ORIGIN/..")
install(TARGETS platform_kernel platform_gdi platform_gdiplus platform_screencast
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development)
# The toolkit and the capture library keep the file names callers load them
# by; beside each, the link its SONAME names and, for the linker, an
# unversioned lib*.so.
install(TARGETS _Kestrin_x64 Scrivel_x64 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries)
foreach(target _Kestrin_x64 Scrivel_x64)
  get_target_property(soname ${target} KESTRIN_SONAME)
  get_target_property(file ${target} OUTPUT_NAME)
  string(REGEX REPLACE "\\.so\\.[0-9]+$" ".so" linker_name ${soname})
  kestrin_install_link(${CMAKE_INSTALL_LIBDIR}/${soname} ${file}.so libraries)
  kestrin_install_link(${CMAKE_INSTALL_LIBDIR}/${linker_name} ${soname} development)
endforeach()

# The demo binds the capture library from its own folder: it lives in a
# folder of its own beside the libraries, with a link to the capture library,
# and is started through a link in bin.
set(demo_dir ${CMAKE_INSTALL_LIBDIR}/kestrin)
file(RELATIVE_PATH demo_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${demo_dir})
set_target_properties(kestrin_demo PROPERTIES INSTALL_RPATH "$ORIGIN/..")
# The installed program's folder is the system's even for a user who may
# write there (root): the demo records into the current folder from there.
target_compile_definitions(kestrin_demo PRIVATE
  KESTRIN_DEMO_INSTALLED_FOLDER="${CMAKE_INSTALL_PREFIX}/${demo_dir}")
install(TARGETS kestrin_demo RUNTIME DESTINATION ${demo_dir} COMPONENT tools)
kestrin_install_link(${demo_dir}/Scrivel_x64.so ../Scrivel_x64.so tools)
kestrin_install_link(${CMAKE_INSTALL_BINDIR}/kestrin_demo ${demo_from_bin}/kestrin_demo tools)
install(FILES ${CMAKE_SOURCE_DIR}/demo/kestrin_demo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

# The Python package where Debian's Python finds it, for its Debian package
# only (elsewhere pip installs it, see the README).
set(KESTRIN_PYTHON_DIR lib/python3/dist-packages CACHE PATH "Where the Python package installs, below the prefix")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/kestrin DESTINATION ${KESTRIN_PYTHON_DIR} COMPONENT python
        EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.py" PATTERN "result_messages.txt" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)

# Public headers, as <kestrin/...>.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/toolkit/exports/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrin
        COMPONENT development FILES_MATCHING PATTERN "*.h")
install(FILES ${CMAKE_SOURCE_DIR}/capture/scrivel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrin
        COMPONENT development)
# The platform headers a caller needs to make and release the objects it passes.
set(platform ${CMAKE_SOURCE_DIR}/platform)
install(FILES ${platform}/kernel/win_types.h ${platform}/kernel/link_names.h ${platform}/kernel/kernel_names.h
              ${platform}/kernel/files.h ${platform}/kernel/memory.h ${platform}/kernel/clock.h
              ${platform}/kernel/modules.h ${platform}/kernel/os_version.h ${platform}/kernel/utf16.h
              ${platform}/kernel/hglobal_stream.h ${platform}/kernel/clsid.h ${platform}/kernel/kernel.h
              ${platform}/kernel/console.h ${platform}/kernel/threads.h ${platform}/kernel/whole_file.h
              ${platform}/kernel/wide_string.h ${platform}/kernel/pixel_limits.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrin/kernel COMPONENT development)
install(FILES ${platform}/gdi/gdi.h ${platform}/gdi/gdi_names.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrin/gdi COMPONENT development)
install(FILES ${platform}/gdiplus/gdiplus_flat.h ${platform}/gdiplus/gdiplus_names.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrin/gdiplus COMPONENT development)
