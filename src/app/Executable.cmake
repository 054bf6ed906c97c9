# The application program, linked with every library. Included from the top level after all
# libraries are defined.
add_executable(vorlen-davuve ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(vorlen-davuve PRIVATE app inference analytics welcome)
add_dependencies(vorlen-davuve resources)
