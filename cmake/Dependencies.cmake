# Every library and tool the build finds, with the Debian package that provides it (the same
# packages scripts/install-deps.sh installs). A required one that is missing stops the
# configure step and names its package; an optional one says what the build leaves out.

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config "
                      "(scripts/install-deps.sh installs everything the build needs)")
endif()

function(morvasso_missing what debian)
  message(FATAL_ERROR "${what} not found: install the Debian package ${debian} "
                      "(scripts/install-deps.sh installs everything the build needs)")
endfunction()

# morvasso_require_package(<Name> <debian package> [find_package arguments...])
macro(morvasso_require_package name debian)
  find_package(${name} ${ARGN} QUIET)
  string(TOUPPER ${name} _morvasso_upper)
  if(NOT ${name}_FOUND AND NOT ${_morvasso_upper}_FOUND)
    morvasso_missing(${name} ${debian})
  endif()
endmacro()

# morvasso_require_pkg_config(<prefix> <pkg-config module> <debian package>): the module's
# flags as the imported target PkgConfig::<prefix>.
macro(morvasso_require_pkg_config prefix module debian)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${prefix}_FOUND)
    morvasso_missing("pkg-config module ${module}" ${debian})
  endif()
endmacro()

# morvasso_require_path(<var> <header> <debian package>) and
# morvasso_require_library(<var> <library> <debian package>).
macro(morvasso_require_path var header debian)
  find_path(${var} ${header})
  if(NOT ${var})
    morvasso_missing(${header} ${debian})
  endif()
endmacro()
macro(morvasso_require_library var library debian)
  find_library(${var} ${library})
  if(NOT ${var})
    morvasso_missing("library ${library}" ${debian})
  endif()
endmacro()

# morvasso_skipped(<what is left out> <why>): said once at configure time.
function(morvasso_skipped what why)
  message(STATUS "Skipped: ${what} (${why})")
endfunction()

# ---- engine and game
find_package(Threads REQUIRED)
morvasso_require_package(ZLIB zlib1g-dev)
morvasso_require_package(PNG libpng-dev)
morvasso_require_package(Freetype libfreetype-dev)
morvasso_require_package(box2d libbox2d-dev)
morvasso_require_pkg_config(PLIST libplist-2.0 libplist-dev)
# the fallback fonts of TTF labels (fonts-droid-fallback, fonts-dejavu-core and fonts-symbola
# are what it finds at run time)
morvasso_require_pkg_config(FONTCONFIG fontconfig libfontconfig-dev)

# ---- drawing, window and sound
morvasso_require_pkg_config(GLESV2 glesv2 libgles-dev)
morvasso_require_pkg_config(EGL egl libegl-dev)
morvasso_require_pkg_config(SDL2 sdl2 libsdl2-dev)
morvasso_require_pkg_config(SDL2_MIXER SDL2_mixer libsdl2-mixer-dev)

# ---- art build
morvasso_require_pkg_config(RSVG librsvg-2.0 librsvg2-dev)
morvasso_require_pkg_config(CAIRO cairo libcairo2-dev)
morvasso_require_path(STB_RECT_PACK_INCLUDE_DIR stb/stb_rect_pack.h libstb-dev)
morvasso_require_path(LAME_INCLUDE_DIR lame/lame.h libmp3lame-dev)
morvasso_require_library(LAME_LIBRARY mp3lame libmp3lame-dev)
set(MORVASSO_UI_FONT /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf)
if(NOT EXISTS ${MORVASSO_UI_FONT})
  morvasso_missing(${MORVASSO_UI_FONT} fonts-liberation)
endif()

# ---- leaderboard client and service
morvasso_require_package(nlohmann_json nlohmann-json3-dev)
morvasso_require_package(CURL libcurl4-openssl-dev)
morvasso_require_package(SQLite3 libsqlite3-dev)
morvasso_require_package(OpenSSL libssl-dev)
morvasso_require_pkg_config(HIREDIS hiredis libhiredis-dev)
morvasso_require_pkg_config(HTTPLIB cpp-httplib libcpp-httplib-dev)
morvasso_require_package(Boost libboost1.81-dev 1.81)
morvasso_require_package(ICU libicu-dev COMPONENTS uc)
morvasso_require_pkg_config(BROTLIENC libbrotlienc libbrotli-dev)
morvasso_require_pkg_config(BROTLIDEC libbrotlidec libbrotli-dev)

# ---- tests and benchmarks
morvasso_require_package(GTest libgtest-dev)
morvasso_require_package(benchmark libbenchmark-dev)

# ---- optional: the Android bridge needs a JDK's jni.h (and a JVM for its tests)
set(MORVASSO_JDK_HOME /usr/lib/jvm/java-17-openjdk-amd64 CACHE PATH "JDK used for the JNI bridge")
find_path(MORVASSO_JNI_INCLUDE jni.h HINTS ${MORVASSO_JDK_HOME}/include)
find_path(MORVASSO_JNI_MD_INCLUDE jni_md.h HINTS ${MORVASSO_JDK_HOME}/include/linux)
find_package(Java QUIET COMPONENTS Development)
find_library(MORVASSO_JVM_LIBRARY jvm HINTS ${MORVASSO_JDK_HOME}/lib/server)
if(MORVASSO_JNI_INCLUDE AND MORVASSO_JNI_MD_INCLUDE)
  set(MORVASSO_HAVE_JNI ON)
else()
  set(MORVASSO_HAVE_JNI OFF)
  morvasso_skipped("the Android native library and its JNI tests"
                   "no jni.h under ${MORVASSO_JDK_HOME}: install openjdk-17-jdk-headless")
endif()
if(MORVASSO_HAVE_JNI AND Java_JAVAC_EXECUTABLE AND MORVASSO_JVM_LIBRARY)
  set(MORVASSO_HAVE_JVM ON)
else()
  set(MORVASSO_HAVE_JVM OFF)
  if(MORVASSO_HAVE_JNI)
    morvasso_skipped("the JNI tests" "no javac or libjvm: install openjdk-17-jdk-headless")
  endif()
endif()

# ---- optional at test time: these tests skip themselves when the program is missing
find_program(MORVASSO_REDIS_SERVER redis-server)
if(NOT MORVASSO_REDIS_SERVER)
  morvasso_skipped("the Redis store tests and benchmark" "no redis-server: install redis-server")
endif()
find_program(MORVASSO_XVFB_RUN xvfb-run)
if(NOT MORVASSO_XVFB_RUN)
  morvasso_skipped("the desktop window test" "no xvfb-run: install xvfb and xauth")
endif()
find_program(MORVASSO_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NOT MORVASSO_DESKTOP_FILE_VALIDATE)
  morvasso_skipped("the desktop entry check" "no desktop-file-validate: install desktop-file-utils")
endif()
find_program(MORVASSO_APPSTREAMCLI appstreamcli)
if(NOT MORVASSO_APPSTREAMCLI)
  morvasso_skipped("the AppStream metainfo check" "no appstreamcli: install appstream")
endif()
find_program(MORVASSO_GROFF groff)
if(NOT MORVASSO_GROFF)
  morvasso_skipped("the man page check" "no groff: install groff-base")
endif()
find_program(MORVASSO_DPKG_DEB dpkg-deb)
find_program(MORVASSO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT MORVASSO_DPKG_DEB OR NOT MORVASSO_DPKG_SHLIBDEPS)
  morvasso_skipped("the .deb package check" "no dpkg-deb or dpkg-shlibdeps: install dpkg-dev")
endif()
find_program(MORVASSO_SOX sox)
if(NOT MORVASSO_SOX)
  morvasso_skipped("the sound clipping check" "no sox: install sox and libsox-fmt-all")
endif()
