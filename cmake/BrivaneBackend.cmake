# The backend that the page talks to, a build setting: BRIVANE_BACKEND_URL, BRIVANE_BACKEND_KEY
# and BRIVANE_SITE_URL. Naming none makes the demo build, whose page talks to the local demo
# backend of scripts/demo. The values end up inside config.js as script text, so each must have
# the plain form the page expects, and a real backend is reached over HTTPS only.

set(BRIVANE_DEMO_BACKEND_URL "http://127.0.0.1:54321")
set(BRIVANE_DEMO_BACKEND_KEY "brivane-demo-key")

function(brivane_require_backend_form name value pattern what)
  if(NOT value MATCHES "${pattern}")
    message(FATAL_ERROR "${name} must be ${what}, not \"${value}\".")
  endif()
endfunction()

function(brivane_check_backend url key site)
  set(loopback "http://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?")
  set(secure "https://[A-Za-z0-9.-]+(:[0-9]+)?")
  if(url STREQUAL BRIVANE_DEMO_BACKEND_URL)
    message(NOTICE "No backend named: this is the demo build. Its page talks to the local demo backend "
                   "at ${url} (scripts/demo). For the real program set BRIVANE_BACKEND_URL, "
                   "BRIVANE_BACKEND_KEY and BRIVANE_SITE_URL (README.md).")
    return()
  endif()
  brivane_require_backend_form(BRIVANE_BACKEND_URL "${url}" "^(${secure}|${loopback})$"
                               "the backend's https:// address: scheme and host, no path, no trailing /")
  if(key STREQUAL BRIVANE_DEMO_BACKEND_KEY)
    message(FATAL_ERROR "BRIVANE_BACKEND_URL names a backend, so BRIVANE_BACKEND_KEY must be its publishable key.")
  endif()
  brivane_require_backend_form(BRIVANE_BACKEND_KEY "${key}" "^[A-Za-z0-9._-]+$"
                               "the backend's publishable key (letters, digits, '.', '_' and '-')")
  if(site STREQUAL BRIVANE_DEMO_BACKEND_URL)
    message(FATAL_ERROR "BRIVANE_BACKEND_URL names a backend, so BRIVANE_SITE_URL must name its web site.")
  endif()
  brivane_require_backend_form(BRIVANE_SITE_URL "${site}" "^(${secure}|${loopback})(/[A-Za-z0-9._~/-]*[A-Za-z0-9._~-])?$"
                               "the web site's https:// address without a trailing /")
  message(STATUS "Backend: ${url}")
endfunction()

# As a script, for the build's own test: cmake -DURL=... -DKEY=... -DSITE=... -P BrivaneBackend.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  brivane_check_backend("${URL}" "${KEY}" "${SITE}")
endif()
