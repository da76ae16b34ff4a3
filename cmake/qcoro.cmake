# QCoro: the program uses its coroutine task and its awaiting of signals, both header-only.
# A native build takes the header-only target from Debian's package; a cross build for Windows
# makes the same target from those headers, which are the same for every platform.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(QCoro6 REQUIRED COMPONENTS Coro)
    return()
endif()
find_path(MONDRIVAK_QCORO_INCLUDE_DIR qcoro/qcorotask.h
    PATHS /usr/include/qcoro6 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(QCoro6::Coro INTERFACE IMPORTED)
target_include_directories(QCoro6::Coro INTERFACE
    ${MONDRIVAK_QCORO_INCLUDE_DIR} ${MONDRIVAK_QCORO_INCLUDE_DIR}/qcoro)
target_link_libraries(QCoro6::Coro INTERFACE Qt6::Core)
