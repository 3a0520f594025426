/*
 * Runs gpsbabel as a child process over a ride file and turns the CSV it prints into track points.
 * Standard output comes back through a pipe, while standard error goes to a temporary file beside
 * the input, which is read and then removed. The first CSV row names the columns that later rows
 * are matched against.
 */
#include "support/GpsbabelReader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::test {

GpsbabelRead ReadWithGpsbabel(const std::string& format, const std::string& path) {
    GpsbabelRead read;
    const std::string errors = path + ".gpsbabel-errors";
    const std::string command = "gpsbabel -t -i " + format + " -f '" + path + "' -o unicsv -F - 2>'" + errors + "'";
    std::string out;
    // Stays -1 if the pipe cannot be opened, so ran ends up false; pclose gives 0 only when the
    // command exits with code 0.
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        status = pclose(pipe);
    }
    {
        std::ifstream in(errors);
        std::ostringstream text;
        text << in.rdbuf();
        read.messages = text.str();
    }
    std::remove(errors.c_str());
    read.ran = status == 0;
    std::vector<std::string> columns;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // unicsv ends its lines with CR LF
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        if (columns.empty()) {
            columns = cells;
            continue;
        }
        GpsbabelPoint point;
        std::string date, time;
        // Cells are matched by column name: under the header No,Latitude the row 1,52.5 sets
        // latitude to 52.5. Both bounds matter, as a row may be shorter or longer than the header.
        for (std::size_t k = 0; k < cells.size() && k < columns.size(); ++k) {
            const std::string& name = columns[k];
            if (name == "Latitude") point.latitude = std::atof(cells[k].c_str());
            if (name == "Longitude") point.longitude = std::atof(cells[k].c_str());
            if (name == "Altitude") point.altitude = std::atof(cells[k].c_str());
            if (name == "Date") date = cells[k];
            if (name == "Time") time = cells[k];
        }
        point.time = date + " " + time;
        read.points.push_back(point);
    }
    return read;
}

}  // namespace velmora::test
