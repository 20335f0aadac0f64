# Most of a source's compile time goes into reading JUCE's and GoogleTest's headers. With
# TARVEL_UNITY_BUILD (scripts/test.sh sets it) up to ten sources of one folder compile as one
# unit, which reads those headers once. Groups stay within a folder, so a new source regroups
# only its own folder and the other groups keep their ccache entries. Off by default, and so for
# the plug-in that ships: rebuilding one edited source then compiles only that source.
option(TARVEL_UNITY_BUILD "Compile the library's and the tests' sources in groups of a folder's sources" OFF)

# Puts `sources` of `target` into groups of up to ten per folder (folders relative to `base`),
# gives each group's unit the compile options `OPTIONS`, and sets `out_var` to the sources
# grouped. Sources a group must not take are filtered out by the caller.
function(tarvel_group_sources target base out_var)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SOURCES;OPTIONS")
    set(grouped)
    if(NOT TARVEL_UNITY_BUILD)
        set(${out_var} "" PARENT_SCOPE)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(source ${arg_SOURCES})
        get_filename_component(folder ${source} DIRECTORY)
        file(RELATIVE_PATH folder ${base} ${folder})
        string(MAKE_C_IDENTIFIER "${target}_${folder}" group)
        if(NOT DEFINED count_${group})
            set(count_${group} 0)
        endif()
        math(EXPR part "${count_${group}} / 10")
        set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${group}_${part}")
        math(EXPR count_${group} "${count_${group}} + 1")
        list(APPEND grouped ${source})
        if(arg_OPTIONS)
            # A grouped source's own compile options would keep it out of its group, so the
            # options go to the unit the group compiles as.
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties(${binary_dir}/CMakeFiles/${target}.dir/Unity/unity_${group}_${part}_cxx.cxx
                PROPERTIES COMPILE_OPTIONS "${arg_OPTIONS}")
        endif()
    endforeach()
    set(${out_var} ${grouped} PARENT_SCOPE)
endfunction()
