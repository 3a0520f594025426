/*
 * Keeps laps as JSON text files, one for each route and direction, and uses what it reads back
 * only after checking it. Text goes through ReadText and Parse into a LapFile, which comes back
 * with the laps, or without them and with a damage message; laps go out through LapText and
 * Serialize to an atomic replace. Append has a shorter path: when the hash kept in memory_ matches
 * the text on disk, it splices the new lap in just before Tail. Append and Clear hold the folder
 * lock while they work, and the helpers they call take no lock themselves.
 */
#include "ride/LapStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/settings/AtomicFile.h"
#include "platform/time/DateTime.h"

namespace velmora {

namespace {

constexpr const char* Format = "velmora laps";
constexpr int Version = 1;
constexpr const char* Prefix = "laps-";
constexpr const char* Suffix = ".json";
// Longer than any lap a rider rides in one sitting; a larger figure is not a lap.
constexpr double MaxLapSeconds = 7 * 24 * 3600.0;
constexpr double MaxLapMetres = 1.0e7;

// An exclusive lock of the folder (flock on the folder itself, so no lock file is left behind), held while the
// object lives; waits for another process's write to end.
class FolderLock {
public:
    // flock belongs to the opened descriptor, so two locks in one process exclude each other just
    // as two processes do. Taking a second one while the first still lives on the same thread
    // would wait forever. A signal can interrupt the wait, hence the retry on EINTR.
    explicit FolderLock(const std::filesystem::path& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor is what releases the lock. O_CLOEXEC keeps a program started
    // meanwhile from inheriting the descriptor and holding the lock on.
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

double Rounded(double value, double step) { return std::round(value / step) * step; }

// A damaged file: names the file and where in it.
struct Damage {
    // Thrown by the parsing helpers and caught inside Parse, which turns it into LapFile::damage,
    // so callers of the store do not meet it as an exception.
    std::string what;
};

const nlohmann::json& Member(const nlohmann::json& object, const char* name, const std::string& where) {
    auto found = object.find(name);
    if (found == object.end()) throw Damage{where + "no field \"" + name + "\""};
    return *found;
}

// The range leaves out `low` and includes `high`: with 0 and MaxLapSeconds, a time of 0 is refused
// and one of exactly seven days is accepted. LapText's minimums exist to satisfy the lower end.
double Number(const nlohmann::json& object, const char* name, const std::string& where, double low, double high) {
    const nlohmann::json& value = Member(object, name, where);
    if (!value.is_number()) throw Damage{where + "field \"" + name + "\" is not a number"};
    const double number = value.get<double>();
    if (!std::isfinite(number) || number <= low || number > high)
        throw Damage{where + "field \"" + name + "\" is out of range (" + value.dump() + ")"};
    return number;
}

StoredLap ParseLap(const nlohmann::json& lap, const std::string& where) {
    if (!lap.is_object()) throw Damage{where + "not an object"};
    StoredLap stored;
    const nlohmann::json& date = Member(lap, "date", where);
    if (!date.is_string() || !DateTime::ParseIso(date.get<std::string>()))
        throw Damage{where + "field \"date\" is not a date-time YYYY-MM-DDTHH:MM:SS"};
    stored.date = date.get<std::string>();
    const double seconds = Number(lap, "seconds", where, 0.0, MaxLapSeconds);
    const double distance = Number(lap, "distance", where, 0.0, MaxLapMetres);
    const nlohmann::json& complete = Member(lap, "complete", where);
    if (!complete.is_boolean()) throw Damage{where + "field \"complete\" is not true or false"};
    stored.complete = complete.get<bool>();
    const nlohmann::json& profile = Member(lap, "profile", where);
    if (!profile.is_array()) throw Damage{where + "field \"profile\" is not a list"};
    // One sample at every whole second of the lap, from 0 up to and including its time.
    const auto expected = static_cast<std::size_t>(std::floor(seconds)) + 1;
    // A lap of 83.4 s needs 84 samples, for seconds 0 to 83, and so does a lap of exactly 83 s.
    if (profile.size() != expected)
        throw Damage{where + "field \"profile\" has " + std::to_string(profile.size()) + " samples for a lap of " +
                     std::to_string(seconds) + " s (expected " + std::to_string(expected) + ")"};
    std::vector<float> samples;
    samples.reserve(expected);
    double previous = 0.0;
    for (std::size_t k = 0; k < profile.size(); ++k) {
        const nlohmann::json& sample = profile[k];
        // Anything that is not a number becomes NaN, so the single test below refuses it together
        // with values out of order.
        const double value = sample.is_number() ? sample.get<double>() : std::nan("");
        // Distances start at 0, never go back and never pass the lap's own distance (a centimetre of rounding).
        if (!std::isfinite(value) || value < previous || value > distance + 0.01 || (k == 0 && value != 0.0))
            throw Damage{where + "field \"profile\", sample " + std::to_string(k) + " (" + sample.dump() +
                         ") is not a distance between the one before and the lap's"};
        samples.push_back(static_cast<float>(value));
        previous = value;
    }
    stored.profile = LapProfile(std::move(samples), seconds, distance);
    return stored;
}

}  // namespace

// Partial laps are passed over however fast they were. The result points into `laps`, so it lasts
// only until that vector changes or the LapFile goes away.
const StoredLap* LapFile::Best() const {
    const StoredLap* best = nullptr;
    for (const StoredLap& lap : laps)
        if (lap.complete && (!best || lap.seconds() < best->seconds())) best = &lap;
    return best;
}

std::filesystem::path LapStore::DefaultFolder() { return XdgUserFolder("XDG_DATA_HOME", ".local/share"); }

// Routes takes these names apart again, so a change to the pattern here has to be made there too,
// or stored files stop being listed and cleared.
std::filesystem::path LapStore::FileFor(const std::string& routeKey, const std::string& direction) const {
    return folder_ / (Prefix + routeKey + "-" + direction + Suffix);
}

// Time is cut down, not rounded: 59.9996 s has 60 samples and is written as 59.999, which still
// asks for 60. Rounded to 60.000 it would ask for 61, and ParseLap would refuse the lap.
std::string LapStore::LapText(const StoredLap& lap) {
    nlohmann::json profile = nlohmann::json::array();
    for (float sample : lap.profile.samples()) profile.push_back(Rounded(sample, 0.01));
    // The time down to the millisecond, so that it keeps its count of whole seconds; a lap shorter than the
    // rounding keeps the smallest time and distance the file can hold, never 0, which the reader refuses (and
    // with it the whole file).
    const nlohmann::json entry = {{"date", lap.date},
                                  {"seconds", std::max(std::floor(lap.seconds() * 1000.0) / 1000.0, 0.001)},
                                  {"distance", std::max(Rounded(lap.distance(), 0.01), 0.01)},
                                  {"complete", lap.complete},
                                  {"profile", std::move(profile)}};
    return entry.dump();
}

namespace {
// What follows the list of laps in a file of the route.
std::string Tail(const std::string& routeKey) {
    // Append compares the end of a file with this text byte for byte and inserts in front of it,
    // so Serialize must end its output with exactly this. Nothing in it may depend on the laps.
    return "],\"route\":" + nlohmann::json(routeKey).dump() + ",\"version\":" + std::to_string(Version) + "}\n";
}
}  // namespace

std::string LapStore::Serialize(const std::string& routeKey, const std::string& direction,
                                const std::vector<StoredLap>& laps) {
    // The document a JSON library would write for the whole file (members in name order, no spaces), made a
    // lap at a time: a file of many laps never exists as one document in memory.
    std::string text = "{\"direction\":" + nlohmann::json(direction).dump() +
                       ",\"format\":" + nlohmann::json(Format).dump() + ",\"laps\":[";
    for (std::size_t i = 0; i < laps.size(); ++i) {
        if (i > 0) text += ',';
        text += LapText(laps[i]);
    }
    text += Tail(routeKey);
    return text;
}

LapFile LapStore::Parse(const std::string& text, const std::string& routeKey, const std::string& direction,
                        const std::string& label) {
    LapFile file;
    const std::string where = label + ": ";
    // Each lap is checked and taken out of the document as soon as it is read, so that only one lap at a time
    // is held as JSON. A damaged lap is reported after the file's own fields, as if the whole were read first.
    std::optional<Damage> lapDamage;
    // The latest top-level key seen, which tells the callback whether an array that opens at depth
    // 1 is the list of laps.
    std::string member;
    bool inLaps = false;
    std::size_t index = 0;
    // Only the first damaged lap is recorded, and the laps after it are no longer checked. The
    // parser goes on to the end of the text, so a syntax error further on is still found and takes
    // precedence.
    auto take = [&](const nlohmann::json& lap) {
        if (!lapDamage) {
            try {
                file.laps.push_back(ParseLap(lap, where + "lap " + std::to_string(index) + ": "));
            } catch (const Damage& damage) {
                lapDamage = damage;
            }
        }
        ++index;
    };
    using Event = nlohmann::json::parse_event_t;
    // Depth 1 is the level of the file's own fields and depth 2 that of the entries in the list.
    // Profile arrays lie deeper and pass through untouched until their lap's object ends. Bare
    // values and arrays in the list are taken too, so that ParseLap can refuse them as not an
    // object.
    auto callback = [&](int depth, Event event, nlohmann::json& parsed) {
        if (depth == 1 && event == Event::key) member = parsed.get<std::string>();
        if (depth == 1 && event == Event::array_start && member == "laps") inLaps = true;
        if (depth == 1 && event == Event::array_end) inLaps = false;
        if (inLaps && depth == 2 &&
            (event == Event::object_end || event == Event::array_end || event == Event::value)) {
            take(parsed);
            // Returning false makes the parser drop the entry from the document. "laps" itself
            // stays behind as an empty list, so the check for a list below still works.
            return false;
        }
        return true;
    };
    try {
        const nlohmann::json document = nlohmann::json::parse(text, callback);
        if (!document.is_object()) throw Damage{where + "not a JSON object"};
        const nlohmann::json& format = Member(document, "format", where);
        if (format != Format) throw Damage{where + "field \"format\" is not \"" + std::string(Format) + "\""};
        const nlohmann::json& version = Member(document, "version", where);
        if (version != Version) throw Damage{where + "field \"version\" is " + version.dump() + ", not 1"};
        // The route and direction inside must agree with those asked for, so a file copied or
        // renamed to another route's name is not taken for that route's laps.
        if (Member(document, "route", where) != routeKey)
            throw Damage{where + "field \"route\" is not this file's route " + routeKey};
        if (Member(document, "direction", where) != direction)
            throw Damage{where + "field \"direction\" is not \"" + direction + "\""};
        const nlohmann::json& laps = Member(document, "laps", where);
        if (!laps.is_array()) throw Damage{where + "field \"laps\" is not a list"};
        if (lapDamage) throw *lapDamage;
    } catch (const nlohmann::json::exception& error) {
        // Laps taken before the fault was met are dropped too: a damaged file yields no laps at
        // all, not the sound part of them.
        file.laps.clear();
        file.damage = label + ": not JSON (" + error.what() + ")";
    } catch (const Damage& damage) {
        file.laps.clear();
        file.damage = damage.what;
    }
    return file;
}

bool LapStore::ReadText(const std::filesystem::path& path, std::string& text, std::optional<std::string>& damage) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Tested before `error`, because status can set an error code for a missing path as well.
    // Returning with `damage` unset is how callers tell a missing file from one that cannot be
    // used.
    if (status.type() == std::filesystem::file_type::not_found) return false;
    if (error || !std::filesystem::is_regular_file(status)) {
        damage = path.string() + ": not a readable file";
        return false;
    }
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before reading, so that a huge file is never loaded into memory.
    if (error || size > MaxFileBytes) {
        damage = path.string() + ": larger than " + std::to_string(MaxFileBytes >> 20) + " MB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without end-of-file, and is reported
    // here.
    if (!in.good() && !in.eof()) {
        damage = path.string() + ": cannot be read";
        return false;
    }
    return true;
}

LapFile LapStore::ParseRead(const std::filesystem::path& path, const std::string& routeKey,
                            const std::string& direction, const std::string& text) const {
    LapFile file = Parse(text, routeKey, direction, path.string());
    // Only sound text is remembered; otherwise Append could take its short path on a file that
    // Parse has refused.
    if (!file.damage) Remember(path, text);
    return file;
}

void LapStore::Remember(const std::filesystem::path& path, const std::string& text) const {
    std::lock_guard lock(memory_->mutex);
    // The hash is compared only within this process and never stored, so it need not be the same
    // from one run to the next.
    memory_->texts[path.string()] = std::hash<std::string>{}(text);
}

bool LapStore::Known(const std::filesystem::path& path, const std::string& text) const {
    std::lock_guard lock(memory_->mutex);
    const auto found = memory_->texts.find(path.string());
    return found != memory_->texts.end() && found->second == std::hash<std::string>{}(text);
}

// No lock is needed to read: writers replace the file by a rename, so a reader gets either the old
// text or the new one, whole.
LapFile LapStore::Load(const std::string& routeKey, const std::string& direction) const {
    const std::filesystem::path path = FileFor(routeKey, direction);
    std::string text;
    LapFile file;
    if (!ReadText(path, text, file.damage)) return file;
    return ParseRead(path, routeKey, direction, text);
}

bool LapStore::Save(const std::string& routeKey, const std::string& direction, const std::vector<StoredLap>& laps,
                    std::string& error) const {
    return Write(routeKey, direction, laps, Load(routeKey, direction).damage.has_value(), error);
}

// Append calls this with the folder already locked, so taking a FolderLock in here would make it
// wait for itself.
bool LapStore::Write(const std::string& routeKey, const std::string& direction, const std::vector<StoredLap>& laps,
                     bool damaged, std::string& error) const {
    const std::filesystem::path path = FileFor(routeKey, direction);
    // What a damaged file held is kept aside, not lost under the new laps.
    if (damaged) {
        std::error_code code;
        // The rename replaces an earlier ".damaged" copy, so there is at most one for each lap
        // file. If it fails, the write is given up with the damaged file still in place.
        std::filesystem::rename(path, path.string() + ".damaged", code);
        if (code) {
            error = "cannot keep the damaged " + path.string() + " aside: " + code.message();
            return false;
        }
    }
    const std::string text = Serialize(routeKey, direction, laps);
    if (!WriteFileAtomically(path, text, error)) return false;
    // Noted only after the write has succeeded, so that the hash stands for text that really
    // reached the file. The next Append can then take the short path.
    Remember(path, text);
    return true;
}

bool LapStore::Append(const std::string& routeKey, const std::string& direction, const StoredLap& lap,
                      std::string& error) const {
    std::error_code code;
    std::filesystem::create_directories(folder_, code);
    if (code) {
        error = "cannot create " + folder_.string() + ": " + code.message();
        return false;
    }
    // The folder must exist by now, since the lock opens it. The lock lives to the end of the
    // function, so it covers the read, the check and the write on every way out.
    FolderLock lock(folder_);
    if (!lock.held()) {
        error = "cannot lock " + folder_.string() + ": " + std::strerror(errno);
        return false;
    }
    // The file as this store last saw it, found sound: the lap goes in before the list's end, the laps before
    // it kept as they stand. Anything else (another program's edit, a damaged or missing file) is read through.
    const std::filesystem::path path = FileFor(routeKey, direction);
    std::string text;
    LapFile current;
    if (ReadText(path, text, current.damage)) {
        const std::string tail = Tail(routeKey);
        // The size test also guarantees that a character stands before the tail for the next step
        // to look at.
        if (Known(path, text) && text.size() > tail.size() &&
            text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
            const std::size_t end = text.size() - tail.size();
            // After `"laps":[` the list is still empty and the lap goes in without a comma; after
            // the closing brace of an earlier lap a comma comes first.
            text.insert(end, (text[end - 1] == '[' ? "" : ",") + LapText(lap));
            if (!WriteFileAtomically(path, text, error)) return false;
            Remember(path, text);
            return true;
        }
        current = ParseRead(path, routeKey, direction, text);
    }
    // For a missing or damaged file the list is empty here, so the new file starts with this lap
    // alone.
    current.laps.push_back(lap);
    return Write(routeKey, direction, current.laps, current.damage.has_value(), error);
}

std::vector<StoredRoute> LapStore::Routes() const {
    std::vector<StoredRoute> routes;
    std::error_code error;
    // A folder that is missing or cannot be opened sets `error` and gives an iterator already at
    // its end, so the result is an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().string();
        // laps-<16 hex digits>-<forward|reverse>.json
        if (name.size() <= std::string(Prefix).size() + std::string(Suffix).size() || name.rfind(Prefix, 0) != 0 ||
            name.compare(name.size() - 5, 5, Suffix) != 0)
            continue;
        // Prefix and suffix are five characters each: "laps-0123456789abcdef-forward.json" has 34
        // characters and leaves the 24 of "0123456789abcdef-forward", which the dash splits into
        // key and direction.
        const std::string middle = name.substr(5, name.size() - 10);
        const auto dash = middle.find('-');
        if (dash == std::string::npos) continue;
        const std::string key = middle.substr(0, dash), direction = middle.substr(dash + 1);
        if (key.size() != 16 || key.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        if (direction != "forward" && direction != "reverse") continue;
        routes.push_back({key, direction});
    }
    // Directory iteration comes in no particular order, so the sort is what gives callers a stable
    // one.
    std::sort(routes.begin(), routes.end(), [](const StoredRoute& a, const StoredRoute& b) {
        return a.key != b.key ? a.key < b.key : a.direction < b.direction;
    });
    return routes;
}

std::optional<int> LapStore::Clear(const std::string& routeKey, std::string& error) const {
    int removed = 0;
    std::error_code code;
    if (!std::filesystem::exists(folder_, code)) return 0;
    FolderLock lock(folder_);
    // Routes returns a finished list, so the folder is not being walked while its files are
    // removed.
    for (const StoredRoute& route : Routes()) {
        if (!routeKey.empty() && route.key != routeKey) continue;
        const std::filesystem::path path = FileFor(route.key, route.direction);
        for (const std::filesystem::path& file : {path, std::filesystem::path(path.string() + ".damaged")}) {
            // Removing a file that does not exist returns false without an error, so only files
            // really deleted count: both directions and one damaged copy give 3. A real error
            // stops the loop, and what was removed before it stays removed.
            if (std::filesystem::remove(file, code)) ++removed;
            if (code) {
                error = "cannot remove " + file.string() + ": " + code.message();
                return std::nullopt;
            }
        }
    }
    return removed;
}

}  // namespace velmora
