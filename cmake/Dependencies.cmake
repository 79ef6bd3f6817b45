# One place that finds every outside library; folders only link the targets.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(OIIO REQUIRED IMPORTED_TARGET OpenImageIO)
pkg_check_modules(OCIO REQUIRED IMPORTED_TARGET OpenColorIO)
pkg_check_modules(OPENEXR REQUIRED IMPORTED_TARGET OpenEXR)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# OpenJPH's pkg-config file names no library.
pkg_check_modules(OPENJPH REQUIRED openjph)
add_library(vp_openjph INTERFACE)
target_include_directories(vp_openjph SYSTEM INTERFACE ${OPENJPH_INCLUDE_DIRS})
target_link_libraries(vp_openjph INTERFACE openjph)

find_library(HPDF_LIBRARY hpdf REQUIRED)
add_library(vp_hpdf INTERFACE)
target_link_libraries(vp_hpdf INTERFACE ${HPDF_LIBRARY})

# Header-only libraries.
add_library(vp_httplib INTERFACE)
target_compile_definitions(vp_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(vp_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto)
# Debian builds cpp-httplib in split mode: the header declares, the library defines.
find_library(CPPHTTPLIB_LIBRARY cpp-httplib REQUIRED)
target_link_libraries(vp_httplib INTERFACE ${CPPHTTPLIB_LIBRARY})

add_library(vp_concurrentqueue INTERFACE)
target_include_directories(vp_concurrentqueue SYSTEM INTERFACE /usr/include/concurrentqueue)

add_library(vp_miniaudio INTERFACE)
if(NOT EXISTS ${VP_DEPS_DIR}/miniaudio/miniaudio.h)
  message(FATAL_ERROR "miniaudio.h is missing from ${VP_DEPS_DIR}/miniaudio: run scripts/setup-deps.sh")
endif()
target_include_directories(vp_miniaudio SYSTEM INTERFACE ${VP_DEPS_DIR}/miniaudio)
target_link_libraries(vp_miniaudio INTERFACE Threads::Threads ${CMAKE_DL_LIBS} m)

# Dear ImGui 1.86 with its GLFW and OpenGL 3 back ends compiled from the
# packaged example sources.
set(VP_IMGUI_BACKENDS /usr/share/doc/libimgui-dev/examples/backends)
add_library(vp_imgui STATIC
  ${VP_IMGUI_BACKENDS}/imgui_impl_glfw.cpp
  ${VP_IMGUI_BACKENDS}/imgui_impl_opengl3.cpp)
target_include_directories(vp_imgui SYSTEM PUBLIC /usr/include/imgui /usr/include/imgui/backends)
find_library(IMGUI_LIBRARY imgui REQUIRED)
# The packaged ImGui leaves its font packer and rasteriser to libstb; the
# archive goes right after it, so a program whose own code uses no stb still
# links (the shared one is dropped as not needed where it is listed first).
find_library(STB_ARCHIVE libstb.a REQUIRED)
target_link_libraries(vp_imgui PUBLIC ${IMGUI_LIBRARY} ${STB_ARCHIVE} PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})
set_target_properties(vp_imgui PROPERTIES POSITION_INDEPENDENT_CODE ON)

# websocketpp 0.8.2 does not compile as C++20: only the small wrapper library
# that includes it is built as C++17.
add_library(vp_websocketpp INTERFACE)
target_compile_definitions(vp_websocketpp INTERFACE ASIO_STANDALONE)
target_link_libraries(vp_websocketpp INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

if(VP_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VP_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# whisper.cpp with ggml (from scripts/setup-deps.sh): static, processor back
# end only, built for AVX2 machines whatever this one is (the engine loader
# refuses a processor without AVX2).
set(VP_WHISPER_DIR ${VP_DEPS_DIR}/whisper/cpp/whisper.cpp)
if(NOT EXISTS ${VP_WHISPER_DIR}/include/whisper.h)
  message(FATAL_ERROR "whisper.cpp is missing from ${VP_WHISPER_DIR}: run scripts/setup-deps.sh")
endif()
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
foreach(opt WHISPER_BUILD_TESTS WHISPER_BUILD_EXAMPLES WHISPER_BUILD_SERVER WHISPER_CURL WHISPER_SDL2
            WHISPER_ALL_WARNINGS GGML_NATIVE GGML_OPENMP GGML_CCACHE GGML_BUILD_TESTS GGML_BUILD_EXAMPLES
            GGML_CUDA GGML_VULKAN GGML_METAL GGML_BLAS GGML_HIP GGML_SYCL GGML_OPENCL GGML_RPC)
  set(${opt} OFF CACHE BOOL "" FORCE)
endforeach()
foreach(opt GGML_AVX GGML_AVX2 GGML_FMA GGML_F16C)
  set(${opt} ON CACHE BOOL "" FORCE)
endforeach()
add_subdirectory(${VP_WHISPER_DIR} ${CMAKE_BINARY_DIR}/_whisper EXCLUDE_FROM_ALL SYSTEM)
# The library's debug assertions stay out of the player, as in its release builds.
foreach(t ggml-base ggml-cpu ggml whisper)
  target_compile_definitions(${t} PRIVATE NDEBUG)
endforeach()
add_library(vp_whisper INTERFACE)
target_link_libraries(vp_whisper INTERFACE whisper Threads::Threads)
