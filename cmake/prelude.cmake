# Refuse in-source builds: they litter the tree and break the presets.
if(CMAKE_SOURCE_DIR STREQUAL CMAKE_BINARY_DIR)
  message(FATAL_ERROR "In-source builds are not supported. Use a preset, e.g. 'cmake --preset dev'.")
endif()
