# One static library holds all of the system's code (JUCE's "shared code" target of the
# plug-in). The VST3 module, the tests and the benchmarks link it, so nothing compiles twice.

# The update check asks this server for the latest version ("/LICENSES/version.php"). Empty by
# default: such a build makes no request at all, and so is built without curl, whose loading
# (with the TLS stack it pulls in) would otherwise cost every host that loads the module.
set(TARVEL_UPDATE_SERVER "" CACHE STRING "Address of the maker's update server; empty for no update check")
if(TARVEL_UPDATE_SERVER)
    set(TARVEL_USE_CURL 1)
    pkg_check_modules(TARVEL_CURL REQUIRED IMPORTED_TARGET libcurl)
else()
    set(TARVEL_USE_CURL 0)
endif()

set(TARVEL_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=${TARVEL_USE_CURL}
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    # Lets the editor tests pump the message loop (runDispatchLoopUntil); the plug-in never runs
    # a modal loop of its own.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

juce_add_plugin(tarvel
    PRODUCT_NAME "QANDEL Tarvel"
    COMPANY_NAME "QANDEL"
    VERSION 1.2.0
    PLUGIN_MANUFACTURER_CODE Qndl
    PLUGIN_CODE Qsl2
    FORMATS VST3
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_CURL ${TARVEL_USE_CURL}
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)
# The VST3 wrapper compiles against our patched copy of JUCE's juce_audio_processors.
target_include_directories(tarvel_VST3 BEFORE PRIVATE ${TARVEL_PATCHED_JUCE_FOLDER})
# The statically linked utf8proc stays inside the module: a host that loads another utf8proc
# neither takes ours nor gives us its own.
target_link_options(tarvel_VST3 PRIVATE "LINKER:--exclude-libs,libutf8proc.a")
# The plug-in's library compiles the patched copies of juce_events and juce_gui_basics
# (cmake/TarvelJucePatches.cmake).
set_property(TARGET tarvel PROPERTY TARVEL_PATCHED_JUCE_SOURCES ON)

file(GLOB_RECURSE TARVEL_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/source/*.cpp
    ${CMAKE_SOURCE_DIR}/source/*.h)
target_sources(tarvel PRIVATE ${TARVEL_SOURCES})
# Lets the compiler vectorise loops with comparisons and square roots. Neither option changes a
# result: they only drop floating-point exception flags and errno, which nothing reads. Keeping
# a*b+c unfused makes the vector versions chosen at run time compute exactly what the others do.
set(TARVEL_SOURCE_OPTIONS "-fno-trapping-math;-fno-math-errno;-ffp-contract=off")
# The project's warnings (cmake/TarvelWarnings.cmake) go to its own sources only: the library
# also compiles JUCE's module sources.
list(APPEND TARVEL_SOURCE_OPTIONS ${TARVEL_WARNING_OPTIONS})
# Grouped for a unity build (cmake/TarvelUnityBuild.cmake): every source but the update check,
# which is compiled with a definition of its own, and the DSP blocks, which read no JUCE header,
# so each compiles in a second or two and grouping them saves little; alone, their vector code
# cannot meet another source's names.
set(groupable_sources ${TARVEL_SOURCES})
list(FILTER groupable_sources INCLUDE REGEX "\\.cpp$")
list(FILTER groupable_sources EXCLUDE REGEX "/UpdateCheck\\.cpp$|/source/engine/dsp/")
tarvel_group_sources(tarvel ${CMAKE_SOURCE_DIR}/source grouped_sources
    SOURCES ${groupable_sources} OPTIONS ${TARVEL_SOURCE_OPTIONS})
set(single_sources ${TARVEL_SOURCES})
if(grouped_sources)
    list(REMOVE_ITEM single_sources ${grouped_sources})
endif()
set_source_files_properties(${single_sources} PROPERTIES COMPILE_OPTIONS "${TARVEL_SOURCE_OPTIONS}")

target_include_directories(tarvel PUBLIC ${CMAKE_SOURCE_DIR}/source)
# JUCE's headers are system headers: their warnings are JUCE's, not ours.
target_include_directories(tarvel SYSTEM PUBLIC ${JUCE_MODULES_DIR})

# Everything that includes JUCE headers must see the same configuration as the library.
target_compile_definitions(tarvel PUBLIC
    ${TARVEL_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

target_link_libraries(tarvel
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_gui_extra
        juce::juce_recommended_config_flags
        PkgConfig::TARVEL_EXPAT
        PkgConfig::TARVEL_FONTCONFIG
        tarvel_utf8proc
    PUBLIC
        PkgConfig::TARVEL_SYSTEM_CODECS
        $<$<BOOL:${TARVEL_USE_CURL}>:PkgConfig::TARVEL_CURL>)

# Factory content: wavetables installed into the bundle, the embedded preset archive.
include(${CMAKE_SOURCE_DIR}/cmake/TarvelResources.cmake)
# The editor's embedded fonts and images.
include(${CMAKE_SOURCE_DIR}/cmake/TarvelUIResources.cmake)

set_property(SOURCE ${CMAKE_SOURCE_DIR}/source/ui/shell/UpdateCheck.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS "TARVEL_UPDATE_SERVER=\"${TARVEL_UPDATE_SERVER}\"")
