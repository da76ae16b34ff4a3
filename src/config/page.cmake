# The page: `npm ci` when the package files change, `npm run build` when a page source changes,
# then embed-page turns page/dist into mondrivak_page (compiledPageTable()).

find_program(MONDRIVAK_NPM npm REQUIRED)

set(MONDRIVAK_PAGE_DIR ${PROJECT_SOURCE_DIR}/page)
set(MONDRIVAK_PAGE_DIST ${MONDRIVAK_PAGE_DIR}/dist CACHE INTERNAL "The built page, embedded and tested")
set(_page_stamps ${CMAKE_CURRENT_BINARY_DIR}/page)
set(_page_source ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_page.cpp)

file(GLOB _page_top_files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${MONDRIVAK_PAGE_DIR}/*)
list(FILTER _page_top_files EXCLUDE REGEX "/(package-lock\\.json|\\.[^/]*)$")
file(GLOB_RECURSE _page_sources CONFIGURE_DEPENDS
    ${MONDRIVAK_PAGE_DIR}/src/* ${MONDRIVAK_PAGE_DIR}/public/*)

add_custom_command(
    OUTPUT ${_page_stamps}/npm-ci.stamp
    BYPRODUCTS ${MONDRIVAK_PAGE_DIR}/node_modules/.package-lock.json
    COMMAND ${MONDRIVAK_NPM} ci --no-audit --no-fund
    COMMAND ${CMAKE_COMMAND} -E touch ${_page_stamps}/npm-ci.stamp
    DEPENDS ${MONDRIVAK_PAGE_DIR}/package.json ${MONDRIVAK_PAGE_DIR}/package-lock.json
    WORKING_DIRECTORY ${MONDRIVAK_PAGE_DIR}
    COMMENT "Installing the page's packages"
    VERBATIM)

add_custom_command(
    OUTPUT ${_page_stamps}/page-build.stamp
    BYPRODUCTS ${MONDRIVAK_PAGE_DIST}/index.html
    COMMAND ${MONDRIVAK_NPM} run build
    COMMAND ${CMAKE_COMMAND} -E touch ${_page_stamps}/page-build.stamp
    DEPENDS ${_page_stamps}/npm-ci.stamp ${_page_top_files} ${_page_sources}
    WORKING_DIRECTORY ${MONDRIVAK_PAGE_DIR}
    COMMENT "Building the page"
    VERBATIM)

add_custom_command(
    OUTPUT ${_page_stamps}/embed.stamp
    BYPRODUCTS ${_page_source}
    COMMAND embed-page ${MONDRIVAK_PAGE_DIST} ${_page_source}
    COMMAND ${CMAKE_COMMAND} -E touch ${_page_stamps}/embed.stamp
    DEPENDS ${_page_stamps}/page-build.stamp embed-page
    COMMENT "Embedding the page"
    VERBATIM)

add_custom_target(mondrivak_page_build DEPENDS ${_page_stamps}/embed.stamp)

add_library(mondrivak_page STATIC ${_page_source})
add_dependencies(mondrivak_page mondrivak_page_build)
target_link_libraries(mondrivak_page PUBLIC mondrivak_config)
