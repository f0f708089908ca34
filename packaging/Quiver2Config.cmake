# SPDX-License-Identifier: MIT
# The Quiver2 engine for find_package(Quiver2): the imported target Quiver2::quiver2.
include("${CMAKE_CURRENT_LIST_DIR}/Quiver2Targets.cmake")
