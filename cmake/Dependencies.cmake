# Libraries from Debian's packages, installed by scripts/setup.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gobject-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)

# V8 from Debian's libnode: the system copy when it is installed, otherwise the packages that
# scripts/setup.sh unpacked into the build tree.
set(VORLEN_V8_ROOT "" CACHE PATH "Folder holding usr/include/node and usr/lib/<arch>/libnode.so.108")
if(NOT VORLEN_V8_ROOT)
  if(EXISTS ${CMAKE_SOURCE_DIR}/build/third_party/libnode/usr/include/node/v8.h)
    set(VORLEN_V8_ROOT ${CMAKE_SOURCE_DIR}/build/third_party/libnode)
  else()
    set(VORLEN_V8_ROOT /)
  endif()
endif()
find_path(V8_INCLUDE_DIR v8.h PATHS ${VORLEN_V8_ROOT}/usr/include/node NO_DEFAULT_PATH REQUIRED)
find_file(V8_LIBRARY NAMES libnode.so.108 libnode.so
          PATHS ${VORLEN_V8_ROOT}/usr/lib/x86_64-linux-gnu NO_DEFAULT_PATH REQUIRED)
add_library(v8 SHARED IMPORTED GLOBAL)
set_target_properties(v8 PROPERTIES
  IMPORTED_LOCATION ${V8_LIBRARY}
  IMPORTED_NO_SONAME OFF
  INTERFACE_INCLUDE_DIRECTORIES ${V8_INCLUDE_DIR})
get_filename_component(V8_LIBRARY_DIR ${V8_LIBRARY} DIRECTORY)
# The unpacked library is not on the loader's path: record it in the programs.
set(CMAKE_BUILD_RPATH ${V8_LIBRARY_DIR})
message(STATUS "V8 (libnode) from ${V8_LIBRARY}")
