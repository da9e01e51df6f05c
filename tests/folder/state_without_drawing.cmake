# The folder screen's state and actions make no ImGui call and include no ImGui header: drawing
# lives in the *_view.cpp files, which call the actions. Comments are left out of the search.
foreach(file folder_screen.h folder_screen.cpp folder_preview.h folder_preview.cpp folder_tree.h folder_tree.cpp)
  file(READ ${SOURCE_DIR}/src/folder/${file} text)
  string(REGEX REPLACE "//[^\n]*" "" code "${text}")
  string(REGEX MATCH "ImGui[A-Za-z_]*|ImVec[24]|imgui[A-Za-z_./]*" found "${code}")
  if(found)
    message(FATAL_ERROR "src/folder/${file} uses ${found}: drawing belongs in a *_view.cpp file")
  endif()
endforeach()
message(STATUS "the folder screen's state files make no drawing call")
