# Checks the dynamic symbol table of quillmark-lsp: the TypeScript grammar's language function
# (and, when the tree-sitter runtime is linked in, its allocation hooks) must be exported.
# Usage: cmake -DBINARY=<path> [-DEXPECT_ALLOC_HOOKS=ON] -P check_exports.cmake
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D failed on ${BINARY}")
endif()
set(expected tree_sitter_typescript)
if(EXPECT_ALLOC_HOOKS)
  list(APPEND expected ts_current_malloc ts_current_calloc ts_current_realloc ts_current_free)
endif()
foreach(symbol ${expected})
  if(NOT symbols MATCHES "[ \t][TDB] ${symbol}\n")
    message(FATAL_ERROR "${symbol} is not exported by ${BINARY}")
  endif()
  message(STATUS "exported: ${symbol}")
endforeach()
