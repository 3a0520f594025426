#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recording/RideRecord.h"

namespace velmora {

/// Writes a ride as a FIT activity file (protocol 2.0, little-endian): file_id, a timer start event, one
/// record message a sample, timer stop and start events around pauses and interruptions, one lap message a
/// lap, the session (cycling, virtual activity) and the activity message, with the header's and the file's
/// CRC. No Debian package encodes FIT, hence this small encoder of the messages a ride needs.
class FitEncoder {
public:
    /// The whole file.
    static std::string Encode(const RideRecord& record);
    /// The FIT CRC-16 of `size` bytes, continuing from `crc` (0 to start).
    static std::uint16_t Crc(std::uint16_t crc, const void* data, std::size_t size);
};

}  // namespace velmora
