# The application program, linked with every library that exists so far. Included from the top
# level after all libraries are defined.
add_executable(vorlen-davuve ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(vorlen-davuve PRIVATE app)
foreach(lib inference analytics welcome)
  if(TARGET ${lib})
    target_link_libraries(vorlen-davuve PRIVATE ${lib})
  endif()
endforeach()
add_dependencies(vorlen-davuve resources)
