// libFuzzer target: arbitrary bytes into the ride journal reader. Checks that it never reads outside its input
// (AddressSanitizer), that every refusal is a RideJournalError, and that an accepted journal keeps the reader's
// promises: samples in range and in order, the whole records and the torn tail adding up to the input, and the
// same contents when its samples are written again and read back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// The reader's source is compiled into this target itself, so that it carries the fuzzer's coverage and
// AddressSanitizer's checks (the libraries are built without them); nothing else pulls that object from the
// library, so there is one definition of each.
#include "recording/RideJournal.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    velmora::RideJournalContents contents;
    try {
        contents = velmora::RideJournalFormat::Decode(bytes);
    } catch (const velmora::RideJournalError&) {
        return 0;
    }
    if (contents.validBytes + contents.tornBytes != size) std::abort();
    const velmora::RideSample* before = nullptr;
    for (const auto& sample : contents.samples) {
        if (!std::isfinite(sample.rideSeconds) || !std::isfinite(sample.distance) || !std::isfinite(sample.speed) ||
            !std::isfinite(sample.power) || !std::isfinite(sample.elevation))
            std::abort();
        if (sample.latitude < -90 || sample.latitude > 90 || sample.longitude < -180 || sample.longitude > 180)
            std::abort();
        if (sample.laps < 0 || sample.sinceLapTicks < -1) std::abort();
        if (before && (sample.rideSeconds < before->rideSeconds || sample.distance < before->distance ||
                       sample.wallTicks < before->wallTicks || sample.laps < before->laps))
            std::abort();
        before = &sample;
    }
    // Written again, the journal reads back the same, with nothing torn.
    std::string again = velmora::RideJournalFormat::EncodeStart(contents.header);
    for (const auto& sample : contents.samples) {
        char record[velmora::RideJournalFormat::SampleRecordSize];
        velmora::RideJournalFormat::EncodeSample(sample, record);
        again.append(record, sizeof record);
    }
    velmora::RideJournalContents reread = velmora::RideJournalFormat::Decode(again);
    if (reread.tornBytes != 0 || reread.samples.size() != contents.samples.size() ||
        reread.header.scene != contents.header.scene || reread.header.sets != contents.header.sets ||
        reread.header.route != contents.header.route || reread.header.direction != contents.header.direction)
        std::abort();
    for (std::size_t k = 0; k < contents.samples.size(); ++k)
        if (reread.samples[k].distance != contents.samples[k].distance ||
            reread.samples[k].wallTicks != contents.samples[k].wallTicks)
            std::abort();
    return 0;
}
