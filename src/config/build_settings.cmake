# Settings fixed when the program is built. Included from the top-level CMakeLists.txt before any
# subsystem, so that every folder sees the same values.

option(MONDRIVAK_DEVELOPMENT_BUILD
    "Development build: may talk to a portal on plain http over loopback" OFF)

if(MONDRIVAK_DEVELOPMENT_BUILD)
    set(_mondrivak_default_portal "http://127.0.0.1:3000")
else()
    set(_mondrivak_default_portal "")
endif()

set(MONDRIVAK_PORTAL_BASE_URL "${_mondrivak_default_portal}" CACHE STRING
    "The portal's origin (https://host[:port]); a development build may use http on loopback")
set(MONDRIVAK_APP_IDENTIFIER "com.mondrivak.companion" CACHE STRING
    "Application identifier (reverse-domain): data folder, credential and instance names")
set(MONDRIVAK_UPDATE_ENDPOINT "" CACHE STRING
    "The update manifest URL; empty means <portal base URL>/companion/latest.json")
set(MONDRIVAK_UPDATE_PUBLIC_KEY "" CACHE STRING
    "The update signature key: base64 of the two-line public-key file (152 characters)")

if(MONDRIVAK_UPDATE_ENDPOINT STREQUAL "")
    set(MONDRIVAK_UPDATE_MANIFEST_URL "${MONDRIVAK_PORTAL_BASE_URL}/companion/latest.json")
else()
    set(MONDRIVAK_UPDATE_MANIFEST_URL "${MONDRIVAK_UPDATE_ENDPOINT}")
endif()

foreach(_setting MONDRIVAK_PORTAL_BASE_URL MONDRIVAK_APP_IDENTIFIER MONDRIVAK_UPDATE_MANIFEST_URL
        MONDRIVAK_UPDATE_PUBLIC_KEY)
    if("${${_setting}}" MATCHES "[\"\\\\ \t\r\n]")
        message(FATAL_ERROR "${_setting} must not hold quotes, backslashes or blanks")
    endif()
endforeach()

if(NOT MONDRIVAK_APP_IDENTIFIER MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)+$")
    message(FATAL_ERROR "MONDRIVAK_APP_IDENTIFIER must be a reverse-domain name")
endif()

if(NOT MONDRIVAK_DEVELOPMENT_BUILD)
    if(NOT MONDRIVAK_PORTAL_BASE_URL MATCHES "^https://[^/?#@]+$")
        message(FATAL_ERROR
            "A release build needs MONDRIVAK_PORTAL_BASE_URL set to an https origin")
    endif()
    if(NOT MONDRIVAK_UPDATE_MANIFEST_URL MATCHES "^https://")
        message(FATAL_ERROR "A release build needs an https update endpoint")
    endif()
    string(LENGTH "${MONDRIVAK_UPDATE_PUBLIC_KEY}" _key_length)
    if(NOT MONDRIVAK_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$" OR NOT _key_length EQUAL 152)
        message(FATAL_ERROR "A release build needs MONDRIVAK_UPDATE_PUBLIC_KEY (152 characters)")
    endif()
else()
    add_compile_definitions(MONDRIVAK_DEVELOPMENT_BUILD)
endif()
