# Fails when a lower layer includes a header of a layer built on it: the DSP blocks
# (source/engine/dsp) include only each other; the editor framework (source/ui/framework)
# includes nothing of the views, the shell or the product editor; the views nothing of the
# shell or the product; the generic shell nothing of the product (source/ui/product).
# Run as: cmake -DSOURCE_DIR=<repository>/source -P CheckLayering.cmake

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(violations)

# folder: the layer's folder under SOURCE_DIR; allowed: regex an include of it must match;
# forbidden: regex an include of it must not match.
function(check_layer folder allowed forbidden)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    if(NOT files)
        message(FATAL_ERROR "no sources under ${SOURCE_DIR}/${folder}")
    endif()
    foreach(file IN LISTS files)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
            if((allowed AND NOT included MATCHES "${allowed}") OR (forbidden AND included MATCHES "${forbidden}"))
                file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
                list(APPEND violations "${shown}: #include \"${included}\"")
            endif()
        endforeach()
    endforeach()
    set(violations "${violations}" PARENT_SCOPE)
endfunction()

# A DSP block includes other blocks by their full path, or a file beside it by its name.
check_layer(engine/dsp "^(engine/dsp/[^.][^/]*|[^/.][^/]*)$" "")
check_layer(ui/framework "" "^(ui/(views|shell|product)/|\\.\\./)")
check_layer(ui/views "" "^(ui/(shell|product)/|\\.\\./)")
check_layer(ui/shell "" "^(ui/product/|\\.\\./)")

if(violations)
    list(JOIN violations "\n  " shown)
    message(FATAL_ERROR "Includes that point up a layer:\n  ${shown}")
endif()
message(STATUS "Layering: no upward include")
