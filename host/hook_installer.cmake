# Hook installer and code checks: the pattern logic is portable, the memory
# queries and hook-engine calls are Windows-only.
target_sources(tamrisk_portable PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hook_installer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_view.cpp)
target_link_libraries(tamrisk_portable PUBLIC hookengine)

if(WIN32)
  target_sources(tamrisk_windows PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/hook_installer_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/code_check_win.cpp)
  target_link_libraries(tamrisk_windows PUBLIC hookengine)
endif()
