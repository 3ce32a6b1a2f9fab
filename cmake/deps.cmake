# Third-party libraries, all from Debian packages (tools/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(SDL2 REQUIRED CONFIG)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
find_package(glm REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)

# Bullet: CMake's own FindBullet; the package's config file has broken relative paths.
find_package(Bullet REQUIRED)
add_library(busway_bullet INTERFACE)
target_include_directories(busway_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(busway_bullet INTERFACE ${BULLET_LIBRARIES})

# Recast/Detour ships neither a config file nor pkg-config.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)
add_library(busway_recast INTERFACE)
target_include_directories(busway_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(busway_recast INTERFACE ${DETOUR_CROWD_LIB} ${DETOUR_LIB} ${RECAST_LIB})

if(BUSWAY_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(BUSWAY_BENCH)
  find_package(benchmark REQUIRED)
endif()
