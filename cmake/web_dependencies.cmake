# The web build's third-party libraries, compiled by em++ from the Debian source packages
# that scripts/web_deps.sh unpacked into DIGGER_WEB_DEPS, and the link settings of the two
# web programs: the game for the browser and digsim for node.
set(DIGGER_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Unpacked source packages (scripts/web_deps.sh)")
foreach(dep bullet nlohmann-json stb glm)
  if(NOT EXISTS "${DIGGER_WEB_DEPS}/${dep}")
    message(FATAL_ERROR "${DIGGER_WEB_DEPS}/${dep} is missing: run scripts/web_deps.sh (scripts/build_web.sh does)")
  endif()
endforeach()

# C++ exceptions as WebAssembly exceptions: the engine throws for refused scene files.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# Bullet through the single-file sources it ships for each library.
set(BULLET_SRC "${DIGGER_WEB_DEPS}/bullet/src")
add_library(dep_bullet STATIC ${BULLET_SRC}/btLinearMathAll.cpp ${BULLET_SRC}/btBulletCollisionAll.cpp
                              ${BULLET_SRC}/btBulletDynamicsAll.cpp)
target_include_directories(dep_bullet SYSTEM PUBLIC ${BULLET_SRC})
target_compile_options(dep_bullet PRIVATE -w)

add_library(dep_json INTERFACE)
target_include_directories(dep_json SYSTEM INTERFACE "${DIGGER_WEB_DEPS}/nlohmann-json/single_include")
add_library(dep_stb INTERFACE)
target_include_directories(dep_stb SYSTEM INTERFACE "${DIGGER_WEB_DEPS}/stb")
add_library(dep_glm INTERFACE)
target_include_directories(dep_glm SYSTEM INTERFACE "${DIGGER_WEB_DEPS}/glm")

# The font travels in the game's preloaded data file, cut down to the characters the game
# draws, at the path the whole font has natively, so the page and digsim in node (which reads
# the real file system) lay text out alike.
set(DIGGER_WEB_FONT "${DIGGER_SMALL_FONT_DIR}/DejaVuSans-Bold.ttf")
set(DIGGER_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the web game's files go")

# Link settings per web program.
function(digger_web_program target dir)
  set(common -sALLOW_MEMORY_GROWTH=1)
  if(target STREQUAL "digsim")
    # digsim in node: the real file system, exit status as natively.
    target_link_options(${target} PRIVATE ${common} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
                        "--pre-js=${CMAKE_SOURCE_DIR}/engine/web/node_wasm_pre.js")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/engine/web/node_wasm_pre.js")
  else()
    # The game in a page: WebGL 2 on the page's canvas; the page (web/loader.js) fetches the
    # wasm and the data file itself, with a progress bar.
    target_link_options(${target} PRIVATE ${common} -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
                        -sEXPORTED_FUNCTIONS=_main,_digger_state_json -sEXPORTED_RUNTIME_METHODS=UTF8ToString
                        "--preload-file=${DIGGER_WEB_FONT}@${DIGGER_FONT_DIR}/DejaVuSans-Bold.ttf")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME digger RUNTIME_OUTPUT_DIRECTORY "${DIGGER_SITE_DIR}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${DIGGER_WEB_FONT}")
    add_dependencies(${target} digger_small_font)
  endif()
endfunction()
