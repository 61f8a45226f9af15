find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(SDL2 REQUIRED)

# Expat built with 16-bit XML_Char: Debian ships it as libexpatw without a pkg-config file.
find_library(EXPATW_LIBRARY NAMES expatw REQUIRED)
find_path(EXPAT_INCLUDE_DIR expat.h REQUIRED)
add_library(nivalo_expatw INTERFACE)
target_link_libraries(nivalo_expatw INTERFACE ${EXPATW_LIBRARY})
target_include_directories(nivalo_expatw INTERFACE ${EXPAT_INCLUDE_DIR})
target_compile_definitions(nivalo_expatw INTERFACE XML_UNICODE)

# Tremor, the integer Ogg Vorbis decoder.
pkg_check_modules(TREMOR REQUIRED IMPORTED_TARGET vorbisidec)

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(nivalo_stb INTERFACE)
target_include_directories(nivalo_stb INTERFACE ${STB_INCLUDE_DIR})

if(NIVALO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(NIVALO_BENCH)
  find_package(benchmark REQUIRED)
endif()
