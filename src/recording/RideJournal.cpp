/*
 * Turns a ride's header and samples into journal bytes and reads such bytes back. EncodeStart and
 * EncodeSample lay the fields out one by one through Put, with the length and checksum in front.
 * Decode walks the records in file order, tests length, then checksum, then type, and pulls the
 * fields out with a BodyReader, which throws at the first bad value. The two sides share no table
 * of fields, so a change to a field's order or width has to be made in both, and in
 * SampleRecordSize for samples.
 */
#include "recording/RideJournal.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "platform/time/DateTime.h"

namespace velmora {

namespace {

constexpr std::uint8_t HeaderRecord = 1;
constexpr std::uint8_t SampleRecord = 2;
constexpr std::uint16_t HeaderVersion = 1;
// Holds on both sides: PutText cuts a longer text to this many bytes and BodyReader::Text refuses
// a longer one, so a text that was cut still passes this check when read.
constexpr std::size_t MaxText = 4096;
constexpr std::size_t MaxSets = 256;

std::uint32_t Crc32(const char* data, std::size_t size) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// The type of `value` decides how many bytes go out, so call sites cast where the width matters:
// an uncast std::size_t would take 8 bytes on a 64-bit machine where the format has 4. `out` moves
// on past the bytes written; the caller provides the room.
template <class T>
void Put(char*& out, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the machine is little-endian, as the format
    std::memcpy(out, bytes, sizeof(T));
    out += sizeof(T);
}

// Two length bytes, then the text without a terminator: "abc" takes 5 bytes and an empty text
// takes 2.
void PutText(std::string& out, const std::string& text) {
    const auto size = static_cast<std::uint16_t>(std::min(text.size(), MaxText));
    char length[2];
    char* at = length;
    Put(at, size);
    out.append(length, 2);
    out.append(text, 0, size);
}

void Frame(std::string& out, const std::string& body) {
    char head[8];
    char* at = head;
    // Counts the body alone, without these 8 bytes; Decode adds them back when it steps to the
    // next record.
    Put(at, static_cast<std::uint32_t>(body.size()));
    Put(at, Crc32(body.data(), body.size()));
    out.append(head, 8);
    out += body;
}

// Reads the fields of one record body, refusing anything short or out of range.
class BodyReader {
public:
    // `offset` is where the record starts in the file and serves only the messages. The body is a
    // view, so the bytes behind it must outlive the reader.
    BodyReader(std::string_view body, std::size_t offset, const char* what)
        : body_(body), offset_(offset), what_(what) {}
    template <class T>
    T Get() {
        // Tested before the copy, so that nothing past the body is read. The copy is a memcpy
        // because the fields are packed without padding and may lie at unaligned addresses.
        if (at_ + sizeof(T) > body_.size()) Fail("ends early");
        T value;
        std::memcpy(&value, body_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::string Text(const char* field) {
        const auto size = Get<std::uint16_t>();
        if (size > MaxText) Fail(std::string(field) + " is too long");
        if (at_ + size > body_.size()) Fail("ends early");
        std::string text(body_.substr(at_, size));
        at_ += size;
        return text;
    }
    double Number(const char* field, double low, double high) {
        const double value = Get<double>();
        // NaN compares false with both bounds and would slip past them, hence the isfinite test.
        if (!std::isfinite(value) || value < low || value > high)
            Fail(std::string(field) + " is not a number within " + Range(low, high));
        return value;
    }
    float Float(const char* field, double low, double high) {
        const float value = Get<float>();
        if (!std::isfinite(value) || value < low || value > high)
            Fail(std::string(field) + " is not a number within " + Range(low, high));
        return value;
    }
    // Called after the last field: leftover bytes mean that the record holds more than the fields
    // read here.
    void End() {
        if (at_ != body_.size()) Fail("has bytes after its fields");
    }
    [[noreturn]] void Fail(const std::string& problem) const {
        throw RideJournalError(std::string(what_) + " record at byte " + std::to_string(offset_) + ": " + problem);
    }

private:
    static std::string Range(double low, double high) {
        // std::to_string gives six decimals, so -90 comes as "-90.000000"; cutting the zeros
        // leaves "-90." and the point goes next. The point also stops the cut, so 100000 keeps its
        // own zeros.
        auto text = [](double v) {
            std::string s = std::to_string(v);
            s.erase(s.find_last_not_of('0') + 1);
            if (!s.empty() && s.back() == '.') s.pop_back();
            return s;
        };
        return text(low) + ".." + text(high);
    }
    std::string_view body_;
    std::size_t offset_;
    const char* what_;
    std::size_t at_ = 1;  // after the type byte
};

// True for no bytes at all as well, which Decode relies on: a record with a bad checksum that ends
// exactly where the file ends counts as a torn tail.
bool OnlyZeros(std::string_view bytes) { return bytes.find_first_not_of('\0') == std::string_view::npos; }

}  // namespace

std::string RideJournalFormat::EncodeStart(const RideJournalHeader& header) {
    std::string body(1, static_cast<char>(HeaderRecord));
    // 15 bytes, the sum of the widths that the four Put calls below write; a field added there
    // needs its size added here.
    char fixed[2 + 8 + 4 + 1];
    char* at = fixed;
    Put(at, HeaderVersion);
    Put(at, header.startWallTicks);
    Put(at, header.utcOffsetSeconds);
    Put(at, static_cast<std::uint8_t>(header.direction ? 1 : 0));
    body.append(fixed, sizeof fixed);
    PutText(body, header.scene);
    PutText(body, header.route);
    // Overrides past MaxSets are left out, so the count written always matches the texts that
    // follow it.
    const auto sets = static_cast<std::uint16_t>(std::min(header.sets.size(), MaxSets));
    char count[2];
    at = count;
    Put(at, sets);
    body.append(count, 2);
    for (std::size_t k = 0; k < sets; ++k) PutText(body, header.sets[k]);
    // The magic line stands outside the record and its checksum; Decode compares it byte for byte
    // instead.
    std::string out(Magic);
    Frame(out, body);
    return out;
}

void RideJournalFormat::EncodeSample(const RideSample& sample, char* out) {
    // The body goes in first, behind room for 8 bytes, because the length and checksum in front of
    // it are known only once it is complete.
    char* body = out + 8;
    char* at = body;
    Put(at, SampleRecord);
    Put(at, sample.rideSeconds);
    Put(at, sample.wallTicks);
    Put(at, sample.latitude);
    Put(at, sample.longitude);
    Put(at, sample.elevation);
    Put(at, sample.distance);
    Put(at, sample.speed);
    Put(at, sample.power);
    Put(at, sample.laps);
    Put(at, sample.level);
    Put(at, sample.sinceLapTicks);
    Put(at, static_cast<std::uint8_t>(sample.afterBreak ? 1 : 0));
    // 74 bytes with the fields above; the 8 in front make it the 82 of SampleRecordSize.
    const auto size = static_cast<std::uint32_t>(at - body);
    char* head = out;
    Put(head, size);
    Put(head, Crc32(body, size));
}

RideJournalContents RideJournalFormat::Decode(std::string_view bytes) {
    RideJournalContents contents;
    if (bytes.size() < Magic.size() || bytes.substr(0, Magic.size()) != Magic)
        throw RideJournalError("not a ride journal (its first line is not \"VELMORA RIDE JOURNAL 1\")");
    std::size_t at = Magic.size();
    bool haveHeader = false;
    // Moved on only after a record has passed all its checks, so each break below leaves it at the
    // end of the last good record.
    contents.validBytes = at;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        // A record cut short: the torn tail of a crash.
        if (rest.size() < 8) break;
        std::uint32_t size, crc;
        std::memcpy(&size, rest.data(), 4);
        std::memcpy(&crc, rest.data() + 4, 4);
        // A zero length has to stop here, since body[0] is read further down. Zeros up to the end
        // of the file count as a torn tail; any other impossible length is damage.
        if (size == 0 || size > MaxBody) {
            if (OnlyZeros(rest)) break;
            throw RideJournalError("record at byte " + std::to_string(at) + ": impossible length " +
                                   std::to_string(size));
        }
        // `rest` holds at least 8 bytes here, so the subtraction cannot wrap. With 50 bytes left
        // and a length of 74, 74 > 42 ends the loop and all 50 count as torn.
        if (size > rest.size() - 8) break;
        const std::string_view body = rest.substr(8, size);
        if (Crc32(body.data(), body.size()) != crc) {
            const std::string_view after = rest.substr(8 + size);
            if (OnlyZeros(after)) break;
            throw RideJournalError("record at byte " + std::to_string(at) +
                                   ": checksum does not match, and records follow it");
        }
        const auto type = static_cast<std::uint8_t>(body[0]);
        // Only the first record may be a header: a second one lands in the other branch and is
        // refused as unknown type 1.
        if (!haveHeader) {
            if (type != HeaderRecord) throw RideJournalError("record at byte " + std::to_string(at) + ": not a header");
            BodyReader read(body, at, "header");
            const auto version = read.Get<std::uint16_t>();
            if (version != HeaderVersion) read.Fail("version " + std::to_string(version) + " is not 1");
            RideJournalHeader& header = contents.header;
            header.startWallTicks = read.Get<std::int64_t>();
            if (header.startWallTicks < 0 || header.startWallTicks > DateTime::MaxTicks)
                read.Fail("start time is not a date-time");
            header.utcOffsetSeconds = read.Get<std::int32_t>();
            if (header.utcOffsetSeconds < -18 * 3600 || header.utcOffsetSeconds > 18 * 3600)
                read.Fail("UTC offset is not within -18..18 hours");
            const auto direction = read.Get<std::uint8_t>();
            if (direction > 1) read.Fail("direction is not 0 or 1");
            header.direction = direction == 1;
            header.scene = read.Text("scene");
            header.route = read.Text("route");
            const auto sets = read.Get<std::uint16_t>();
            if (sets > MaxSets) read.Fail("more than " + std::to_string(MaxSets) + " overrides");
            for (std::uint16_t k = 0; k < sets; ++k) header.sets.push_back(read.Text("override"));
            read.End();
            haveHeader = true;
        } else {
            if (type != SampleRecord)
                throw RideJournalError("record at byte " + std::to_string(at) + ": unknown type " +
                                       std::to_string(type));
            BodyReader read(body, at, "sample");
            RideSample sample;
            sample.rideSeconds = read.Number("ride time", 0.0, 1e9);
            sample.wallTicks = read.Get<std::int64_t>();
            if (sample.wallTicks < 0 || sample.wallTicks > DateTime::MaxTicks) read.Fail("time is not a date-time");
            sample.latitude = read.Number("latitude", -90.0, 90.0);
            sample.longitude = read.Number("longitude", -180.0, 180.0);
            sample.elevation = read.Number("elevation", -20000.0, 100000.0);
            sample.distance = read.Number("distance", 0.0, 1e12);
            sample.speed = read.Float("speed", -1000.0, 1000.0);
            sample.power = read.Float("power", -1e6, 1e6);
            sample.laps = read.Get<std::int32_t>();
            if (sample.laps < 0) read.Fail("lap count is negative");
            sample.level = read.Get<std::int32_t>();
            sample.sinceLapTicks = read.Get<std::int64_t>();
            // -1 is the one negative value let through.
            if (sample.sinceLapTicks < -1 || sample.sinceLapTicks > DateTime::MaxTicks)
                read.Fail("time since the last lap is not a time span");
            const auto flags = read.Get<std::uint8_t>();
            if (flags > 1) read.Fail("unknown flags");
            sample.afterBreak = flags == 1;
            read.End();
            // Equal values pass, so a ride standing still may repeat its distance; only a step
            // back is refused.
            if (!contents.samples.empty()) {
                const RideSample& before = contents.samples.back();
                if (sample.rideSeconds < before.rideSeconds) read.Fail("ride time goes back");
                if (sample.wallTicks < before.wallTicks) read.Fail("time goes back");
                if (sample.distance < before.distance) read.Fail("distance goes back");
                if (sample.laps < before.laps) read.Fail("lap count goes back");
            } else if (sample.wallTicks < contents.header.startWallTicks) {
                // Only the first sample needs comparing with the header, as no later one may be
                // earlier than the one before it.
                read.Fail("time is before the ride began");
            }
            contents.samples.push_back(sample);
        }
        at += 8 + size;
        contents.validBytes = at;
    }
    // Also reached when the header record itself was torn: the loop then ended before any record
    // was accepted.
    if (!haveHeader) throw RideJournalError("no header record (the ride had not begun)");
    contents.tornBytes = bytes.size() - contents.validBytes;
    return contents;
}

}  // namespace velmora
