# The programs, linked with every library. Included from the top level after all libraries are
# defined.
#
# The application: the GTK host, the preview server client and the web engine are given to the
# application object here, so that the app library itself links none of them.
add_executable(vorlen-davuve ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
target_link_libraries(vorlen-davuve PRIVATE app shell import preview inference analytics welcome platform_gtk platform_webkit)
add_dependencies(vorlen-davuve resources)

# vorlen-compile: compiles a CoffeeScript file through the real pipeline and prints the JavaScript.
add_executable(vorlen-compile ${CMAKE_SOURCE_DIR}/src/tools/vorlen_compile.cpp)
target_link_libraries(vorlen-compile PRIVATE inference)
add_dependencies(vorlen-compile resources)
