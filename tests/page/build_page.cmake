# Builds the page for its tests into OUT_DIR: installs the locked packages when they are missing
# or older than the lock file, then runs the page's build with its output redirected.
#   cmake -DNPM=… -DPAGE_DIR=… -DOUT_DIR=… -P build_page.cmake

set(marker "${PAGE_DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${marker}" OR "${PAGE_DIR}/package-lock.json" IS_NEWER_THAN "${marker}")
    execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
        WORKING_DIRECTORY "${PAGE_DIR}" COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND "${NPM}" run build -- --outDir "${OUT_DIR}" --emptyOutDir
    WORKING_DIRECTORY "${PAGE_DIR}" COMMAND_ERROR_IS_FATAL ANY)
