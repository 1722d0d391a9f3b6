#pragma once
/* The checksum and cipher module of the loader image tool.
 *
 *   crc32: the standard CRC-32 (as zlib computes it); `init` chains like zlib's, so
 *          crc32(b, crc32(a, 0)) is the checksum of a followed by b.
 *   crc32_combine: the checksum of a followed by b from crc32(a, 0), crc32(b, 0) and the length
 *          of b, as zlib's crc32_combine, without reading a or b.
 *   rc4:   RC4 with the module's fixed key; the keystream starts afresh at every call, so a
 *          call is its own inverse. `in` and `out` may be the same buffer.
 *
 *   rc4_start, rc4_next: the same keystream for data handled in pieces: rc4_start, then rc4_next
 *          over consecutive pieces gives the bytes one rc4 call over the whole would give.
 */
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
/* The DLL exports them by qv_mod.def; ldrmux.exe calls them through the module it loads itself
 * (module_binding.h), not through imports. */
#define QV_MOD_API
#elif defined(QV_MOD_BUILDING)
#define QV_MOD_API __attribute__((visibility("default")))
#else
#define QV_MOD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

QV_MOD_API uint32_t crc32(const unsigned char* buf, size_t len, uint32_t init);
QV_MOD_API uint32_t crc32_combine(uint32_t crc1, uint32_t crc2, uint64_t len2);
QV_MOD_API void rc4(const unsigned char* in, unsigned char* out, size_t len);

typedef struct qv_rc4_stream {
  uint32_t s[256];
  uint32_t i, j;
} qv_rc4_stream;

QV_MOD_API void rc4_start(qv_rc4_stream* stream);
QV_MOD_API void rc4_next(qv_rc4_stream* stream, const unsigned char* in, unsigned char* out, size_t len);

#ifdef __cplusplus
}
#endif
