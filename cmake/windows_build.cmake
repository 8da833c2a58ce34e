# The Windows build: `_Kestrin_x64.dll` and `kestrin_demo.exe` from the same
# toolkit and demo sources as on Linux, against the same platform headers,
# which there name the system's own functions. Nothing to install beside them:
# libwebp, libstdc++, libgcc and winpthread are linked in.
find_package(WebP 1.2 CONFIG REQUIRED)
add_library(PkgConfig::WEBP INTERFACE IMPORTED)
target_link_libraries(PkgConfig::WEBP INTERFACE WebP::webp WebP::webpdemux WebP::libwebpmux)
add_link_options(-static -static-libgcc -static-libstdc++)

add_subdirectory(platform/windows)
add_subdirectory(toolkit)
add_subdirectory(capture)
add_subdirectory(demo)
set_target_properties(_Kestrin_x64 Scrivel_x64 kestrin_demo capture_smoke PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Kestrin-<version>-win64.zip: the DLL and the demo without their debugging
# sections, the C headers, how to call the exports, and the licences.
set(package_name Kestrin-${PROJECT_VERSION}-win64)
set(stage ${CMAKE_BINARY_DIR}/${package_name})
if(NOT EXISTS "${KESTRIN_WEBP_LICENSE}")
  message(FATAL_ERROR "KESTRIN_WEBP_LICENSE: libwebp's COPYING (scripts/build-windows sets it)")
endif()
configure_file(packaging/windows/CALLING.txt ${CMAKE_BINARY_DIR}/CALLING.txt @ONLY NEWLINE_STYLE CRLF)
file(GLOB public_headers ${CMAKE_SOURCE_DIR}/toolkit/exports/*.h)
# The headers include libwebp's (its configuration record and features); the
# linked libwebp's licence goes with its code.
get_target_property(webp_include WebP::webp INTERFACE_INCLUDE_DIRECTORIES)
list(GET webp_include 0 webp_include)
set(webp_headers ${webp_include}/webp/decode.h ${webp_include}/webp/encode.h ${webp_include}/webp/types.h)
set(KESTRIN_WEBP_LICENSE "" CACHE FILEPATH "libwebp's COPYING, put in the zip")
# Ours, and the statically linked mingw-w64 runtime's and winpthreads' terms
# (their notices must travel with the binaries), as Debian's package states them.
set(mingw_runtime_license /usr/share/doc/mingw-w64-x86-64-dev/copyright)
if(NOT EXISTS ${mingw_runtime_license})
  message(FATAL_ERROR "${mingw_runtime_license}: the mingw-w64 runtime's licence (package mingw-w64-x86-64-dev)")
endif()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/${package_name}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/include/webp
  COMMAND ${CMAKE_STRIP} --strip-debug -o ${stage}/_Kestrin_x64.dll $<TARGET_FILE:_Kestrin_x64>
  COMMAND ${CMAKE_STRIP} --strip-debug -o ${stage}/kestrin_demo.exe $<TARGET_FILE:kestrin_demo>
  COMMAND ${CMAKE_STRIP} --strip-debug -o ${stage}/Scrivel_x64.dll $<TARGET_FILE:Scrivel_x64>
  COMMAND ${CMAKE_STRIP} --strip-debug -o ${stage}/capture_smoke.exe $<TARGET_FILE:capture_smoke>
  COMMAND ${CMAKE_COMMAND} -E copy ${public_headers} ${CMAKE_SOURCE_DIR}/capture/scrivel.h ${stage}/include
  COMMAND ${CMAKE_COMMAND} -E copy ${webp_headers} ${stage}/include/webp
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRIN_WEBP_LICENSE} ${stage}/LICENSE-libwebp.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${mingw_runtime_license} ${stage}/LICENSE-mingw-w64.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/THIRD-PARTY ${stage}/THIRD-PARTY.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/CALLING.txt ${stage}/CALLING.txt
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_name}.zip --format=zip ${package_name}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS _Kestrin_x64 kestrin_demo Scrivel_x64 capture_smoke ${public_headers} ${CMAKE_SOURCE_DIR}/capture/scrivel.h ${webp_headers} ${CMAKE_BINARY_DIR}/CALLING.txt
          ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/THIRD-PARTY
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/${package_name}.zip)

if(KESTRIN_TESTS)
  # Windows programs run under Wine on this machine (scripts/run-tests sets up
  # the prefix, the server and the display).
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/windows/wine-run)
  endif()
  enable_testing()
  add_subdirectory(tests/windows)
endif()
