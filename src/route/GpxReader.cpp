/*
 * Turns GPX text or a GPX file into a list of places, or throws GpxError with the reason. Both
 * entry functions parse with pugixml and hand the document to Read, which collects track points,
 * falls back to route points, settles the name and fills in missing elevations. While collecting,
 * ReadPoint appends to the points and to a parallel list of flags saying which of them had an
 * elevation; the two must stay the same length for FillElevations. Source is consulted for line
 * numbers only when an error is being reported.
 */
#include "route/GpxReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <pugixml.hpp>

#include "platform/text/ValidUtf8.h"

namespace velmora {

namespace {

// Element names compared without a namespace prefix ("gpx:trkpt" is a trkpt).
std::string_view LocalName(const pugi::xml_node& node) {
    // The view points into the parsed document, so it must not outlive it.
    std::string_view name = node.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool Is(const pugi::xml_node& node, std::string_view name) {
    // The type check also makes this false for a null node.
    return node.type() == pugi::node_element && LocalName(node) == name;
}

std::string_view Trimmed(std::string_view text) {
    const char* space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    // A non-space character is known to exist by now, so the search from the end cannot fail. For
    // " 12 " first is 1 and the last is 2, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A decimal number filling the whole text (spaces around it allowed); nothing for anything else.
bool ParseNumber(std::string_view text, double& value) {
    text = Trimmed(text);
    if (text.empty()) return false;
    // from_chars does not accept a leading plus sign. A lone "+" becomes empty text, which
    // from_chars then rejects.
    if (text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text such as "12abc", and the finite check rejects "inf" and
    // "nan", which from_chars reads as numbers. The value may already have been written when this
    // returns false, so callers must not use it then.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string Quoted(std::string_view text) {
    constexpr std::size_t Longest = 40;
    std::string shown = ToValidUtf8(CutUtf8(text, Longest));
    // Line breaks and other control characters become spaces to keep the message on one line. The
    // cast is needed where char is signed: the bytes of non-ASCII characters would otherwise be
    // negative and be blanked too.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return "\"" + shown + (text.size() > Longest ? "...\"" : "\"");
}

// Finds the line of a byte offset for a message, only when there is something to report.
class Source {
public:
    // The text is held as a view, so it must outlive this object. A non-empty file path makes At
    // read from the file instead of the text.
    Source(std::string label, std::string_view text, std::filesystem::path file)
        : label_(std::move(label)), text_(text), file_(std::move(file)) {}

    const std::string& label() const { return label_; }

    std::string At(std::ptrdiff_t offset) const {
        // A negative offset means the position is unknown, so the message names just the label.
        if (offset < 0) return label_;
        std::size_t line = 1;
        if (!file_.empty()) {
            std::ifstream in(file_, std::ios::binary);
            char c;
            for (std::ptrdiff_t k = 0; k < offset && in.get(c); ++k)
                if (c == '\n') ++line;
        } else {
            // The clamp keeps the iterator inside the text if the offset lies beyond its end.
            auto end = text_.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(text_.size()));
            line += static_cast<std::size_t>(std::count(text_.begin(), end, '\n'));
        }
        return label_ + ":" + std::to_string(line);
    }

private:
    std::string label_;
    std::string_view text_;
    std::filesystem::path file_;
};

// Checks one point completely before appending it, so a throw leaves both lists in step. The index
// counts from 0, and messages show it from 1.
void ReadPoint(const pugi::xml_node& node, const char* what, std::size_t index, const Source& source, GpxTrack& track,
               std::vector<bool>& hasElevation) {
    // It always throws, and the code below relies on that: there is no return after a failed
    // check.
    auto fail = [&](const std::string& problem) -> void {
        throw GpxError(source.At(node.offset_debug()) + ": " + what + " " + std::to_string(index + 1) + ": " + problem);
    };
    GeographicPosition place;
    struct Coordinate {
        const char* name;
        double* value;
        double low, high;
        const char* range;
    };
    for (const Coordinate& c : {Coordinate{"lat", &place.latitude, -90.0, 90.0, "-90..90"},
                                Coordinate{"lon", &place.longitude, -180.0, 180.0, "-180..180"}}) {
        pugi::xml_attribute attribute = node.attribute(c.name);
        if (!attribute) fail(std::string("no ") + c.name + " attribute");
        if (!ParseNumber(attribute.value(), *c.value))
            fail(std::string(c.name) + " " + Quoted(attribute.value()) + " is not a number");
        // Both limits are allowed values. NaN would slip through these comparisons, but
        // ParseNumber has already refused it.
        if (*c.value < c.low || *c.value > c.high)
            fail(std::string(c.name) + " " + std::string(Trimmed(attribute.value())) + " is out of range (" + c.range +
                 ")");
    }
    bool elevation = false;
    // The first ele child decides, and later ones are ignored.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!Is(child, "ele")) continue;
        std::string_view text = child.child_value();
        // Leaving the flag false hands this point to FillElevations, the same as a point with no
        // ele at all.
        if (Trimmed(text).empty()) break;  // an empty <ele/> says nothing
        if (!ParseNumber(text, place.elevation)) fail("ele " + Quoted(text) + " is not a number");
        if (place.elevation < LowestElevation || place.elevation > HighestElevation)
            fail("ele " + std::string(Trimmed(text)) + " is out of range (" +
                 std::to_string(static_cast<int>(LowestElevation)) + ".." +
                 std::to_string(static_cast<int>(HighestElevation)) + " m)");
        elevation = true;
        break;
    }
    track.points.push_back(place);
    hasElevation.push_back(elevation);
}

std::string NameOf(const pugi::xml_node& node) {
    // Looks at direct children only, so a name nested deeper, such as one inside a point, is not
    // taken for the name of the track.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (Is(child, "name")) return ToValidUtf8(Trimmed(child.child_value()));
    return {};
}

// Elevations for the points that have none: linear between the neighbours that have one, the nearest
// one's beyond the first and the last.
void FillElevations(std::vector<GeographicPosition>& points, const std::vector<bool>& has) {
    const std::size_t n = points.size();
    // The value n is no valid index and stands for "none found yet".
    std::size_t previous = n;  // index of the last point with an elevation
    for (std::size_t k = 0; k < n; ++k) {
        if (!has[k]) continue;
        if (previous == n) {
            // Points before the first known elevation all take that elevation.
            for (std::size_t j = 0; j < k; ++j) points[j].elevation = points[k].elevation;
        } else {
            const double from = points[previous].elevation, to = points[k].elevation;
            // The interpolation goes by index, not by distance on the ground. With 100 m at index
            // 2 and 130 m at index 5, index 3 gets 110 m and index 4 gets 120 m.
            for (std::size_t j = previous + 1; j < k; ++j)
                points[j].elevation =
                    from + (to - from) * static_cast<double>(j - previous) / static_cast<double>(k - previous);
        }
        previous = k;
    }
    // With no elevation anywhere, previous is still n and the points keep their default of 0.
    if (previous != n)
        for (std::size_t j = previous + 1; j < n; ++j) points[j].elevation = points[previous].elevation;
}

GpxTrack Read(pugi::xml_document& document, const pugi::xml_parse_result& parsed, const Source& source) {
    if (!parsed) {
        // These failures concern the file as a whole, so they are reported without a line; syntax
        // errors below carry the parser's offset.
        if (parsed.status == pugi::status_file_not_found) throw GpxError(source.label() + ": no such file");
        if (parsed.status == pugi::status_io_error || parsed.status == pugi::status_out_of_memory)
            throw GpxError(source.label() + ": cannot read the file (" + parsed.description() + ")");
        throw GpxError(source.At(parsed.offset) + ": not XML: " + parsed.description());
    }
    pugi::xml_node root = document.document_element();
    if (!Is(root, "gpx"))
        throw GpxError(source.label() + ": not a GPX file: the root element is <" +
                       ToValidUtf8(CutUtf8(root.name(), 40)) + ">, not <gpx>");

    GpxTrack track;
    std::vector<bool> hasElevation;
    for (pugi::xml_node trk = root.first_child(); trk; trk = trk.next_sibling()) {
        if (!Is(trk, "trk")) continue;
        // An unnamed track leaves the name empty, so the next track may supply it.
        if (track.name.empty()) track.name = NameOf(trk);
        for (pugi::xml_node segment = trk.first_child(); segment; segment = segment.next_sibling()) {
            if (!Is(segment, "trkseg")) continue;
            // Points from all segments and tracks go into one list, and its size serves as the
            // index, so the point numbers in messages run through the whole file.
            for (pugi::xml_node point = segment.first_child(); point; point = point.next_sibling())
                if (Is(point, "trkpt"))
                    ReadPoint(point, "track point", track.points.size(), source, track, hasElevation);
        }
    }
    track.kind = "track";
    if (track.points.empty()) {
        // A track without points may have left its name here, and it must not become the name of
        // the route. The flags need no clearing, since they grow only together with the points.
        track.name.clear();
        for (pugi::xml_node rte = root.first_child(); rte; rte = rte.next_sibling()) {
            if (!Is(rte, "rte")) continue;
            if (track.name.empty()) track.name = NameOf(rte);
            for (pugi::xml_node point = rte.first_child(); point; point = point.next_sibling())
                if (Is(point, "rtept"))
                    ReadPoint(point, "route point", track.points.size(), source, track, hasElevation);
        }
        track.kind = "route";
    }
    if (track.points.empty())
        throw GpxError(source.label() + ": no track points (trk/trkseg/trkpt) and no route points (rte/rtept)");
    // Falls back from the track or route name to the metadata name, then to a name directly under
    // the root.
    if (track.name.empty()) {
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
            if (Is(child, "metadata")) track.name = NameOf(child);
        if (track.name.empty()) track.name = NameOf(root);  // GPX 1.0 keeps the name on the root
    }
    track.pointsWithElevation = static_cast<std::size_t>(std::count(hasElevation.begin(), hasElevation.end(), true));
    // The points now take their final elevations; pointsWithElevation comes from the flags, so
    // filled-in values are not counted.
    FillElevations(track.points, hasElevation);
    return track;
}

// Only what a track needs: elements, attributes, text and character references; no comments, processing
// instructions or line-end normalisation.
constexpr unsigned ParseOptions = pugi::parse_minimal | pugi::parse_escapes;

}  // namespace

GpxTrack ReadGpxFile(const std::filesystem::path& file) {
    // Only a regular file: pugixml sizes its buffer from the file's length, which a folder or a pipe does not
    // have.
    std::error_code error;
    // The overload with an error code does not throw, so a failed lookup reaches the caller as a
    // GpxError and not as a filesystem_error.
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) throw GpxError(file.string() + ": no such file");
    if (!std::filesystem::is_regular_file(status)) throw GpxError(file.string() + ": not a file");
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_file(file.c_str(), ParseOptions);
    // The text is left empty and the path given, so a line number is found by reading the file
    // again, and only on an error.
    return Read(document, parsed, Source(file.string(), {}, file));
}

GpxTrack ReadGpxText(std::string_view text, const std::string& label) {
    pugi::xml_document document;
    // load_buffer parses its own copy, so the caller's text stays unchanged and Source can still
    // count lines in it.
    pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), ParseOptions);
    return Read(document, parsed, Source(label, text, {}));
}

}  // namespace velmora
