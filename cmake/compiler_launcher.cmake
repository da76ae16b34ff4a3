# Sets `out` to the arguments that hand this build's compiler launcher (a compiler cache) to a
# build of its own, such as an ExternalProject, so that the cache serves that build too.
function(mondrivak_compiler_launcher_arguments out)
    set(arguments)
    foreach(language C CXX)
        if(CMAKE_${language}_COMPILER_LAUNCHER)
            list(APPEND arguments
                 -DCMAKE_${language}_COMPILER_LAUNCHER=${CMAKE_${language}_COMPILER_LAUNCHER})
        endif()
    endforeach()
    set(${out} ${arguments} PARENT_SCOPE)
endfunction()
