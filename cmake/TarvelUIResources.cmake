# Files the editor draws with, compiled into the library as byte arrays: the fonts and every file
# dropped into resources/images. Code reads them through the generated header "UIResources.h"
# (namespace UIResources; a file "name.ext" becomes UIResources::name_ext and name_extSize).

file(GLOB TARVEL_UI_RESOURCE_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/resources/fonts/*.ttf
    ${CMAKE_SOURCE_DIR}/resources/images/*)
list(FILTER TARVEL_UI_RESOURCE_FILES EXCLUDE REGEX "/\\.[^/]*$")

juce_add_binary_data(tarvel_ui_resources
    NAMESPACE UIResources
    HEADER_NAME UIResources.h
    SOURCES ${TARVEL_UI_RESOURCE_FILES})
set_target_properties(tarvel_ui_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_link_libraries(tarvel PUBLIC tarvel_ui_resources)

# The fonts are embedded in the module; their licence (the SIL Open Font License) travels with
# them in the bundle.
add_custom_command(TARGET tarvel_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:tarvel_VST3>/../Resources"
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/fonts/OFL.txt
            "$<TARGET_FILE_DIR:tarvel_VST3>/../Resources/OFL.txt"
    VERBATIM)
