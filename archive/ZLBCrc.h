// CRC-32 of the archive format: the reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF,
// final value complemented; the value zlib's crc32() computes. Long runs are folded with
// carry-less multiplication where the processor has it, the rest goes through zlib.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues Crc (0 to start) over Count bytes of Data, like zlib's crc32_z.
uint32_t ZLBCrc32(uint32_t crc, const void* data, size_t count);
