# cmake -DFILES=a|b|... -DSTAMP=file -P include_fence_check.cmake: fails, naming each file
# and include, when a quoted include climbs out of its file's folder ("../"); otherwise
# touches STAMP.
string(REPLACE "|" ";" files "${FILES}")
set(climbing "")
foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\.[/\\\\]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
        string(APPEND climbing "${file}: includes \"${header}\" by a path relative to the file; name it from its layer's root\n")
    endforeach()
endforeach()
if(climbing)
    message(FATAL_ERROR "${climbing}")
endif()
file(TOUCH ${STAMP})
