# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by cpack once it has installed what a package holds, before it packs it: cpack makes the
# staging folder and the prefix's top folder in it itself, with mkdir under the umask of the build,
# and packs each folder with the mode it has on disk (the install gives its own folders theirs).
# Every folder there is the package's, so all of them get the install's mode.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
foreach(path IN LISTS folders)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    list(APPEND staged "${path}")
  endif()
endforeach()
file(CHMOD ${staged} DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
