# The portable core and the Linux tool built for i386, as the 32-bit release
# runs them; the tests run them directly where the kernel runs 32-bit code and
# under qemu's user-mode emulator where it does not (scripts/run-i386.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
# zlib for i386 (lib32z1-dev) lives in /usr/lib32; libgcrypt's development
# files are unpacked apart by scripts/install-deps.sh, since they cannot be
# installed beside the host's.
set(QUORVEL_I386_ROOT /opt/quorvel-i386)
set(CMAKE_LIBRARY_PATH /usr/lib32 ${QUORVEL_I386_ROOT}/usr/lib/i386-linux-gnu)
set(CMAKE_CXX_FLAGS_INIT "-m32 -isystem ${QUORVEL_I386_ROOT}/usr/include -isystem ${QUORVEL_I386_ROOT}/usr/include/i386-linux-gnu")
set(FIND_LIBRARY_USE_LIB32_PATHS ON)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/run-i386.sh)
