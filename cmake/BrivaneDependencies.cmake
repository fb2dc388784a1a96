# Header-only and system libraries shared by every module.
#
# The Windows cross build must not see /usr/include (it would pull in Linux headers), so the
# headers of Asio and nlohmann/json are reached through a folder of links that holds them alone.

set(BRIVANE_WINDOWS ${WIN32})

set(header_links ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${header_links})
foreach(entry asio.hpp asio nlohmann)
  if(NOT EXISTS ${header_links}/${entry})
    file(CREATE_LINK /usr/include/${entry} ${header_links}/${entry} SYMBOLIC)
  endif()
endforeach()

add_library(brivane_system_headers INTERFACE)
target_include_directories(brivane_system_headers SYSTEM INTERFACE ${header_links})
# ASIO_DISABLE_STD_ALIGNED_ALLOC: otherwise Asio picks aligned_alloc or operator new by whether a
# standard header came before its own, and files that differ mix the two for one allocation.
target_compile_definitions(brivane_system_headers INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC)

find_package(Threads REQUIRED)

if(BRIVANE_WINDOWS)
  target_compile_definitions(brivane_system_headers INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  target_link_libraries(brivane_system_headers INTERFACE ws2_32 mswsock Threads::Threads)
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  target_link_libraries(brivane_system_headers INTERFACE Threads::Threads)
  find_package(PkgConfig REQUIRED)
endif()
