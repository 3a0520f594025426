/*
 * Turns a ride into the bytes of one FIT activity file. Encode appends definition and data
 * messages to a Writer held by a Context: file id, timer events mixed with records, laps, and for
 * a ride with samples the session and activity. It then puts the header in front and a CRC behind.
 * A data message carries neither field numbers nor sizes, so the writes after Begin must match, in
 * order and width, the field table passed to Define for the same local type, and Define must come
 * first.
 */
#include "recording/FitEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/time/DateTime.h"
#include "recording/RideTime.h"

namespace velmora {

namespace {

// Base types of the FIT protocol.
enum BaseType : std::uint8_t {
    Enum = 0x00,
    Uint8 = 0x02,
    Uint16 = 0x84,
    Sint32 = 0x85,
    Uint32 = 0x86,
    // Zero is this type's "no value" marker, which is why Encode keeps the serial at 1 or more.
    Uint32z = 0x8C,
};

// Global message numbers.
constexpr std::uint16_t FileIdMessage = 0;
constexpr std::uint16_t SessionMessage = 18;
constexpr std::uint16_t LapMessage = 19;
constexpr std::uint16_t RecordMessage = 20;
constexpr std::uint16_t EventMessage = 21;
constexpr std::uint16_t ActivityMessage = 34;

// Values of the profile's enumerations.
constexpr std::uint8_t FileTypeActivity = 4;
constexpr std::uint16_t ManufacturerDevelopment = 255;
constexpr std::uint8_t SportCycling = 2;
constexpr std::uint8_t SubSportVirtualActivity = 58;
constexpr std::uint8_t EventTimer = 0;
constexpr std::uint8_t EventSession = 8;
constexpr std::uint8_t EventLap = 9;
constexpr std::uint8_t EventActivity = 26;
constexpr std::uint8_t EventTypeStart = 0;
constexpr std::uint8_t EventTypeStop = 1;
constexpr std::uint8_t EventTypeStopAll = 4;
constexpr std::uint8_t LapTriggerPositionLap = 4;
constexpr std::uint8_t LapTriggerSessionEnd = 7;
constexpr std::uint8_t SessionTriggerActivityEnd = 0;
constexpr std::uint8_t ActivityManual = 0;

constexpr std::uint16_t ProfileVersion = 2132;  // 21.32
constexpr std::uint8_t ProtocolVersion = 0x20;  // 2.0

// One entry of a definition message. A reader steps through the data by `size`, so it must equal
// the number of bytes really written for the field.
struct Field {
    std::uint8_t number;
    std::uint8_t size;
    std::uint8_t type;
};

// Local message types, one per kind of message this file writes.
enum Local : std::uint8_t { LocalFileId, LocalEvent, LocalRecord, LocalLap, LocalSession, LocalActivity };

// Each table here fixes the writes of its data message: add, drop or move an entry only together
// with those writes. This one asks for 1 + 2 + 2 + 4 + 4 = 13 bytes.
const std::vector<Field> FileIdFields = {{0, 1, Enum}, {1, 2, Uint16}, {2, 2, Uint16}, {3, 4, Uint32z}, {4, 4, Uint32}};
const std::vector<Field> EventFields = {{253, 4, Uint32}, {0, 1, Enum}, {1, 1, Enum}, {4, 1, Uint8}};
// Fields 2 and 78 both hold the elevation, in 16 and 32 bits, so Record writes it twice running.
const std::vector<Field> RecordFields = {{253, 4, Uint32}, {0, 4, Sint32}, {1, 4, Sint32}, {2, 2, Uint16},
                                         {78, 4, Uint32},  {5, 4, Uint32}, {6, 2, Uint16}, {7, 2, Uint16}};
// Entries 7 to 22 are the run written by Context::Totals; the three after it follow once Totals
// has returned.
const std::vector<Field> LapFields = {
    {254, 2, Uint16}, {253, 4, Uint32}, {0, 1, Enum},    {1, 1, Enum},    {2, 4, Uint32},  {3, 4, Sint32},
    {4, 4, Sint32},   {5, 4, Sint32},   {6, 4, Sint32},  {7, 4, Uint32},  {8, 4, Uint32},  {9, 4, Uint32},
    {13, 2, Uint16},  {14, 2, Uint16},  {19, 2, Uint16}, {20, 2, Uint16}, {21, 2, Uint16}, {22, 2, Uint16},
    {24, 1, Enum},    {25, 1, Enum},    {39, 1, Enum}};
// Entries 7 to 23 are the Totals run again, with other field numbers than in a lap from the speeds
// on but the same widths.
const std::vector<Field> SessionFields = {
    {254, 2, Uint16}, {253, 4, Uint32}, {0, 1, Enum},    {1, 1, Enum},    {2, 4, Uint32},  {3, 4, Sint32},
    {4, 4, Sint32},   {5, 1, Enum},     {6, 1, Enum},    {7, 4, Uint32},  {8, 4, Uint32},  {9, 4, Uint32},
    {14, 2, Uint16},  {15, 2, Uint16},  {20, 2, Uint16}, {21, 2, Uint16}, {22, 2, Uint16}, {23, 2, Uint16},
    {25, 2, Uint16},  {26, 2, Uint16},  {28, 1, Enum},   {59, 4, Uint32}};
const std::vector<Field> ActivityFields = {{253, 4, Uint32}, {0, 4, Uint32}, {1, 2, Uint16}, {2, 1, Enum},
                                           {3, 1, Enum},     {4, 1, Enum},   {5, 4, Uint32}};

// Scaled unsigned value, clamped below the type's "no value" marker (all bits set).
std::uint32_t Scaled(double value, double scale, double offset, std::uint32_t invalid) {
    // The offset goes on before the scale: an elevation of 100 with scale 5 and offset 500 gives
    // (100 + 500) * 5 = 3000.
    const double scaled = std::round((value + offset) * scale);
    // Casting a negative or non-finite double to an unsigned type is undefined, so these become 0;
    // elevations below -500 end up here too.
    if (!std::isfinite(scaled) || scaled < 0.0) return 0;
    // The limit is applied while the value is still a double, so a large one cannot overflow the
    // cast. In a 16-bit field a speed of 70 scales to 70000 and is stored as 65534.
    return static_cast<std::uint32_t>(std::min(scaled, static_cast<double>(invalid - 1)));
}

// Maps 180 degrees to 2^31: 90 becomes 1073741824 and -45 becomes -536870912.
std::int32_t Semicircles(double degrees) {
    const double value = std::round(degrees * (2147483648.0 / 180.0));
    if (!std::isfinite(value)) return std::numeric_limits<std::int32_t>::max();  // "no value"
    // 180 degrees would be 2147483648, one past the type's range, and 2147483647 means "no value",
    // so the top stops at 2147483646.
    return static_cast<std::int32_t>(std::clamp(value, -2147483647.0, 2147483646.0));
}

// Collects the message bytes in order. Nothing here compares the values written with the defined
// fields; that is left to the caller.
class Writer {
public:
    // The 0x40 bit tells a definition from a data message of the same local type: for LocalRecord,
    // which is 2, the definition starts with 0x42 and each record with 0x02.
    void Define(Local local, std::uint16_t global, const std::vector<Field>& fields) {
        Byte(static_cast<std::uint8_t>(0x40 | local));
        Byte(0);  // reserved
        Byte(0);  // little-endian
        Little(global, 2);
        // The count has a single byte, so a table can hold 255 entries at most.
        Byte(static_cast<std::uint8_t>(fields.size()));
        for (const Field& field : fields) {
            Byte(field.number);
            Byte(field.size);
            Byte(field.type);
        }
    }
    void Begin(Local local) { Byte(local); }
    void Byte(std::uint8_t value) { data_.push_back(static_cast<char>(value)); }
    void U16(std::uint32_t value) { Little(value, 2); }
    void U32(std::uint32_t value) { Little(value, 4); }
    // The conversion to unsigned keeps the two's complement bits, so -1 goes out as four 0xFF
    // bytes.
    void S32(std::int32_t value) { Little(static_cast<std::uint32_t>(value), 4); }
    // Low byte first: 2132 in two bytes is 0x54, 0x08. Higher bytes are dropped silently, so the
    // value must already fit.
    void Little(std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) Byte(static_cast<std::uint8_t>(value >> (8 * k)));
    }
    std::string& data() { return data_; }

private:
    std::string data_;
};

// Keeps a reference to the ride, so it must not outlive the record it was made from.
struct Context {
    const RideRecord& record;
    Writer out;
    // Sample times are wall-clock ticks; the ride's UTC offset is taken into account before they
    // become FIT seconds.
    std::uint32_t Time(const RideSample& sample) const {
        return FitSeconds(UtcTicks(sample.wallTicks, record.utcOffsetSeconds));
    }
    void Event(const RideSample& at, std::uint8_t event, std::uint8_t type) {
        out.Begin(LocalEvent);
        out.U32(Time(at));
        out.Byte(event);
        out.Byte(type);
        out.Byte(0);
    }
    void Record(const RideSample& sample) {
        out.Begin(LocalRecord);
        out.U32(Time(sample));
        out.S32(Semicircles(sample.latitude));
        out.S32(Semicircles(sample.longitude));
        out.U16(Scaled(sample.elevation, 5.0, 500.0, 0xFFFF));
        // Same scale as the 16-bit field before it, which tops out at 65534 / 5 - 500 = 12606.8;
        // this one carries on above that.
        out.U32(Scaled(sample.elevation, 5.0, 500.0, 0xFFFFFFFF));
        out.U32(Scaled(sample.distance, 100.0, 0.0, 0xFFFFFFFF));
        out.U16(Scaled(sample.speed, 1000.0, 0.0, 0xFFFF));
        out.U16(Scaled(sample.power, 1.0, 0.0, 0xFFFF));
    }
    // The summary fields lap and session share, in their field order.
    void Totals(const RideTotals& totals) {
        // Laps and the session both depend on this order and these widths, so a change here needs
        // the same change in LapFields and SessionFields. Times go out in thousandths and distance
        // in hundredths: 12.345 seconds become 12345.
        out.U32(Scaled(totals.elapsedSeconds, 1000.0, 0.0, 0xFFFFFFFF));
        out.U32(Scaled(totals.timerSeconds, 1000.0, 0.0, 0xFFFFFFFF));
        out.U32(Scaled(totals.distance, 100.0, 0.0, 0xFFFFFFFF));
        out.U16(Scaled(totals.averageSpeed, 1000.0, 0.0, 0xFFFF));
        out.U16(Scaled(totals.maxSpeed, 1000.0, 0.0, 0xFFFF));
        out.U16(Scaled(totals.averagePower, 1.0, 0.0, 0xFFFF));
        out.U16(Scaled(totals.maxPower, 1.0, 0.0, 0xFFFF));
        out.U16(Scaled(totals.ascent, 1.0, 0.0, 0xFFFF));
        out.U16(Scaled(totals.descent, 1.0, 0.0, 0xFFFF));
    }
};

}  // namespace

// Works on half a byte at a time, low half first, so 16 table entries are enough. As the running
// value goes in and comes out, data may be fed in pieces with the same result as in one pass; zero
// bytes return `crc` unchanged.
std::uint16_t FitEncoder::Crc(std::uint16_t crc, const void* data, std::size_t size) {
    static constexpr std::array<std::uint16_t, 16> table = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                                            0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                                            0x5000, 0x9C01, 0x8801, 0x4400};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t k = 0; k < size; ++k) {
        const std::uint8_t byte = bytes[k];
        std::uint16_t tmp = table[crc & 0xF];
        // For a first byte of 0x0E and a crc of 0, this step gives 0x8801 and the one for the high
        // half 0xC481.
        crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ tmp ^ table[byte & 0xF]);
        tmp = table[crc & 0xF];
        crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ tmp ^ table[(byte >> 4) & 0xF]);
    }
    return crc;
}

// A ride without samples still yields a header, a file id and both CRCs, but no session or
// activity.
std::string FitEncoder::Encode(const RideRecord& record) {
    Context context{record, {}};
    Writer& out = context.out;
    const auto& samples = record.samples;

    out.Define(LocalFileId, FileIdMessage, FileIdFields);
    out.Begin(LocalFileId);
    out.Byte(FileTypeActivity);
    out.U16(ManufacturerDevelopment);
    out.U16(1);                                                                                  // product
    // The start time doubles as the serial number.
    out.U32(samples.empty() ? 1u : std::max<std::uint32_t>(1u, context.Time(samples.front())));  // serial
    out.U32(samples.empty() ? 0u : context.Time(samples.front()));

    out.Define(LocalEvent, EventMessage, EventFields);
    out.Define(LocalRecord, RecordMessage, RecordFields);
    // One definition each serves the whole ride, so events and records can alternate. With five
    // samples and a break before sample 3 the order is start, records 0 to 2, stop at the time of
    // 2, start at the time of 3, records 3 and 4, stop.
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const RideSample& sample = samples[k];
        // Tested before afterBreak, since the break branch reads the sample before this one and
        // the first has none.
        if (k == 0) {
            context.Event(sample, EventTimer, EventTypeStart);
        } else if (sample.afterBreak) {
            // A pause (or an interruption): the timer stops at the last sample before it and starts again.
            context.Event(samples[k - 1], EventTimer, EventTypeStopAll);
            context.Event(sample, EventTimer, EventTypeStart);
        }
        context.Record(sample);
    }
    if (!samples.empty()) context.Event(samples.back(), EventTimer, EventTypeStopAll);

    const std::vector<RideSpan> laps = SplitLaps(record);
    out.Define(LocalLap, LapMessage, LapFields);
    for (std::size_t lap = 0; lap < laps.size(); ++lap) {
        const RideSpan span = LapTotalsSpan(laps, lap);
        // Both ends of a span are sample indices, the last one included.
        const RideSample& first = samples[span.first];
        const RideSample& last = samples[span.last];
        out.Begin(LocalLap);
        out.U16(static_cast<std::uint32_t>(lap));
        out.U32(context.Time(last));
        out.Byte(EventLap);
        out.Byte(EventTypeStop);
        out.U32(context.Time(first));
        out.S32(Semicircles(first.latitude));
        out.S32(Semicircles(first.longitude));
        out.S32(Semicircles(last.latitude));
        out.S32(Semicircles(last.longitude));
        context.Totals(Summarise(record, span));
        // Of three laps, the first two get the position trigger and the third the session end.
        out.Byte(lap + 1 < laps.size() ? LapTriggerPositionLap : LapTriggerSessionEnd);
        out.Byte(SportCycling);
        out.Byte(SubSportVirtualActivity);
    }

    const RideTotals totals = Summarise(record);
    // Both messages read the first or last sample, which an empty ride lacks.
    if (!samples.empty()) {
        out.Define(LocalSession, SessionMessage, SessionFields);
        out.Begin(LocalSession);
        out.U16(0);
        out.U32(context.Time(samples.back()));
        out.Byte(EventSession);
        out.Byte(EventTypeStop);
        out.U32(context.Time(samples.front()));
        out.S32(Semicircles(samples.front().latitude));
        out.S32(Semicircles(samples.front().longitude));
        out.Byte(SportCycling);
        out.Byte(SubSportVirtualActivity);
        context.Totals(totals);
        out.U16(0);  // first lap index
        out.U16(static_cast<std::uint32_t>(laps.size()));
        out.Byte(SessionTriggerActivityEnd);
        // Field 59 closes SessionFields, so moving time is written apart from the shared totals.
        out.U32(Scaled(totals.movingSeconds, 1000.0, 0.0, 0xFFFFFFFF));

        out.Define(LocalActivity, ActivityMessage, ActivityFields);
        out.Begin(LocalActivity);
        out.U32(context.Time(samples.back()));
        out.U32(Scaled(totals.timerSeconds, 1000.0, 0.0, 0xFFFFFFFF));
        out.U16(1);
        out.Byte(ActivityManual);
        out.Byte(EventActivity);
        out.Byte(EventTypeStop);
        // The local time of the end, in the same seconds as the UTC timestamps.
        out.U32(FitSeconds(std::clamp<std::int64_t>(samples.back().wallTicks, 0, DateTime::MaxTicks)));
    }

    // The header states the body's size, so the body has to be complete before the file is put
    // together.
    std::string& body = out.data();
    std::string file;
    file.reserve(14 + body.size() + 2);
    auto append = [&file](std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) file.push_back(static_cast<char>(value >> (8 * k)));
    };
    // Header size, itself included: 1 + 1 + 2 + 4 + 4 + 2 = 14.
    append(14, 1);
    append(ProtocolVersion, 1);
    append(ProfileVersion, 2);
    // Counts the messages only, neither the header nor the closing CRC.
    append(static_cast<std::uint32_t>(body.size()), 4);
    file += ".FIT";
    // Covers the 12 bytes appended so far.
    append(Crc(0, file.data(), file.size()), 2);
    file += body;
    // Covers everything before it, the header's own CRC included.
    append(Crc(0, file.data(), file.size()), 2);
    return file;
}

}  // namespace velmora
