# Writes MADE: each file of NAMES (one a line, relative to DIST) that the
# build has made in DIST, with its SHA-256, "<sha256> <name>" a line, so that
# a later configuration removes only what a build made and is unchanged.
file(STRINGS ${NAMES} names)
set(made "")
foreach(name IN LISTS names)
  if(EXISTS "${DIST}/${name}")
    file(SHA256 "${DIST}/${name}" digest)
    string(APPEND made "${digest} ${name}\n")
  endif()
endforeach()
file(WRITE ${MADE}.new "${made}")
file(RENAME ${MADE}.new ${MADE})
