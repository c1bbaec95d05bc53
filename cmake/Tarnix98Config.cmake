# find_package(Tarnix98): the physics core of the mode solver as the target Tarnix98::modes
# (headers "modes/...", the static library; C++20).
include("${CMAKE_CURRENT_LIST_DIR}/Tarnix98Targets.cmake")
