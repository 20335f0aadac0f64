# The warnings the project's own code is held to: the library's sources, the plug-in's, the tests,
# the benchmarks, the fuzz targets and the tools. With TARVEL_WERROR (on by default) each is an
# error. JUCE's headers are read as system headers and JUCE's own module sources are compiled
# without these options, so only our code answers for them.
#
# The set is JUCE's recommended one (juce::juce_recommended_warning_flags) less its conversion
# warnings (-Wsign-conversion for GCC, -Wconversion, -Wshorten-64-to-32 and the like for clang:
# some 35 int-to-size_t indexes and 45 int-to-float conversions in the vector code, each a cast
# to write and none a fault), less -Wswitch-enum (a switch with a default names the values it
# leaves to it) and less clang's -Wmissing-prototypes, with -Wmaybe-uninitialized kept on (JUCE
# turns it off).
option(TARVEL_WERROR "Treat warnings in the project's own code as errors" ON)

set(TARVEL_WARNING_OPTIONS
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wunused-parameter -Wuninitialized
    -Wstrict-aliasing -Wsign-compare -Wunreachable-code -Wredundant-decls
    -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND TARVEL_WARNING_OPTIONS -Wno-ignored-qualifiers)
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        # GCC 12 reports a memcpy inside std::string's operator+ ("literal" + string) as
        # overlapping by up to 2^63 bytes once inlined (fixed in GCC 13); the report points into
        # the standard library, not at anything the code does.
        list(APPEND TARVEL_WARNING_OPTIONS -Wno-restrict)
    endif()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND TARVEL_WARNING_OPTIONS -Wshadow-field-in-constructor -Wextra-semi -Winconsistent-missing-destructor-override
        -Wunused-private-field -Wno-ignored-qualifiers)
endif()
if(TARVEL_WERROR)
    list(APPEND TARVEL_WARNING_OPTIONS -Werror)
    if(TARVEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC's warnings that follow values through the optimised code see the sanitizers' checks
        # as paths of their own and report on them; there they stay warnings.
        list(APPEND TARVEL_WARNING_OPTIONS -Wno-error=maybe-uninitialized -Wno-error=array-bounds
            -Wno-error=stringop-overflow -Wno-error=stringop-overread -Wno-error=null-dereference)
        # ThreadSanitizer cannot follow a standalone fence (the table curve's sequence lock uses
        # two); GCC says so for every file that includes them, which is no fault of the code.
        if(TARVEL_SANITIZE MATCHES "thread")
            list(APPEND TARVEL_WARNING_OPTIONS -Wno-error=tsan)
        endif()
    endif()
endif()

# Gives every target built from the project's own sources alone the warning options; call it once
# every target exists. The library and the hosting tests also compile JUCE's module sources:
# there the options go to our sources only (TARVEL_SOURCE_OPTIONS and the hosting tests below).
function(tarvel_enable_warnings)
    # The targets of the folders added (tests, fuzz, bench when built); the hosting tests are a
    # folder below tests and not among them.
    set(project_targets)
    get_property(folders DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
    foreach(folder ${folders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND project_targets ${targets})
    endforeach()
    list(APPEND project_targets tarvel_table_generator tarvel_resource_packer tarvel_preset_writer)
    foreach(target ${project_targets})
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE" OR type STREQUAL "STATIC_LIBRARY")
            target_compile_options(${target} PRIVATE ${TARVEL_WARNING_OPTIONS})
        endif()
    endforeach()

    if(TARGET tarvel_tests AND TARVEL_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A unity build compiles each test source as an include of its group's unit, where a
        # fixture in an anonymous namespace counts as a header's type; alone it is not one.
        target_compile_options(tarvel_tests PRIVATE -Wno-subobject-linkage)
    endif()

    # The hosting tests compile JUCE's module sources of their own: the options go to the test
    # sources, and JUCE's headers (with the VST3 SDK JUCE carries) are system headers there too.
    if(TARGET tarvel_host_tests)
        get_target_property(sources tarvel_host_tests SOURCES)
        list(FILTER sources INCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/")
        set_property(SOURCE ${sources} TARGET_DIRECTORY tarvel_host_tests APPEND PROPERTY COMPILE_OPTIONS ${TARVEL_WARNING_OPTIONS})
        target_include_directories(tarvel_host_tests SYSTEM PRIVATE ${JUCE_MODULES_DIR}
            ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
    endif()
endfunction()
