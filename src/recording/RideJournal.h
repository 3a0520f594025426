#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "recording/RideRecord.h"

namespace velmora {

/// What a ride journal says about the ride before its samples: enough to ride it on.
struct RideJournalHeader {
    /// Local wall time at which the ride began, date-time ticks.
    std::int64_t startWallTicks = 0;
    /// Local wall time minus UTC, seconds.
    std::int32_t utcOffsetSeconds = 0;
    /// The ride's travel direction (true = the route's own order).
    bool direction = true;
    /// The scene as the command line named it ("" = the start-up scene, which loads the ride).
    std::string scene;
    /// A route file ridden instead of the scene's route ("" = none).
    std::string route;
    /// The scene overrides, OBJECT.COMPONENT.FIELD=VALUE.
    std::vector<std::string> sets;
};

/// A journal that cannot be read: what is wrong, with the byte offset where it is.
class RideJournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The contents of a journal file.
struct RideJournalContents {
    RideJournalHeader header;
    std::vector<RideSample> samples;
    /// Bytes up to the end of the last whole record; a torn tail begins here.
    std::size_t validBytes = 0;
    /// Bytes after validBytes (a record cut short by a crash).
    std::size_t tornBytes = 0;
};

/// The ride journal's file format: the line "VELMORA RIDE JOURNAL 1\n", then records of a 4-byte length, a
/// 4-byte CRC-32 of the body and the body (a type byte and its fields, all little-endian). The first record is
/// the header, every further one a sample. A crash can only tear the last record: a record cut short, or
/// one whose checksum fails at the very end of the file (or followed by nothing but zeros, as a power cut may
/// leave), is a torn tail and is left out. Anything else that is wrong refuses the whole journal.
class RideJournalFormat {
public:
    static constexpr std::string_view Magic = "VELMORA RIDE JOURNAL 1\n";
    /// Longest body a record may have.
    static constexpr std::size_t MaxBody = 64 * 1024;
    /// Bytes of a sample record, length and checksum included.
    static constexpr std::size_t SampleRecordSize = 8 + 1 + 8 * 6 + 4 * 4 + 8 + 1;

    /// The magic line and the header record.
    static std::string EncodeStart(const RideJournalHeader& header);
    /// One sample record into `out` (SampleRecordSize bytes); allocates nothing.
    static void EncodeSample(const RideSample& sample, char* out);
    /// Reads a whole journal; throws RideJournalError naming what is wrong and where.
    static RideJournalContents Decode(std::string_view bytes);
};

}  // namespace velmora
