# The layers' fence against relative includes. A quoted include is looked for beside the
# including file before the include roots, so "../jobs/job_file.h" from src/device would
# reach the layer above through the folders themselves, whatever roots the layer sees.
# tolva_include_fence(target FILES ...) fails the target's build, before it compiles, when
# one of the files names a header by a path that climbs out of its folder.
function(tolva_include_fence target)
    cmake_parse_arguments(F "" "" "FILES" ${ARGN})
    string(REPLACE ";" "|" files "${F_FILES}")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_include_fence.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DFILES=${files} -DSTAMP=${stamp} -P ${TOLVA_INCLUDE_FENCE_CHECK}
        DEPENDS ${F_FILES} ${TOLVA_INCLUDE_FENCE_CHECK}
        COMMENT "Include fence of ${target}"
        VERBATIM)
    add_custom_target(${target}_include_fence DEPENDS ${stamp})
    add_dependencies(${target} ${target}_include_fence)
endfunction()

set(TOLVA_INCLUDE_FENCE_CHECK ${CMAKE_CURRENT_LIST_DIR}/include_fence_check.cmake)
