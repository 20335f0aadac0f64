# Factory content: the wavetables (generated at build time and installed into the bundle's
# Contents/Resources/Tables), and the factory preset archive and USER picture (packed from
# resources/factory into a source file of the library).

find_package(ZLIB REQUIRED)

add_executable(tarvel_table_generator ${CMAKE_SOURCE_DIR}/tools/table-generator/TableGenerator.cpp)
add_executable(tarvel_resource_packer ${CMAKE_SOURCE_DIR}/tools/resource-packer/ResourcePacker.cpp)
target_link_libraries(tarvel_resource_packer PRIVATE ZLIB::ZLIB)

set(TARVEL_FACTORY_BUILD_FOLDER ${CMAKE_BINARY_DIR}/FactoryResources)
set(TARVEL_FACTORY_TABLES_STAMP ${TARVEL_FACTORY_BUILD_FOLDER}/Tables.stamp)

add_custom_command(OUTPUT ${TARVEL_FACTORY_TABLES_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TARVEL_FACTORY_BUILD_FOLDER}/Tables
    COMMAND tarvel_table_generator ${TARVEL_FACTORY_BUILD_FOLDER}/Tables
    COMMAND ${CMAKE_COMMAND} -E touch ${TARVEL_FACTORY_TABLES_STAMP}
    DEPENDS tarvel_table_generator
    COMMENT "Generating the factory wavetables"
    VERBATIM)
add_custom_target(tarvel_factory_tables DEPENDS ${TARVEL_FACTORY_TABLES_STAMP})

# The tests read the generated tables, so they exist whenever the library does.
add_dependencies(tarvel tarvel_factory_tables)

set(TARVEL_FACTORY_SOURCE_FOLDER ${CMAKE_SOURCE_DIR}/resources/factory)
file(GLOB TARVEL_FACTORY_PRESET_FILES CONFIGURE_DEPENDS ${TARVEL_FACTORY_SOURCE_FOLDER}/Presets/*.tvprs)
set(TARVEL_FACTORY_RESOURCES_SOURCE ${CMAKE_BINARY_DIR}/generated/FactoryResources.cpp)

add_custom_command(OUTPUT ${TARVEL_FACTORY_RESOURCES_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND tarvel_resource_packer ${TARVEL_FACTORY_RESOURCES_SOURCE}
            ${TARVEL_FACTORY_SOURCE_FOLDER}/Presets ${TARVEL_FACTORY_SOURCE_FOLDER}/userPresetsImage.png
    DEPENDS tarvel_resource_packer ${TARVEL_FACTORY_PRESET_FILES} ${TARVEL_FACTORY_SOURCE_FOLDER}/userPresetsImage.png
    COMMENT "Packing the factory presets"
    VERBATIM)
target_sources(tarvel PRIVATE ${TARVEL_FACTORY_RESOURCES_SOURCE})

# The module reads its factory tables from its own bundle.
add_dependencies(tarvel_VST3 tarvel_factory_tables)
add_custom_command(TARGET tarvel_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf "$<TARGET_FILE_DIR:tarvel_VST3>/../Resources/Tables"
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TARVEL_FACTORY_BUILD_FOLDER}/Tables
            "$<TARGET_FILE_DIR:tarvel_VST3>/../Resources/Tables"
    VERBATIM)

# Writes the factory preset files and the USER picture into resources/factory. Run it by hand
# (target tarvel_write_factory_presets) after changing the presets; a test checks that the
# files in the source tree are what it writes.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/preset-writer/PresetWriter.cpp)
    file(GLOB TARVEL_PRESET_WRITER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/preset-writer/*.cpp)
    add_executable(tarvel_preset_writer ${TARVEL_PRESET_WRITER_SOURCES})
    target_link_libraries(tarvel_preset_writer PRIVATE tarvel)
    add_custom_target(tarvel_write_factory_presets
        COMMAND tarvel_preset_writer write ${TARVEL_FACTORY_SOURCE_FOLDER} ${TARVEL_FACTORY_BUILD_FOLDER}/Tables
        DEPENDS tarvel_factory_tables
        VERBATIM)
    cmake_language(DEFER CALL
        add_test NAME FactoryPresets.SourceFilesAreUpToDate
        COMMAND tarvel_preset_writer check ${TARVEL_FACTORY_SOURCE_FOLDER} ${TARVEL_FACTORY_BUILD_FOLDER}/Tables)
endif()

# The unit tests find the generated factory folder through this definition; the test target
# is created after this file runs, hence the deferred call.
cmake_language(DEFER CALL
    target_compile_definitions tarvel_tests PRIVATE "TARVEL_TEST_FACTORY_FOLDER=\"${TARVEL_FACTORY_BUILD_FOLDER}\"")
