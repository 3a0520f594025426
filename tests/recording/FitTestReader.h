/*
 * Walks the bytes of a FIT file into plain messages, so that a test can look up values by global
 * message number and field number. ReadFitForTest goes from front to back: header, signature,
 * checksums, then records, where a definition message stores a layout under its local number and
 * later data messages with that number are cut up by it. Structural trouble throws, but a wrong
 * checksum only clears a flag, so the caller has to check both flags itself.
 */
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::test {

/// A FIT file read the plain way, independently of the encoder: every data message with its global number and
/// its fields as unsigned integers (little-endian; sint32 fields as their two's complement), and both CRCs
/// checked with a bitwise CRC-16 (polynomial 0xA001, reflected).
struct FitTestFile {
    struct Message {
        std::uint16_t global = 0;
        std::map<int, std::uint64_t> fields;
        // Takes the low 32 bits as two's complement and widens them: 0xFFFFFFFF gives -1. A field
        // the message lacks makes at() throw std::out_of_range.
        std::int64_t Signed(int field) const { return static_cast<std::int32_t>(fields.at(field)); }
    };
    int headerSize = 0;
    int protocolVersion = 0;
    bool headerCrcOk = false;
    bool fileCrcOk = false;
    std::vector<Message> messages;

    std::vector<Message> All(std::uint16_t global) const {
        std::vector<Message> result;
        for (const auto& message : messages)
            if (message.global == global) result.push_back(message);
        return result;
    }
};

inline std::uint16_t BitwiseFitCrc(const std::string& bytes, std::size_t begin, std::size_t end) {
    std::uint16_t crc = 0;
    for (std::size_t k = begin; k < end; ++k) {
        crc ^= static_cast<std::uint8_t>(bytes[k]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

/// Throws std::runtime_error on a file it cannot walk.
inline FitTestFile ReadFitForTest(const std::string& bytes) {
    auto u = [&](std::size_t at, int size) {
        if (at + size > bytes.size()) throw std::runtime_error("FIT file ends early");
        std::uint64_t value = 0;
        for (int k = 0; k < size; ++k)
            value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[at + k])) << (8 * k);
        return value;
    };
    FitTestFile file;
    file.headerSize = static_cast<int>(u(0, 1));
    file.protocolVersion = static_cast<int>(u(1, 1));
    const std::size_t dataSize = u(4, 4);
    if (bytes.substr(8, 4) != ".FIT") throw std::runtime_error("no .FIT signature");
    // Only a 14-byte header ends in a CRC of the twelve bytes before it; with another size the
    // flag stays false.
    file.headerCrcOk = file.headerSize == 14 && u(12, 2) == BitwiseFitCrc(bytes, 0, 12);
    const std::size_t end = static_cast<std::size_t>(file.headerSize) + dataSize;
    // Exactly two CRC bytes follow the data: a 14-byte header and 100 bytes of data need a file of
    // 116.
    if (end + 2 != bytes.size()) throw std::runtime_error("data size does not match the file");
    file.fileCrcOk = u(end, 2) == BitwiseFitCrc(bytes, 0, end);
    struct Definition {
        std::uint16_t global = 0;
        std::vector<std::pair<int, int>> fields;  // number, size
    };
    std::map<int, Definition> definitions;
    std::size_t at = static_cast<std::size_t>(file.headerSize);
    while (at < end) {
        const auto header = static_cast<std::uint8_t>(u(at++, 1));
        if (header & 0x80) throw std::runtime_error("compressed timestamps are not expected");
        const int local = header & 0x0F;
        if (header & 0x40) {
            // `at` is on a reserved byte here. Byte order follows at +1, the global number at +2
            // and the field count at +4, hence the step of five to the first field.
            if (u(at + 1, 1) != 0) throw std::runtime_error("big-endian definition");
            Definition definition;
            definition.global = static_cast<std::uint16_t>(u(at + 2, 2));
            const int count = static_cast<int>(u(at + 4, 1));
            at += 5;
            // An entry takes three bytes: number, size and base type. The type is stepped over
            // because values are kept as raw integers.
            for (int k = 0; k < count; ++k, at += 3)
                definition.fields.push_back({static_cast<int>(u(at, 1)), static_cast<int>(u(at + 1, 1))});
            // A local number may be defined anew; the newest layout governs the data messages
            // after it.
            definitions[local] = definition;
        } else {
            auto found = definitions.find(local);
            if (found == definitions.end()) throw std::runtime_error("data message before its definition");
            FitTestFile::Message message;
            message.global = found->second.global;
            for (auto [number, size] : found->second.fields) {
                message.fields[number] = u(at, size);
                at += static_cast<std::size_t>(size);
            }
            file.messages.push_back(message);
        }
    }
    return file;
}

}  // namespace velmora::test
