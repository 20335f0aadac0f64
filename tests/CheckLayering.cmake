# Fails when a lower layer includes a header of a layer built on it, and when a folder under
# SOURCE_DIR has no rule:
# - the DSP blocks (source/engine/dsp) include only each other; the parameters
#   (source/engine/parameters) only each other and the DSP blocks;
# - the engine includes nothing of the ui, except where the product processor creates its editor;
# - the platform folder includes only itself; the presets include nothing of the ui, and reach
#   the processor through PresetManagerDelegate, never through PluginProcessor;
# - the editor framework (source/ui/framework) includes nothing of the views, the shell or the
#   product editor; the views nothing of the shell or the product; the generic shell nothing of
#   the product (source/ui/product); none of the three knows a product kernel or preset library.
# Run as: cmake -DSOURCE_DIR=<repository>/source -P CheckLayering.cmake

cmake_policy(VERSION 3.22)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(violations)
set(checked_folders)

# folder: the layer's folder under SOURCE_DIR (its subfolders included); allowed: regex an include
# of it must match; forbidden: regex an include of it must not match. Further arguments name the
# includes allowed in spite of the rules, as "<file under SOURCE_DIR>:<included path>".
function(check_layer folder allowed forbidden)
    set(exceptions ${ARGN})
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.inc")
    if(NOT files)
        message(FATAL_ERROR "no sources under ${SOURCE_DIR}/${folder}")
    endif()
    foreach(file IN LISTS files)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
            if((allowed AND NOT included MATCHES "${allowed}") OR (forbidden AND included MATCHES "${forbidden}"))
                if(NOT "${shown}:${included}" IN_LIST exceptions)
                    list(APPEND violations "${shown}: #include \"${included}\"")
                endif()
            endif()
        endforeach()
    endforeach()
    set(violations "${violations}" PARENT_SCOPE)
    list(APPEND checked_folders "${folder}")
    set(checked_folders "${checked_folders}" PARENT_SCOPE)
endfunction()

# Names of the product (its kernel, processor, parameter list, preset library and editor) that
# only the product's own code and the engine and presets built for it may include.
set(product "engine/Quessel2|engine/parameters/Quessel2|presets/Quessel2|ui/product/")

# A DSP block includes other blocks by their full path, or a file beside it by its name.
check_layer(engine/dsp "^(engine/dsp/[^.][^/]*|[^/.][^/]*)$" "")
check_layer(engine/parameters "^engine/(parameters|dsp)/[^.]" "")
check_layer(engine "" "^(ui/|\\.\\./)"
    "engine/Quessel2Processor.cpp:ui/product/Quessel2Editor.h")
check_layer(platform "^platform/[^.]" "")
check_layer(presets "" "^(ui/|engine/PluginProcessor\\.h|\\.\\./)")
check_layer(ui/framework "" "^(ui/(views|shell|product)/|${product}|\\.\\./)")
check_layer(ui/views "" "^(ui/(shell|product)/|${product}|\\.\\./)")
check_layer(ui/shell "" "^(ui/product/|${product}|\\.\\./)")
check_layer(ui/product "" "^\\.\\./")

# Every folder that holds sources falls under a rule above.
file(GLOB_RECURSE all_sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.inc")
foreach(file IN LISTS all_sources)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    set(covered FALSE)
    foreach(folder IN LISTS checked_folders)
        if(shown MATCHES "^${folder}/")
            set(covered TRUE)
        endif()
    endforeach()
    if(NOT covered)
        list(APPEND violations "${shown}: in a folder no rule checks")
    endif()
endforeach()

if(violations)
    list(JOIN violations "\n  " shown)
    message(FATAL_ERROR "Includes that point up a layer:\n  ${shown}")
endif()
message(STATUS "Layering: no upward include")
