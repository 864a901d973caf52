# Read by cpack: the archive's time stamps are those of the last commit,
# unless SOURCE_DATE_EPOCH is set for this run.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_COLLECTION_SOURCE_DATE_EPOCH}")
endif()
