# Host image services: catalogue build time, and the guard thunk's per-call cost.
add_executable(host_catalogue_bench ${CMAKE_CURRENT_LIST_DIR}/host_catalogue.cpp)
target_link_libraries(host_catalogue_bench PRIVATE tamrisk_host_test_images tamrisk_portable)

if(WIN32)
  add_executable(host_guard_thunk_bench ${CMAKE_CURRENT_LIST_DIR}/host_guard_thunk.cpp)
  target_link_libraries(host_guard_thunk_bench PRIVATE tamrisk_windows)
endif()
