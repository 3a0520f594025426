/*
 * Builds the TCX document as a pugixml tree in memory, then serialises it to a string. The ride is
 * cut into laps and each lap into segments, which become Track elements with one Trackpoint a
 * sample. Lap figures come from Summarise, and sample times pass through UtcTicks and UtcIsoText.
 * The schema fixes the order of child elements, so the order of the append calls matters.
 */
#include "recording/TcxWriter.h"

#include <pugixml.hpp>
#include <sstream>

#include "recording/RideSummaryText.h"
#include "recording/RideTime.h"
#include "recording/XmlNumber.h"

namespace velmora {

namespace {

// The value becomes a text node, so pugixml escapes markup characters when it saves. It also
// copies the string, so temporaries may be passed.
void Text(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(value.c_str());
}

}  // namespace

std::string TcxWriter::Write(const RideRecord& record) {
    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    auto root = document.append_child("TrainingCenterDatabase");
    root.append_attribute("xmlns") = Namespace;
    root.append_attribute("xmlns:ns3") = ExtensionNamespace;
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    // Pairs of namespace and schema location, separated by spaces; the space ending the first
    // literal keeps the two apart once they are joined.
    root.append_attribute("xsi:schemaLocation") =
        "http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2 "
        "http://www.garmin.com/xmlschemas/TrainingCenterDatabasev2.xsd";
    auto activities = root.append_child("Activities");
    const auto& samples = record.samples;
    // Every time in the document uses the ride's one recorded offset, not the system's current
    // one.
    auto time = [&](const RideSample& sample) {
        return UtcIsoText(UtcTicks(sample.wallTicks, record.utcOffsetSeconds));
    };

    // A ride without samples still gives a well-formed document, with an empty Activities element.
    // The check also protects samples.front().
    if (!samples.empty()) {
        auto activity = activities.append_child("Activity");
        activity.append_attribute("Sport") = "Biking";
        // The activity is identified by its start time, the first sample's.
        Text(activity, "Id", time(samples.front()));
        const std::vector<RideSpan> laps = SplitLaps(record);
        for (std::size_t index = 0; index < laps.size(); ++index) {
            const RideSpan lapSpan = laps[index];
            // The totals reach one sample further than the lap's own span, so the distance and
            // time between two laps are not lost from the sums.
            const RideTotals totals = Summarise(record, LapTotalsSpan(laps, index));
            auto lap = activity.append_child("Lap");
            lap.append_attribute("StartTime") = time(samples[lapSpan.first]).c_str();
            Text(lap, "TotalTimeSeconds", XmlNumber(totals.timerSeconds, 3));
            Text(lap, "DistanceMeters", XmlNumber(totals.distance, 2));
            Text(lap, "MaximumSpeed", XmlNumber(totals.maxSpeed, 3));
            Text(lap, "Calories", "0");
            Text(lap, "Intensity", "Active");
            // A lap ended by the next count of the lap counter is "Location"; the last one, which
            // ends with the recording, is "Manual".
            Text(lap, "TriggerMethod", index + 1 < laps.size() ? "Location" : "Manual");
            // Uses the lap's own span, not the longer one for totals, so that the sample where two
            // laps meet is written once, in the later lap.
            for (const RideSpan segment : SplitSegments(record, lapSpan)) {
                auto track = lap.append_child("Track");
                for (std::size_t k = segment.first; k <= segment.last; ++k) {
                    const RideSample& sample = samples[k];
                    auto point = track.append_child("Trackpoint");
                    Text(point, "Time", time(sample));
                    auto position = point.append_child("Position");
                    Text(position, "LatitudeDegrees", XmlNumber(sample.latitude, 8));
                    Text(position, "LongitudeDegrees", XmlNumber(sample.longitude, 8));
                    Text(point, "AltitudeMeters", XmlNumber(sample.elevation, 2));
                    Text(point, "DistanceMeters", XmlNumber(sample.distance, 2));
                    // The ns3 prefix is bound on the root element; speed and power sit here
                    // because a Trackpoint has no elements of its own for them.
                    auto tpx = point.append_child("Extensions").append_child("ns3:TPX");
                    Text(tpx, "ns3:Speed", XmlNumber(sample.speed, 3));
                    Text(tpx, "ns3:Watts", XmlNumber(sample.power, 0));
                }
            }
            auto lx = lap.append_child("Extensions").append_child("ns3:LX");
            Text(lx, "ns3:AvgSpeed", XmlNumber(totals.averageSpeed, 3));
            Text(lx, "ns3:AvgWatts", XmlNumber(totals.averagePower, 0));
            Text(lx, "ns3:MaxWatts", XmlNumber(totals.maxPower, 0));
        }
        // Summarised over the whole ride, not added up from the laps.
        Text(activity, "Notes", RideSummaryText(Summarise(record)));
        auto creator = activity.append_child("Creator");
        creator.append_attribute("xsi:type") = "Device_t";
        Text(creator, "Name", "Velmora Ride");
        Text(creator, "UnitId", "0");
        Text(creator, "ProductID", "0");
        auto version = creator.append_child("Version");
        Text(version, "VersionMajor", "1");
        Text(version, "VersionMinor", "0");
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace velmora
