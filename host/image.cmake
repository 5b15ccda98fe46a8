# Host image, run-time type information and patching services.
target_sources(tamrisk_portable PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pe_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtti_catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generated_thunks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guard_code.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guard_thunks.cpp)

if(WIN32)
  target_sources(tamrisk_windows PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/pe_parse_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/imports_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/patch_slot_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_thread_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guarded_memory_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guarded_copy_win.S
    ${CMAKE_CURRENT_LIST_DIR}/guard_thunks_win.cpp)
endif()
