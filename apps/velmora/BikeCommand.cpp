/*
 * Steps the bicycle power model on its own and prints the speed and power each chosen speed level
 * reaches on each road grade. A callback hands the parsed options to RunTable, which checks them,
 * finds the level-road velocity once per level and starts one run per grade from it. Each run
 * builds its own simulator, so nothing passes between rows but that starting velocity. Bad options
 * end with exit code 2 before the table's first line is printed.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "bicycle/BicyclePowerSim.h"
#include "platform/text/SafeJson.h"

namespace velmora::app {

namespace {

// Must stay a whole number: the step counts below cast it to int, while the frame time is taken
// from the float.
constexpr float FramesPerSecond = 72.0f;
constexpr int RideSeconds = 600;
constexpr int AveragedSeconds = 5;
constexpr int MaxGrades = 1000;

struct BikeTableOptions {
    bool mph = false;
    std::string level;
    std::string grades = "-8:8:1";
    bool json = false;
};

struct Row {
    int level;
    double grade;
    double speed;
    float power;
};

// Whole-text parses: "5x" or "" are not numbers.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes neither leading blanks nor a plus sign, so " 5" and "+5" fail, and a number
    // too big for an int comes back as an error instead of wrapping.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> ParseNumber(const std::string& text) {
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which would ruin the grade count, so only finite
    // values pass.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// FROM:TO:STEP in percent; the grades from FROM up to TO (included when the steps land on it).
std::optional<std::vector<double>> ParseGrades(const std::string& text, std::string& problem) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, ':')) parts.push_back(part);
    // getline yields no empty part after a final colon, so "1:2:3:" also gives three parts and
    // needs the second test. Empty text gives no parts and stops at the first test, before back()
    // is called on an empty string.
    if (parts.size() != 3 || text.back() == ':') {
        problem = "--grades must be FROM:TO:STEP, got \"" + text + "\"";
        return std::nullopt;
    }
    auto from = ParseNumber(parts[0]);
    auto to = ParseNumber(parts[1]);
    auto step = ParseNumber(parts[2]);
    if (!from || !to || !step) {
        problem = "--grades must be three numbers FROM:TO:STEP, got \"" + text + "\"";
        return std::nullopt;
    }
    if (!(*step > 0.0)) {
        problem = "--grades STEP must be positive, got \"" + parts[2] + "\"";
        return std::nullopt;
    }
    if (*from > *to) {
        problem = "--grades FROM must not be above TO, got \"" + text + "\"";
        return std::nullopt;
    }
    // Counted in whole steps so that a fractional step does not drift; a hair of slack keeps TO itself.
    double count = std::floor((*to - *from) / *step + 1e-9) + 1.0;
    // Tested while still a double: a tiny step can give a count no int can hold, and casting that
    // would be undefined. The slack matters for 0:0.3:0.1, where the quotient falls just under 3
    // and would otherwise lose the grade 0.3.
    if (count > MaxGrades) {
        problem = "--grades gives more than " + std::to_string(MaxGrades) + " grades";
        return std::nullopt;
    }
    std::vector<double> grades;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        // Rounded to a millionth so that 0.1 steps print as 0.3, not 0.30000000000000004.
        grades.push_back(std::round((*from + i * *step) * 1e6) / 1e6);
    }
    return grades;
}

// A model stepped here, without an engine, at the table's frame time.
void Configure(BicyclePowerSim& sim, bool mph) {
    sim.useMPH = mph;
    sim.frameTimeOverride = 1.0f / FramesPerSecond;
}

// Velocity (m/s) at which the level settles on a level road: stepped from rest until a whole second
// passes without the velocity changing by more than float noise, or ten minutes at most.
float SteadyVelocity(int level, bool mph) {
    BicyclePowerSim sim;
    Configure(sim, mph);
    const int frames = static_cast<int>(FramesPerSecond);
    int calm = 0;
    // 72 calm frames in a row end the loop early; otherwise it stops after 600 * 72 = 43200 steps,
    // settled or not.
    for (int step = 0; step < RideSeconds * frames && calm < frames; ++step) {
        float before = sim.currentVelocity;
        sim.VehicleMoving(level);
        // One larger change starts the count again, so a pause shorter than a second does not pass
        // for settled.
        calm = std::fabs(sim.currentVelocity - before) <= 1e-6f ? calm + 1 : 0;
    }
    return sim.currentVelocity;
}

// Starts from the level-road velocity and runs the full ten minutes, unlike SteadyVelocity, which
// can stop early.
Row RunRow(int level, double grade, float startVelocity, bool mph) {
    BicyclePowerSim sim;
    Configure(sim, mph);
    sim.currentVelocity = startVelocity;
    sim.slopeGrade = static_cast<float>(grade);
    const int steps = RideSeconds * static_cast<int>(FramesPerSecond);
    const int averaged = AveragedSeconds * static_cast<int>(FramesPerSecond);
    double sum = 0.0;
    float power = 0.0f;
    for (int step = 0; step < steps; ++step) {
        power = sim.VehicleMoving(level);
        // 43200 steps less 360 leaves steps 42840 to 43199 in the mean; power is overwritten each
        // step, so the row keeps the last one.
        if (step >= steps - averaged) sum += sim.speed2;
    }
    return {level, grade, sum / averaged, power};
}

// The scale is a power of ten for the decimals kept: 23.45678 at 1e4 becomes 23.4568.
double Rounded(double value, double scale) { return std::round(value * scale) / scale; }

int RunTable(const BikeTableOptions& options) {
    const int levels = static_cast<int>(BicyclePowerSim().maxSpeedArray.size());
    std::vector<int> chosen;
    if (!options.level.empty()) {
        auto level = ParseInt(options.level);
        if (!level || *level < 0 || *level >= levels) {
            std::cerr << "velmora: --level must be a whole number from 0 to " << (levels - 1) << ", got \""
                      << options.level << "\"\n";
            return 2;
        }
        chosen.push_back(*level);
    } else {
        for (int level = 0; level < levels; ++level) chosen.push_back(level);
    }
    std::string problem;
    auto grades = ParseGrades(options.grades, problem);
    if (!grades) {
        std::cerr << "velmora: " << problem << "\n";
        return 2;
    }

    const char* unit = options.mph ? "mph" : "km/h";
    if (!options.json) {
        std::cout << "Bicycle power model, " << RideSeconds << " s at " << FramesPerSecond
                  << " frames a second from the level-road steady speed\n"
                  << "speed: mean of the last " << AveragedSeconds << " s; power: the last step\n\n"
                  << "level  grade %  speed " << std::setw(4) << unit << "  power W\n";
    }
    for (int level : chosen) {
        // The grade plays no part in the steady velocity, so one value serves every row of the
        // level.
        float steady = SteadyVelocity(level, options.mph);
        for (double grade : *grades) {
            Row row = RunRow(level, grade, steady, options.mph);
            if (options.json) {
                // ordered_json keeps the keys in the order written here; plain json would sort
                // them by name.
                nlohmann::ordered_json line = {{"level", row.level},
                                               {"grade", row.grade},
                                               {"speed", Rounded(row.speed, 1e4)},
                                               {"power", Rounded(row.power, 1e3)}};
                std::cout << DumpJson(line) << "\n";
            } else {
                char text[96];
                std::snprintf(text, sizeof text, "%5d  %7.2f  %10.2f  %7.1f\n", row.level, row.grade, row.speed,
                              static_cast<double>(row.power));
                std::cout << text;
            }
        }
    }
    return 0;
}

}  // namespace

void AddBikeCommands(CLI::App& program, int& exitCode) {
    CLI::App* bike = program.add_subcommand("bike", "The bicycle power model on its own, without a scene.");
    bike->require_subcommand(1);

    // CLI11 fills these fields when it parses, after this function has returned. The callback's
    // copy of the pointer keeps them alive, while exitCode is held by reference and must outlive
    // the parse.
    auto options = std::make_shared<BikeTableOptions>();
    CLI::App* table = bike->add_subcommand(
        "table", "Steady speed and power for each speed level and road grade (10 simulated minutes each).");
    table->add_flag("--mph", options->mph, "Speeds in miles per hour (the speed table is read as mph)");
    table->add_option("--level", options->level, "Only this speed level (0 to 10)")->type_name("N");
    table->add_option("--grades", options->grades, "Road grades in percent, FROM:TO:STEP (default -8:8:1)")
        ->type_name("FROM:TO:STEP");
    table->add_flag("--json", options->json, "One JSON object a line: level, grade, speed, power");
    table->callback([options, &exitCode] { exitCode = RunTable(*options); });
}

}  // namespace velmora::app
