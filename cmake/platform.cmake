# Everything that differs between the platforms, chosen here and nowhere else:
#   QV_PLATFORM           posix or windows: the suffix of the sources that talk to the system
#                         (file access, program entry, local time)
#   QV_CRC32_SOURCE/LIB   the CRC-32 of the cipher module: libdeflate on Linux; zlib, built in, on Windows
#   QV_SHA2_SOURCE/LIB    the SHA-256/512 of the ID blocks: OpenSSL's libcrypto on Linux; the system's
#                         CNG (bcrypt.dll) on Windows
#   QV_UNICODE_LIB        the Unicode classes of typed numbers (common/unicode_text.h): ICU on Linux;
#                         on Windows the system's own tables, in kernel32
#   QV_STATIC_RUNTIME_FLAGS  how ldrmux and its module link the C and C++ runtimes
# and nlohmann/json (ldrmux info's JSON output, zonewright's configuration), the same headers for both.
if(WIN32)
  set(QV_PLATFORM windows)
  set(ZLIB_USE_STATIC_LIBS ON)  # zlib inside the module, not a zlib1.dll beside it
  find_package(ZLIB REQUIRED)
  set(QV_CRC32_SOURCE crc32_zlib.cpp)
  set(QV_CRC32_LIB ZLIB::ZLIB)
  set(QV_SHA2_SOURCE sha2_bcrypt.cpp)
  set(QV_SHA2_LIB bcrypt)
  set(QV_UNICODE_LIB)
  # nlohmann/json is headers only, the same for every system: Debian's headers, copied alone into
  # the build tree (the host's include directory must not reach the cross compiler).
  file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/host-headers)
  # The runtimes (libgcc, libstdc++, winpthread) built in: ldrmux.exe and its module are all a user copies.
  set(QV_STATIC_RUNTIME_FLAGS -static)
  # C99 printf formats (%zu, %lld) in the C library calls, whatever the system's msvcrt supports.
  # The C library's reentrant localtime_r and gmtime_r, which MinGW-w64 offers over localtime_s.
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 _POSIX_THREAD_SAFE_FUNCTIONS=200112L
                          UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  # The same sources give the same .exe and .dll: no link time in the PE header (the packages'
  # strip takes SOURCE_DATE_EPOCH's), no build directory in the files.
  add_link_options(LINKER:--no-insert-timestamp)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=src -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  # ldrmux.exe and qv_mod.dll side by side in the build tree, as a user has them.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
else()
  set(QV_PLATFORM posix)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET GLOBAL libdeflate)
  set(QV_CRC32_SOURCE crc32_libdeflate.cpp)
  set(QV_CRC32_LIB PkgConfig::LIBDEFLATE)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  set(QV_SHA2_SOURCE sha2_openssl.cpp)
  find_package(ICU REQUIRED COMPONENTS uc)
  set(QV_UNICODE_LIB ICU::uc)
  find_package(nlohmann_json 3 REQUIRED)
  # ldrmux starts once per pack: loading libstdc++ and libcrypto dynamically (thousands of symbol
  # lookups) cost more than the pack of a small image itself, so by default both are built in.
  if(QV_STATIC_RUNTIME)
    find_library(QV_LIBCRYPTO_STATIC NAMES libcrypto.a REQUIRED)
    set(QV_SHA2_LIB ${QV_LIBCRYPTO_STATIC})
    set(QV_STATIC_RUNTIME_FLAGS -static-libstdc++ -static-libgcc)
  else()
    set(QV_SHA2_LIB OpenSSL::Crypto)
    set(QV_STATIC_RUNTIME_FLAGS)
  endif()
endif()
