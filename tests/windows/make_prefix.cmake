# Makes a fresh Wine prefix at PREFIX with WINE: a test run never sees what an earlier one left.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${WINE} wineboot -i
    RESULT_VARIABLE result
    OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS ${PREFIX}/system.reg)
    message(FATAL_ERROR "wineboot could not make ${PREFIX} (${result}): ${errors}")
endif()
