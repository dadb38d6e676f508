# Checks what quillmark-lsp exports: the TypeScript grammar's language function (and, when the
# tree-sitter runtime is linked in, its allocation hooks). On Linux that is the dynamic symbol
# table; for the Windows executable it is the PE export table, and the PE file is also checked to
# be a 64-bit console program that imports from no DLL but the system's.
# Usage: cmake -DBINARY=<path> [-DEXPECT_ALLOC_HOOKS=ON] [-DPE=ON -DOBJDUMP=<objdump>] -P check_exports.cmake
set(expected tree_sitter_typescript)
if(EXPECT_ALLOC_HOOKS)
  list(APPEND expected ts_current_malloc ts_current_calloc ts_current_realloc ts_current_free)
endif()

if(NOT PE)
  find_program(NM nm REQUIRED)
  execute_process(COMMAND ${NM} -D --defined-only ${BINARY} OUTPUT_VARIABLE exports RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm -D failed on ${BINARY}")
  endif()
  set(line_before "[ \t][TDB] ")  # "<address> T <name>"
else()
  execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${BINARY}")
  endif()
  if(NOT dump MATCHES "file format pei-x86-64")
    message(FATAL_ERROR "${BINARY} is not a PE32+ x86-64 image")
  endif()
  if(NOT dump MATCHES "\nSubsystem[ \t]+00000003")
    message(FATAL_ERROR "${BINARY} is not a console program")
  endif()
  # The export table lists "[ordinal] name" lines after its "Ordinal/Name Pointer" heading.
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table_at)
  if(table_at EQUAL -1)
    message(FATAL_ERROR "${BINARY} has no export table")
  endif()
  string(SUBSTRING "${dump}" ${table_at} -1 exports)
  set(line_before "\\][ \t]+")

  # Every imported DLL must come with Windows itself: KERNEL32 and the C runtime (msvcrt, or the
  # Universal CRT through its api-ms-win-crt-* forwarders).
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  if(NOT imports)
    message(FATAL_ERROR "no imports found in ${BINARY}")
  endif()
  foreach(line ${imports})
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
      message(FATAL_ERROR "${BINARY} imports ${dll}, which is not a system DLL")
    endif()
    message(STATUS "imports: ${dll}")
  endforeach()
endif()

foreach(symbol ${expected})
  if(NOT exports MATCHES "${line_before}${symbol}\n")
    message(FATAL_ERROR "${symbol} is not exported by ${BINARY}")
  endif()
  message(STATUS "exported: ${symbol}")
endforeach()
