/*
 * Builds a ride's GPX document as a pugixml tree and returns it as text. Write appends the root
 * and its namespaces, the metadata and, when there are samples, one track with its segments and
 * points. Nodes are saved in the order they are appended, so the order of the calls is the order
 * of the elements.
 */
#include "recording/GpxWriter.h"

#include <pugixml.hpp>
#include <sstream>

#include "recording/RideSummaryText.h"
#include "recording/RideTime.h"
#include "recording/XmlNumber.h"

namespace velmora {

namespace {

// Takes plain text: pugixml escapes characters such as & and < on saving, so callers must not. It
// also copies the value, so a temporary string will do.
void Text(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(value.c_str());
}

}  // namespace

std::string GpxWriter::Write(const RideRecord& record) {
    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    auto root = document.append_child("gpx");
    root.append_attribute("version") = "1.1";
    root.append_attribute("creator") = "Velmora Ride";
    root.append_attribute("xmlns") = Namespace;
    // The prefixes declared here must stay the same as those spelled out in the extension element
    // names below; pugixml treats them as plain text and checks nothing.
    root.append_attribute("xmlns:gpxtpx") = TrackPointExtensionNamespace;
    root.append_attribute("xmlns:gpxpx") = PowerExtensionNamespace;
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    root.append_attribute("xsi:schemaLocation") =
        "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd";
    const auto& samples = record.samples;
    auto time = [&](const RideSample& sample) {
        return UtcIsoText(UtcTicks(sample.wallTicks, record.utcOffsetSeconds));
    };

    auto metadata = root.append_child("metadata");
    Text(metadata, "name", "Velmora Ride");
    if (!samples.empty()) Text(metadata, "time", time(samples.front()));
    // Besides ending the document without a track, this return protects `samples.size() - 1`
    // below, which would wrap round to a huge index at size 0.
    if (samples.empty()) {
        std::ostringstream out;
        document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        return out.str();
    }
    auto track = root.append_child("trk");
    Text(track, "name", "Velmora Ride");
    Text(track, "desc", RideSummaryText(Summarise(record)));
    Text(track, "type", "cycling");
    // Spans include their last index, so five samples are {0, 4} and the inner loop runs with <=.
    for (const RideSpan segment : SplitSegments(record, {0, samples.size() - 1})) {
        auto trkseg = track.append_child("trkseg");
        for (std::size_t k = segment.first; k <= segment.last; ++k) {
            const RideSample& sample = samples[k];
            auto point = trkseg.append_child("trkpt");
            point.append_attribute("lat") = XmlNumber(sample.latitude, 8).c_str();
            point.append_attribute("lon") = XmlNumber(sample.longitude, 8).c_str();
            Text(point, "ele", XmlNumber(sample.elevation, 2));
            Text(point, "time", time(sample));
            auto extensions = point.append_child("extensions");
            // Speed and power each sit in a wrapper element of their own namespace inside
            // `extensions`.
            Text(extensions.append_child("gpxtpx:TrackPointExtension"), "gpxtpx:speed", XmlNumber(sample.speed, 3));
            Text(extensions.append_child("gpxpx:PowerExtension"), "gpxpx:PowerInWatts", XmlNumber(sample.power, 0));
        }
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace velmora
