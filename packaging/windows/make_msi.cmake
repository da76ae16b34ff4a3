# cmake -DSETTINGS=<build>/packaging/windows/package_settings.cmake -DVERSION=… -DSTAGE=…
#       -DOUTPUT=… -P make_msi.cmake
# Installs the build into a fresh stage folder, strips its programs and libraries (a mingw-w64
# build's), and packs it, with the Windows Installer's product version VERSION, into OUTPUT.
cmake_policy(VERSION 3.25)
include(${SETTINGS})
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}/files
    COMMAND_ERROR_IS_FATAL ANY)
# MSVC keeps a program's symbols apart, in its PDB: nothing to strip there.
if(STRIP)
    file(GLOB_RECURSE binaries ${STAGE}/files/*.exe ${STAGE}/files/*.dll)
    execute_process(COMMAND ${STRIP} --strip-unneeded ${binaries} COMMAND_ERROR_IS_FATAL ANY)
endif()

# One component per file, named and numbered by wixl-heat from the file list; the program itself
# is the template's, whose custom action starts it.
file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/files/*)
list(REMOVE_ITEM files files/mondrivak-companion.exe)
list(SORT files)
list(JOIN files "\n" fileList)
file(WRITE ${STAGE}/files.txt "${fileList}\n")
execute_process(COMMAND ${WIXL_HEAT} --prefix files/ --directory-ref INSTALLDIR
        --component-group ProgramFiles --var var.Stage --win64
    WORKING_DIRECTORY ${STAGE}
    INPUT_FILE ${STAGE}/files.txt
    OUTPUT_FILE ${STAGE}/files.wxs
    COMMAND_ERROR_IS_FATAL ANY)

# wixl takes the sources' paths relative to the folder it runs in.
file(COPY ${TEMPLATE} ${ICON} DESTINATION ${STAGE})
get_filename_component(template ${TEMPLATE} NAME)
get_filename_component(icon ${ICON} NAME)
execute_process(COMMAND ${WIXL} --arch x64 --output ${OUTPUT}
        -D Stage=files -D Win64=yes -D Version=${VERSION} -D Icon=${icon} ${template} files.wxs
    WORKING_DIRECTORY ${STAGE}
    COMMAND_ERROR_IS_FATAL ANY)
