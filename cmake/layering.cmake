# Fails when a layer includes a higher one. From the bottom: core (no GUI),
# report (documents that paint), ui (widgets), app. Run by the build before any
# library compiles:
#   cmake -DSOURCE_DIR=<src> -P layering.cmake
set(rules "core:report/|ui/|app/" "report:ui/|app/" "ui:app/")
set(found "")
foreach(rule ${rules})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 layer)
    list(GET parts 1 higher)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${higher})")
        foreach(line ${lines})
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
            string(APPEND found "${shown}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "a lower layer includes a higher one:\n${found}")
endif()
