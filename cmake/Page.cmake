# The page: `npm ci` when ui/node_modules is missing or older than the lock file,
# then `vite build` into the build tree, then the embedded asset table.
find_program(NPM npm REQUIRED)
set(TAVRO_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(TAVRO_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
file(GLOB_RECURSE TAVRO_UI_SOURCES CONFIGURE_DEPENDS
  ${TAVRO_UI_DIR}/src/* ${TAVRO_UI_DIR}/public/* ${TAVRO_UI_DIR}/index.html
  ${TAVRO_UI_DIR}/vite.config.ts ${TAVRO_UI_DIR}/tsconfig.json ${TAVRO_UI_DIR}/tsconfig.node.json
  ${TAVRO_UI_DIR}/package.json)
list(FILTER TAVRO_UI_SOURCES EXCLUDE REGEX "\\.test\\.(ts|tsx)$")

# The font subset is made before each build from the dictionaries (ui/src/i18n/*.json, in
# the sources above) by the scripts under ui/scripts; its output is no source of the build.
file(GLOB_RECURSE TAVRO_UI_FONT_SCRIPTS CONFIGURE_DEPENDS ${TAVRO_UI_DIR}/scripts/*.mjs)
list(FILTER TAVRO_UI_SOURCES EXCLUDE REGEX "/ui/src/assets/fonts/")
list(APPEND TAVRO_UI_SOURCES ${TAVRO_UI_FONT_SCRIPTS})

add_custom_command(
  OUTPUT ${TAVRO_UI_DIR}/node_modules/.package-lock.json
  COMMAND ${NPM} ci --no-audit --no-fund
  DEPENDS ${TAVRO_UI_DIR}/package-lock.json
  WORKING_DIRECTORY ${TAVRO_UI_DIR}
  COMMENT "Installing the page's packages (npm ci)")
# The build settings the page reads (the web site it opens outside the shell); the
# file changes only when they do, and then the page is built again.
set(TAVRO_PAGE_SETTINGS ${CMAKE_BINARY_DIR}/generated/page_settings.txt)
file(CONFIGURE OUTPUT ${TAVRO_PAGE_SETTINGS} CONTENT "${TAVRO_SITE_ORIGIN}\n${TAVRO_ALLIANCE_PATH}\n")
add_custom_command(
  OUTPUT ${TAVRO_UI_DIST}/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TAVRO_UI_DIST}
  COMMAND ${CMAKE_COMMAND} -E env TAVRO_SITE_ORIGIN=${TAVRO_SITE_ORIGIN} TAVRO_ALLIANCE_PATH=${TAVRO_ALLIANCE_PATH}
          ${NPM} run --silent build -- --outDir ${TAVRO_UI_DIST} --logLevel warn
  DEPENDS ${TAVRO_UI_SOURCES} ${TAVRO_UI_DIR}/node_modules/.package-lock.json ${TAVRO_PAGE_SETTINGS}
  WORKING_DIRECTORY ${TAVRO_UI_DIR}
  COMMENT "Building the page (vite build)")

add_executable(embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLIENC OpenSSL::Crypto)

set(TAVRO_BRIDGE_SCRIPT ${CMAKE_SOURCE_DIR}/src/platform/linux/bridge_script.js)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp
  COMMAND embed_assets ${TAVRO_UI_DIST} ${TAVRO_BRIDGE_SCRIPT} ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp
  DEPENDS embed_assets ${TAVRO_UI_DIST}/index.html ${TAVRO_BRIDGE_SCRIPT}
  COMMENT "Embedding the page")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/bridge_script.h
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TAVRO_BRIDGE_SCRIPT} -DOUTPUT=${CMAKE_BINARY_DIR}/generated/bridge_script.h
          -DNAME=kBridgeScript -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
  DEPENDS ${TAVRO_BRIDGE_SCRIPT} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
  COMMENT "Embedding the bridge script")
