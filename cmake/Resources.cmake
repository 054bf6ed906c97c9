# Lays out the resource folder beside the programs: a copy of resources/ plus the CoffeeScript
# compiler bundled from the pinned npm package into one classic script, and the device frame
# images drawn from the runtime library's device table.
find_program(NODE_EXECUTABLE node REQUIRED)
set(VORLEN_COFFEE_PACKAGE ${CMAKE_SOURCE_DIR}/node_modules/coffee-script)
set(VORLEN_COFFEE_BUNDLE ${VORLEN_RESOURCE_DIR}/VorlenTranspiler/coffee-script.js)
file(GLOB VORLEN_COFFEE_SOURCES ${VORLEN_COFFEE_PACKAGE}/lib/coffee-script/*.js)

add_custom_command(
  OUTPUT ${VORLEN_COFFEE_BUNDLE}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/bundle-coffee-script.js
          ${VORLEN_COFFEE_PACKAGE} ${VORLEN_COFFEE_BUNDLE}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/bundle-coffee-script.js ${VORLEN_COFFEE_SOURCES}
  COMMENT "Bundling the CoffeeScript compiler"
  VERBATIM)

# The information dictionary: versions, identifier, the data-collection switch and the addresses of
# the web services, all empty by default so that a build sends nothing anywhere.
configure_file(${CMAKE_SOURCE_DIR}/cmake/Info.json.in ${VORLEN_RESOURCE_DIR}/Info.json @ONLY)

file(GLOB_RECURSE VORLEN_RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
set(VORLEN_RESOURCE_STAMP ${CMAKE_BINARY_DIR}/resources.stamp)
add_custom_command(
  OUTPUT ${VORLEN_RESOURCE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_SOURCE_DIR}/resources ${VORLEN_RESOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources ${VORLEN_RESOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${VORLEN_RESOURCE_STAMP}
  DEPENDS ${VORLEN_RESOURCE_FILES}
  COMMENT "Copying resources"
  VERBATIM)

set(VORLEN_RUNTIME_LIBRARY ${CMAKE_SOURCE_DIR}/resources/VorlenTemplate/vorlen/vorlen.js)
set(VORLEN_DEVICE_IMAGES_STAMP ${CMAKE_BINARY_DIR}/device-images.stamp)
add_custom_command(
  OUTPUT ${VORLEN_DEVICE_IMAGES_STAMP}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/generate-device-images.js
          ${VORLEN_RUNTIME_LIBRARY} ${VORLEN_RESOURCE_DIR}/DeviceImages
  COMMAND ${CMAKE_COMMAND} -E touch ${VORLEN_DEVICE_IMAGES_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/generate-device-images.js ${VORLEN_RUNTIME_LIBRARY}
  COMMENT "Drawing the device images"
  VERBATIM)

# The documentation page and the completion descriptions, both from the written reference: one
# anchor, description and example per runtime type and member the inferencer describes.
set(VORLEN_INFERENCER ${CMAKE_SOURCE_DIR}/resources/VorlenTranspiler/inferencer.js)
set(VORLEN_DOCS_PAGE ${VORLEN_RESOURCE_DIR}/VorlenDocs/native.html)
set(VORLEN_AUTOCOMPLETE_INFO ${VORLEN_RESOURCE_DIR}/QKAutocompleteInfo.json)
file(GLOB VORLEN_REFERENCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/reference/*.json)
add_custom_command(
  OUTPUT ${VORLEN_DOCS_PAGE} ${VORLEN_AUTOCOMPLETE_INFO}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/generate-docs.js
          ${VORLEN_INFERENCER} ${CMAKE_SOURCE_DIR}/resources/reference ${CMAKE_SOURCE_DIR}/scripts/docs-page
          ${VORLEN_DOCS_PAGE} ${VORLEN_AUTOCOMPLETE_INFO}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/generate-docs.js ${CMAKE_SOURCE_DIR}/scripts/reference.js
          ${CMAKE_SOURCE_DIR}/scripts/docs-page/docs.js ${CMAKE_SOURCE_DIR}/scripts/docs-page/docs.css
          ${VORLEN_INFERENCER} ${VORLEN_REFERENCE_FILES} ${VORLEN_RESOURCE_STAMP}
  COMMENT "Writing the documentation page and the completion descriptions"
  VERBATIM)

# The example projects of the welcome window: each is the project template with its own app.coffee.
file(GLOB_RECURSE VORLEN_TEMPLATE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/VorlenTemplate/*)
set(VORLEN_EXAMPLE_OUTPUTS)
foreach(example animate drag scroll page)
  set(folder ${VORLEN_RESOURCE_DIR}/Examples/${example}.vorlen)
  add_custom_command(
    OUTPUT ${folder}/app.coffee
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources/VorlenTemplate ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/examples/${example}.coffee ${folder}/app.coffee
    DEPENDS ${CMAKE_SOURCE_DIR}/examples/${example}.coffee ${VORLEN_TEMPLATE_FILES}
    COMMENT "Making the example project ${example}.vorlen"
    VERBATIM)
  list(APPEND VORLEN_EXAMPLE_OUTPUTS ${folder}/app.coffee)
endforeach()

add_custom_target(resources ALL DEPENDS ${VORLEN_COFFEE_BUNDLE} ${VORLEN_RESOURCE_STAMP} ${VORLEN_DEVICE_IMAGES_STAMP}
                                        ${VORLEN_DOCS_PAGE} ${VORLEN_AUTOCOMPLETE_INFO} ${VORLEN_EXAMPLE_OUTPUTS})
