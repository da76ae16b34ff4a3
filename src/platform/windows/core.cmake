# The Windows layer's core: Win32 and standard C++ only, no Qt, so that both the Windows program
# and the mingw-w64 build of its tests compile the same sources.
set(mondrivak_windows_core_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(mondrivak_windows_core STATIC
    ${mondrivak_windows_core_dir}/child_process.cpp ${mondrivak_windows_core_dir}/child_process.h
    ${mondrivak_windows_core_dir}/credential_store.cpp ${mondrivak_windows_core_dir}/credential_store.h
    ${mondrivak_windows_core_dir}/foreground.cpp ${mondrivak_windows_core_dir}/foreground.h
    ${mondrivak_windows_core_dir}/install_waiter.cpp ${mondrivak_windows_core_dir}/install_waiter.h
    ${mondrivak_windows_core_dir}/installer_process.cpp ${mondrivak_windows_core_dir}/installer_process.h
    ${mondrivak_windows_core_dir}/known_folders.cpp ${mondrivak_windows_core_dir}/known_folders.h
    ${mondrivak_windows_core_dir}/program_icon.cpp ${mondrivak_windows_core_dir}/program_icon.h
    ${mondrivak_windows_core_dir}/registry_scan.cpp ${mondrivak_windows_core_dir}/registry_scan.h
    ${mondrivak_windows_core_dir}/run_entry.cpp ${mondrivak_windows_core_dir}/run_entry.h
    ${mondrivak_windows_core_dir}/system_error.cpp ${mondrivak_windows_core_dir}/system_error.h
    ${mondrivak_windows_core_dir}/tree_watch.cpp ${mondrivak_windows_core_dir}/tree_watch.h
    ${mondrivak_windows_core_dir}/user_sid.cpp ${mondrivak_windows_core_dir}/user_sid.h
    ${mondrivak_windows_core_dir}/utf16.cpp ${mondrivak_windows_core_dir}/utf16.h
    ${mondrivak_windows_core_dir}/win32_files.cpp ${mondrivak_windows_core_dir}/win32_files.h
    ${mondrivak_windows_core_dir}/../install_failure.h
    ${mondrivak_windows_core_dir}/../texts.h
    ${mondrivak_windows_core_dir}/../wow_registry_names.h
)
target_include_directories(mondrivak_windows_core PUBLIC ${mondrivak_windows_core_dir}/../..)
target_compile_definitions(mondrivak_windows_core PUBLIC UNICODE _UNICODE NOMINMAX)
target_link_libraries(mondrivak_windows_core PUBLIC advapi32 gdi32 ntdll ole32 shell32 user32 uuid)

# The update's waiter (install_waiter.h) runs from the update's folder while the installer
# replaces the program's folder: it needs no library from there, its runtime linked in. It is
# built from its own few sources, so that an MSVC build can link it with the static runtime.
add_executable(mondrivak-companion-waiter WIN32
    ${mondrivak_windows_core_dir}/waiter_main.cpp
    ${mondrivak_windows_core_dir}/child_process.cpp
    ${mondrivak_windows_core_dir}/install_waiter.cpp
    ${mondrivak_windows_core_dir}/system_error.cpp
    ${mondrivak_windows_core_dir}/utf16.cpp
)
target_include_directories(mondrivak-companion-waiter PRIVATE ${mondrivak_windows_core_dir}/../..)
target_compile_definitions(mondrivak-companion-waiter PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(mondrivak-companion-waiter PRIVATE shell32)
if(MSVC)
    set_property(TARGET mondrivak-companion-waiter PROPERTY MSVC_RUNTIME_LIBRARY MultiThreaded)
else()
    target_link_options(mondrivak-companion-waiter PRIVATE -static)
endif()
