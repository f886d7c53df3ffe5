# Settings of the build. They are compiled in: nothing of this is read from the
# environment at run time. The defaults are the production values.
set(TAVRO_GATEWAY_ORIGIN "https://api.tavro.ai" CACHE STRING "https origin of the account gateway")
set(TAVRO_SITE_ORIGIN "https://tavro.ai" CACHE STRING "https origin of the web site and the update endpoint")
set(TAVRO_NPM_REGISTRY_ORIGIN "https://registry.npmjs.org" CACHE STRING "npm registry origin (latest agent versions)")
set(TAVRO_GITHUB_API_ORIGIN "https://api.github.com" CACHE STRING "GitHub API origin (winget package manifests)")
set(TAVRO_STORE_CATALOG_ORIGIN "https://storeedgefd.dsx.mp.microsoft.com" CACHE STRING "Store catalogue origin")
# The agent makers' download and setup pages; the program appends fixed paths.
set(TAVRO_CODEX_CLI_DOWNLOAD_ORIGIN "https://developers.openai.com" CACHE STRING
  "OpenAI developer site (Codex CLI documentation page)")
set(TAVRO_CODEX_DESKTOP_DOWNLOAD_ORIGIN "https://chatgpt.com" CACHE STRING "ChatGPT site (Codex desktop page)")
set(TAVRO_CLAUDE_CLI_DOWNLOAD_ORIGIN "https://code.claude.com" CACHE STRING
  "Claude Code documentation site (setup guide)")
set(TAVRO_CLAUDE_DESKTOP_DOWNLOAD_ORIGIN "https://claude.ai" CACHE STRING "Claude site (desktop download page)")
set(TAVRO_KIMI_CODE_DOWNLOAD_ORIGIN "https://www.kimi.com" CACHE STRING "Kimi site (Kimi Code CLI guide)")
set(TAVRO_DEEPSEEK_HARNESS_DOWNLOAD_ORIGIN "https://www.deepseek.com" CACHE STRING
  "DeepSeek site (DeepSeek Harness page)")
set(TAVRO_WORKBUDDY_DOWNLOAD_URL "https://workbuddy.tencent.com/download" CACHE STRING
  "download page of WorkBuddy on its maker's web site")
set(TAVRO_ALLIANCE_PATH "/console/alliance" CACHE STRING "path of the referral page on the web site")
set(TAVRO_IDENTIFIER "ai.tavro.connect" CACHE STRING "application identifier (reversed domain name)")
set(TAVRO_PREVIOUS_IDENTIFIER "ai.tavro.desktop" CACHE STRING "application identifier of older builds")
set(TAVRO_PRODUCTION_UPDATE_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjA1RkU4N0U4N0JFNTZDMwpSV1REVnI2SGZ1aGZZRVhNYzJLVElKOEkxZENLS3piYzNZcnJKZ3JIc1dKR29nRTNCeWNBVmdBQQo=")
set(TAVRO_UPDATE_PUBKEY "${TAVRO_PRODUCTION_UPDATE_PUBKEY}"
  CACHE STRING "minisign public key (base64 of the two-line key file) that verifies updates")
option(TAVRO_TEST_BUILD "Build for the test suite (allows an extra CA, a test update key and automation)" OFF)
set(TAVRO_EXTRA_CA_FILE "" CACHE FILEPATH "CA trusted besides the system store (test builds only)")
set(TAVRO_TEST_UPDATE_KEY_FILE "" CACHE FILEPATH
  "minisign public-key file that replaces the update key at start-up (test builds only)")

if(NOT TAVRO_TEST_BUILD AND NOT TAVRO_EXTRA_CA_FILE STREQUAL "")
  message(FATAL_ERROR "TAVRO_EXTRA_CA_FILE is allowed in a test build only (TAVRO_TEST_BUILD=ON)")
endif()
if(NOT TAVRO_TEST_BUILD AND NOT TAVRO_TEST_UPDATE_KEY_FILE STREQUAL "")
  message(FATAL_ERROR "TAVRO_TEST_UPDATE_KEY_FILE is allowed in a test build only (TAVRO_TEST_BUILD=ON)")
endif()
# A release verifies updates with the production key only.
if(NOT TAVRO_TEST_BUILD AND NOT TAVRO_UPDATE_PUBKEY STREQUAL TAVRO_PRODUCTION_UPDATE_PUBKEY)
  message(FATAL_ERROR "TAVRO_UPDATE_PUBKEY other than the production key is allowed in a test build only")
endif()
foreach(origin TAVRO_GATEWAY_ORIGIN TAVRO_SITE_ORIGIN TAVRO_NPM_REGISTRY_ORIGIN TAVRO_GITHUB_API_ORIGIN TAVRO_STORE_CATALOG_ORIGIN
    TAVRO_CODEX_CLI_DOWNLOAD_ORIGIN TAVRO_CODEX_DESKTOP_DOWNLOAD_ORIGIN TAVRO_CLAUDE_CLI_DOWNLOAD_ORIGIN
    TAVRO_CLAUDE_DESKTOP_DOWNLOAD_ORIGIN TAVRO_KIMI_CODE_DOWNLOAD_ORIGIN
    TAVRO_DEEPSEEK_HARNESS_DOWNLOAD_ORIGIN)
  if(NOT "${${origin}}" MATCHES "^https://[^/?#]+$")
    message(FATAL_ERROR "${origin} must be an https origin without a path: ${${origin}}")
  endif()
endforeach()

if(NOT TAVRO_WORKBUDDY_DOWNLOAD_URL MATCHES "^https://[^/?#]+(/[^?#]*)?$")
  message(FATAL_ERROR "TAVRO_WORKBUDDY_DOWNLOAD_URL must be an https URL: ${TAVRO_WORKBUDDY_DOWNLOAD_URL}")
endif()

set(TAVRO_VERSION "${PROJECT_VERSION}")
configure_file(${CMAKE_SOURCE_DIR}/config/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
