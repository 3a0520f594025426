#pragma once

#include <string>
#include <vector>

namespace velmora::test {

/// One track point as Debian's gpsbabel reads it from a ride file.
struct GpsbabelPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    /// UTC, "YYYY/MM/DD HH:MM:SS".
    std::string time;
};

/// What gpsbabel made of a file: its track points in order, and what it said on standard error.
struct GpsbabelRead {
    bool ran = false;
    std::vector<GpsbabelPoint> points;
    std::string messages;
};

/// Reads the tracks of `path` with gpsbabel's reader `format` ("garmin_fit", "gtrnctr", "gpx") into CSV.
GpsbabelRead ReadWithGpsbabel(const std::string& format, const std::string& path);

}  // namespace velmora::test
