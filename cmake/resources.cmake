# Resource scripts are compiled with llvm-rc, which keeps class names as written and
# turns the predefined ones into ordinals, then windres makes an object of the result.
find_program(QUORVEL_LLVM_RC NAMES llvm-rc llvm-rc-14 REQUIRED)
find_path(QUORVEL_WIN_INCLUDE windows.h PATHS /usr/share/mingw-w64/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# quorvel_add_resources(TARGET RC_FILE [DEPENDS files...]) adds the compiled resources to TARGET.
function(quorvel_add_resources target rc)
  cmake_parse_arguments(ARG "" "" "DEPENDS;INCLUDES" ${ARGN})
  get_filename_component(name ${rc} NAME_WE)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${name}.res)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}_res.o)
  set(includes)
  foreach(dir ${ARG_INCLUDES} ${CMAKE_SOURCE_DIR}/res ${QUORVEL_WIN_INCLUDE})
    list(APPEND includes -I ${dir})
  endforeach()
  # "--" ends the options: llvm-rc also takes "/x" options, so an absolute input path
  # such as /check/... would otherwise be read as the code-page option /c.
  add_custom_command(OUTPUT ${obj}
    COMMAND ${QUORVEL_LLVM_RC} ${includes} -D_WIN32 -FO ${res} -- ${rc}
    COMMAND ${CMAKE_RC_COMPILER} -J res -O coff -i ${res} -o ${obj}
    DEPENDS ${rc} ${ARG_DEPENDS}
    VERBATIM)
  target_sources(${target} PRIVATE ${obj})
endfunction()
