# The libraries of the browser build, compiled to WebAssembly from their Debian sources by
# scripts/build-web.sh into its prefix (CMAKE_PREFIX_PATH and EM_PKG_CONFIG_PATH point there).
find_package(PkgConfig REQUIRED)
foreach(package ZLIB PNG Freetype box2d nlohmann_json)
  find_package(${package} REQUIRED)
endforeach()
find_package(SDL2 REQUIRED CONFIG)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET GLOBAL libplist-2.0)

# What native tools make and the browser build reuses: the built art (in a native build
# tree) and the profile table.
set(MORVASSO_WEB_NATIVE_BUILD "" CACHE PATH "A native build tree whose art the page packs")
set(MORVASSO_WEB_PROFILE_TABLE "" CACHE FILEPATH "The profile table the native tool wrote")
if(NOT EXISTS ${MORVASSO_WEB_NATIVE_BUILD}/resources OR NOT EXISTS ${MORVASSO_WEB_PROFILE_TABLE})
  message(FATAL_ERROR "set MORVASSO_WEB_NATIVE_BUILD to a native build tree with built resources and "
                      "MORVASSO_WEB_PROFILE_TABLE to a written profile table (scripts/build-web.sh does)")
endif()

# A program for node rather than the page (the verifier, the reference races): the host's
# files as they are, memory that grows from 64 MB (extra options may bound it), the exit
# code returned, and the wasm inside the script: this emscripten would fetch() a file beside
# it, which node's fetch cannot do for a path.
function(morvasso_node_program target)
  target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB -sEXIT_RUNTIME=1 -sSINGLE_FILE=1 ${ARGN})
endfunction()

# The left-out lists of the native build mean nothing here.
function(morvasso_left_out)
endfunction()
