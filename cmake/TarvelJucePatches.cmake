# Mends of our own to JUCE modules, for faults of the installed JUCE that the plug-in cannot work
# around (cmake/patches/<module>-*.patch, paths relative to the module's folder). Each patched
# module is copied into TARVEL_PATCHED_JUCE_FOLDER in the build tree and patched there; the
# installed JUCE stays untouched. A patch that does not apply exactly (no fuzz) fails the
# configuration: another JUCE needs the patches looked at again.
#
# A target whose compile units need a mend searches the folder first:
#     target_include_directories(<target> BEFORE PRIVATE ${TARVEL_PATCHED_JUCE_FOLDER})
# Only those targets see the copy. A mend inside a module's own sources (which include their
# neighbours by relative paths) needs the copy's source compiled instead: the wrapper target's is
# replaced outright, and juce_events and juce_gui_basics (tarvel_compile_patched_module_sources)
# take the copy's only in targets that ask for it, so the hosts in the tests keep JUCE as it is
# installed. The mends change nothing that other compile units include, so the rest keeps
# compiling the installed modules (and keeps its compiler cache).

find_program(TARVEL_PATCH_PROGRAM patch)
set(TARVEL_PATCHED_JUCE_FOLDER ${CMAKE_BINARY_DIR}/juce-patched)

function(tarvel_patch_juce_module module)
    file(GLOB patches ${CMAKE_SOURCE_DIR}/cmake/patches/${module}-*.patch)
    list(SORT patches)
    if(NOT patches)
        message(FATAL_ERROR "No patches for ${module} in cmake/patches")
    endif()
    if(NOT TARVEL_PATCH_PROGRAM)
        message(FATAL_ERROR "The program 'patch' is needed to patch JUCE's ${module} (scripts/install-deps.sh installs it)")
    endif()

    set(original ${JUCE_MODULES_DIR}/${module})
    set(copy ${TARVEL_PATCHED_JUCE_FOLDER}/${module})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    # Copy and patch again only when a patch or the installed module changed, so that an ordinary
    # reconfiguration does not touch the copy (and rebuild everything that includes it).
    set(fingerprint "${original}")
    foreach(patch ${patches})
        file(SHA256 ${patch} hash)
        string(APPEND fingerprint ";${patch}=${hash}")
    endforeach()
    file(SHA256 ${original}/${module}.h hash)
    string(APPEND fingerprint ";${module}.h=${hash}")
    set(stamp ${TARVEL_PATCHED_JUCE_FOLDER}/${module}.stamp)
    if(EXISTS ${stamp})
        file(READ ${stamp} previous)
        if(previous STREQUAL fingerprint AND EXISTS ${copy})
            set(up_to_date TRUE)
        endif()
    endif()

    if(NOT up_to_date)
        file(REMOVE_RECURSE ${copy} ${stamp})
        file(COPY ${original} DESTINATION ${TARVEL_PATCHED_JUCE_FOLDER})
        foreach(patch ${patches})
            execute_process(
                COMMAND ${TARVEL_PATCH_PROGRAM} -p1 --fuzz=0 --forward --batch --no-backup-if-mismatch
                        -d ${copy} -i ${patch}
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE ${copy})
                message(FATAL_ERROR "${patch} does not apply cleanly to ${original}:\n${output}")
            endif()
        endforeach()
        file(WRITE ${stamp} "${fingerprint}")
        message(STATUS "Patched a copy of JUCE's ${module} in ${copy}")
    endif()
endfunction()

# The VST3 wrapper (compiled in the plug-in's VST3 target, the only unit of the plug-in that
# includes format_types/juce_VST3Common.h) copied a bus's channel mapping, a std::vector, on every
# block it processed.
tarvel_patch_juce_module(juce_audio_processors)

# The VST3 wrapper's own thread polled JUCE's event loop every millisecond while no editor was
# open, and its thread-local flag cost an allocation on each new audio thread. Only the VST3
# module compiles the wrapper (juce_audio_plugin_client_VST3, linked by tarvel_VST3 alone).
tarvel_patch_juce_module(juce_audio_plugin_client)
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
    ${TARVEL_PATCHED_JUCE_FOLDER}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)

# A module whose own sources are mended: a target that sets the property TARVEL_PATCHED_JUCE_SOURCES
# (the plug-in's library) compiles the copy's sources, the rest the original's.
function(tarvel_compile_patched_module_sources module)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    set(patched_sources ${sources})
    list(TRANSFORM patched_sources REPLACE "^${JUCE_MODULES_DIR}/" "${TARVEL_PATCHED_JUCE_FOLDER}/")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES
        "$<IF:$<BOOL:$<TARGET_PROPERTY:TARVEL_PATCHED_JUCE_SOURCES>>,${patched_sources},${sources}>")
endfunction()

# The timer thread woke ten times a second with no timer due.
tarvel_patch_juce_module(juce_events)
tarvel_compile_patched_module_sources(juce_events)

# The display connection watched every other program's windows, waking the message thread of a
# plug-in without an editor whenever any of them opened, moved or closed; a window cleared what it
# repainted before painting it, even when its component paints every pixel; on a display that
# reports no refresh rate each window's vertical blank woke two threads 100 times a second; and
# every blank woke JUCE's timer thread, which posted a message and waited until it was taken.
tarvel_patch_juce_module(juce_gui_basics)
tarvel_compile_patched_module_sources(juce_gui_basics)
