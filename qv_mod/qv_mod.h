#pragma once
/* The checksum and cipher module of the loader image tool.
 *
 *   crc32: the standard CRC-32 (as zlib computes it); `init` chains like zlib's, so
 *          crc32(b, crc32(a, 0)) is the checksum of a followed by b.
 *   rc4:   RC4 with the module's fixed key; the keystream starts afresh at every call, so a
 *          call is its own inverse. `in` and `out` may be the same buffer.
 */
#include <stddef.h>
#include <stdint.h>

#if defined(QV_MOD_BUILDING)
#define QV_MOD_API __attribute__((visibility("default")))
#else
#define QV_MOD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

QV_MOD_API uint32_t crc32(const unsigned char* buf, size_t len, uint32_t init);
QV_MOD_API void rc4(const unsigned char* in, unsigned char* out, size_t len);

#ifdef __cplusplus
}
#endif
