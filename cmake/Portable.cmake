# Self-contained release builds: a program that runs from a USB stick on a machine where nothing was
# installed. Included by the top-level CMakeLists before the subdirectories; the per-target part runs
# deferred, once every target exists.
#
# Linux (BVD_PORTABLE=ON): every library of ours is linked from its static archive (libstdc++ and
# libgcc too). What remains shared is what every desktop has: the C runtime, OpenGL and the X11 client
# libraries. Debian's static SDL2 also calls Wayland, PulseAudio, ALSA, libdecor, KMS/DRM,
# libsamplerate and XSS directly; those are bound lazily (portable/lazy_libs.c) so the program starts
# without them and SDL simply does not use that driver.
# The `package` target makes brimvolder-linux-<arch>.tar.gz with both programs and LEEME.txt.
#
# macOS: with BVD_PORTABLE=ON the window program becomes Brimvolder.app (Info.plist from
# cmake/Info.plist.in), the Homebrew libraries linked from their static archives and SDL2 from one
# built from source. See scripts/macos-bundle.
option(BVD_PORTABLE "Link our libraries statically and make the package (a release to carry around)" OFF)
set(BVD_IMGUI_DIR "" CACHE PATH "Dear ImGui 1.86 sources, for systems without a packaged one (Apple: .deps/imgui-1.86)")

set(BVD_PORTABLE_DIR ${CMAKE_CURRENT_LIST_DIR}/../portable)
set(BVD_VERSION 1.0.0)

if(BVD_PORTABLE)
  # A release of the two programs: the tests and benchmarks link shared-only libraries.
  set(BVD_BUILD_TESTS OFF)
  set(BVD_BUILD_BENCH OFF)
  set(BVD_BUILD_FUZZ OFF)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    message(STATUS "Portable build with CMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}; Release makes it smaller")
  endif()

  # Found before the switch to static archives: these stay shared on purpose. libGL.so.1 rather than
  # GLVND's libOpenGL.so.0, which many desktops do not install.
  set(OpenGL_GL_PREFERENCE LEGACY)
  find_package(OpenGL REQUIRED)
  if(NOT APPLE)
    find_package(X11 REQUIRED)
  endif()
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()

if(BVD_PORTABLE AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_link_options(-static-libstdc++ -static-libgcc)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BVD_PORTABLE_SDL2 REQUIRED sdl2)
  find_library(BVD_PORTABLE_Z z REQUIRED)
  # SDL's direct X11 needs stay shared (X11 client libraries are part of every X desktop).
  set(BVD_PORTABLE_X11_LIBS ${X11_X11_LIB} ${X11_Xext_LIB} ${X11_Xcursor_LIB} ${X11_Xi_LIB}
                            ${X11_Xfixes_LIB} ${X11_Xrandr_LIB})
  # Appended to the end of every link line, after all static archives: what they call in turn
  # (libpng needs zlib, SDL the X11 libraries) and the C runtime pieces. --as-needed keeps `bvd`
  # free of what it does not use.
  list(JOIN BVD_PORTABLE_X11_LIBS " " x11_libs)
  set(CMAKE_CXX_STANDARD_LIBRARIES "${CMAKE_CXX_STANDARD_LIBRARIES} ${BVD_PORTABLE_Z} -Wl,--push-state,--as-needed ${x11_libs} -lpthread -ldl -lrt -lm -Wl,--pop-state")
  # The libraries bound lazily, by group; a group's name is SDL's driver name where it has one.
  set(BVD_LAZY_GROUPS
      pulseaudio=libpulse.so.0
      alsa=libasound.so.2
      wayland=libwayland-client.so.0,libwayland-egl.so.1,libwayland-cursor.so.0,libxkbcommon.so.0
      libdecor=libdecor-0.so.0
      kmsdrm=libdrm.so.2,libgbm.so.1
      samplerate=libsamplerate.so.0
      xss=libXss.so.1)
  # The newest glibc the programs may need (Ubuntu 22.04 has 2.35), and what they may ask of the
  # system; both checked by the package step.
  set(BVD_PORTABLE_NEWEST_GLIBC 2.35)
  set(BVD_PORTABLE_ALLOWED_NEEDED
      "ld-linux-x86-64.so.2;libc.so.6;libm.so.6;libdl.so.2;libpthread.so.0;librt.so.1"
      "libGL.so.1"
      "libX11.so.6;libXext.so.6;libXcursor.so.1;libXi.so.6;libXfixes.so.3;libXrandr.so.2")
endif()

# What a static SDL2 needs after it, from its pkg-config file; SDL itself is linked already (and a bare
# -lSDL2 here would pick the shared library).
function(bvd_sdl_static_deps out)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BVD_SDL2_STATIC REQUIRED sdl2)
  set(deps ${BVD_SDL2_STATIC_STATIC_LDFLAGS})
  list(FILTER deps EXCLUDE REGEX "^-lSDL2(main)?$")
  set(${out} ${deps} PARENT_SCOPE)
endfunction()

# Links Debian's static SDL2 with its driver libraries: shared X11, lazy for the rest (x86-64).
function(bvd_portable_link_sdl target)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    get_filename_component(libdir ${X11_X11_LIB} DIRECTORY)  # where the shared libraries live
    set(generated ${CMAKE_BINARY_DIR}/portable/sdl_lazy_stubs.c)
    add_custom_command(OUTPUT ${generated}
      COMMAND ${BVD_PORTABLE_DIR}/gen-lazy-stubs.sh ${generated} ${BVD_PORTABLE_SDL2_LINK_LIBRARIES}
              ${libdir} ${BVD_LAZY_GROUPS}
      DEPENDS ${BVD_PORTABLE_DIR}/gen-lazy-stubs.sh ${BVD_PORTABLE_SDL2_LINK_LIBRARIES}
      COMMENT "Lazy bindings for SDL's optional libraries" VERBATIM)
    add_library(bvd_sdl_lazy OBJECT ${BVD_PORTABLE_DIR}/lazy_libs.c ${generated})
    target_include_directories(bvd_sdl_lazy PRIVATE ${BVD_PORTABLE_DIR} ${BVD_PORTABLE_SDL2_INCLUDE_DIRS})
    target_link_libraries(${target} PRIVATE bvd_sdl_lazy)
  else()
    # No trampolines for this processor: every driver library becomes a plain shared dependency.
    bvd_sdl_static_deps(deps)
    target_link_libraries(${target} PRIVATE ${deps})
  endif()
endfunction()

function(bvd_portable_package)
  set(name brimvolder-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(archive ${CMAKE_BINARY_DIR}/${name}.tar.gz)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${BVD_PORTABLE_DIR}/package.sh ${archive} ${name} ${BVD_PORTABLE_NEWEST_GLIBC}
            "${BVD_PORTABLE_ALLOWED_NEEDED}" ${BVD_PORTABLE_DIR}/LEEME.txt
            $<TARGET_FILE:brimvolder> $<TARGET_FILE:bvd>
    DEPENDS brimvolder bvd ${BVD_PORTABLE_DIR}/package.sh ${BVD_PORTABLE_DIR}/LEEME.txt
    COMMENT "Packing ${name}.tar.gz" VERBATIM)
  add_custom_target(package DEPENDS ${archive})
endfunction()

function(bvd_apple_bundle)
  # The oldest macOS the bundle claims is the one everything in it was built for: chosen on
  # purpose (scripts/macos-bundle), never the compiler's default of the build Mac's own SDK.
  if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
    message(FATAL_ERROR "Set CMAKE_OSX_DEPLOYMENT_TARGET for the bundle (scripts/macos-bundle does)")
  endif()
  set(BVD_MACOS_MIN ${CMAKE_OSX_DEPLOYMENT_TARGET})
  set(BVD_MACOS_ARCH ${CMAKE_OSX_ARCHITECTURES})
  if(NOT BVD_MACOS_ARCH)
    set(BVD_MACOS_ARCH ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Info.plist.in ${CMAKE_BINARY_DIR}/Info.plist.in @ONLY)
  set_target_properties(brimvolder PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME Brimvolder
    MACOSX_BUNDLE_INFO_PLIST ${CMAKE_BINARY_DIR}/Info.plist.in)
endfunction()

function(bvd_portable_finish)
  if(NOT TARGET brimvolder)
    return()
  endif()
  if(APPLE)
    # The Objective-C++ dialogs and reveal code use AppKit; SDL's own frameworks come with its link line.
    # Content types exist from macOS 11 on: weak, so an older target still starts.
    target_link_libraries(bvd_platform PUBLIC "-framework Cocoa" "-weak_framework UniformTypeIdentifiers")
    if(BVD_PORTABLE)
      bvd_sdl_static_deps(deps)
      # libpng's zlib is the system's; newer WebP archives call into libsharpyuv.
      find_library(BVD_SHARPYUV sharpyuv)
      target_link_libraries(brimvolder PRIVATE ${deps} $<$<BOOL:${BVD_SHARPYUV}>:${BVD_SHARPYUV}> z)
      bvd_apple_bundle()
    endif()
  elseif(BVD_PORTABLE AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_library(bvd_glibc_compat OBJECT ${BVD_PORTABLE_DIR}/glibc_compat.c)
    target_link_libraries(brimvolder PRIVATE bvd_glibc_compat)
    target_link_libraries(bvd PRIVATE bvd_glibc_compat)
    bvd_portable_link_sdl(brimvolder)
    bvd_portable_package()
  endif()
endfunction()

cmake_language(DEFER CALL bvd_portable_finish)
