# Run by CPack on the staged files, before they are packed: what Debian wants
# beside the install rules.
set(stage "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${stage}/share/doc/${CPACK_PACKAGE_NAME}")
set(debian "${CPACK_LANZOR_DEBIAN_DIR}")

# The changelog's newest entry names the version being packed, or it is stale.
file(STRINGS "${debian}/changelog" top LIMIT_COUNT 1)
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(${version}\\) ")
  message(FATAL_ERROR "${debian}/changelog begins [${top}]: add an entry for ${version}")
endif()

# CPack finds what it packs by a pattern that begins with this path, so with
# a [, ], * or ? in it the package would hold nothing, or what is not ours.
if(stage MATCHES "[][*?]")
  message(FATAL_ERROR "cannot pack under ${stage}: CPack reads its [, ], * or ? as a pattern. "
          "Give cpack -B a directory whose path holds none of them")
endif()

# Debian's games, and their front ends, live in /usr/games (policy 11.11):
# the program moves there from the install rules' bin. It finds its pieces
# as ../lib/lanzor from either. Root's PATH lacks /usr/games, but a launcher
# of games is no program for root.
file(MAKE_DIRECTORY "${stage}/games")
file(RENAME "${stage}/bin/${CPACK_PACKAGE_NAME}" "${stage}/games/${CPACK_PACKAGE_NAME}")
file(GLOB left_in_bin "${stage}/bin/*")
if(left_in_bin)
  message(FATAL_ERROR "bin holds more than the program: ${left_in_bin}")
endif()
file(REMOVE_RECURSE "${stage}/bin")

# Programs stripped as dh_strip does: the compiler's .comment goes too.
file(GLOB programs "${stage}/games/*" "${stage}/lib/${CPACK_PACKAGE_NAME}/*")
foreach(program ${programs})
  file(READ "${program}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${debian}/copyright" "${doc}/copyright")
file(COPY_FILE "${debian}/changelog" "${doc}/changelog.Debian")
file(CHMOD "${doc}/copyright" "${doc}/changelog.Debian"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Manual pages and changelogs are compressed, with no name or time stamp in
# the gzip header, so the same sources give the same bytes.
file(GLOB pages "${stage}/share/man/man*/*")
foreach(file ${pages} "${doc}/changelog.Debian")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
