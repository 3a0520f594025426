/*
 * Runs SettingsStore against real files: values are set in memory, reach settings.json only
 * through Save, and are checked by opening a second store or parsing the file. The fixture gives
 * each test its own directory and collects the store's warnings, whose count tells whether a load
 * or a save complained. Much of the suite covers failure, where the rule is that a file the store
 * could not read, or could not replace, keeps its contents. The last tests change environment
 * variables to see which default directory is chosen.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/SettingsStore.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Gives the whole file byte for byte, or an empty string if it cannot be opened.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The temporary name a save in this process uses. Tests look for it to prove that nothing was left
// behind, or occupy it to make a save fail.
std::string TemporaryName() { return "settings.json.tmp-" + std::to_string(static_cast<long>(::getpid())); }

// A fresh real directory a test, and the warnings the store gave.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-settings-XXXXXX").string();
        // mkdtemp fills in the X's inside the string itself, so it must be writable and is the
        // real path only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Access comes back before the removal, since a directory without write permission cannot
        // be emptied. Errors are ignored so that cleaning up never throws.
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(directory, ignored);
    }
    SettingsStore Open(const fs::path& where) {
        // The callback captures the fixture, so a store must not outlive its test. The line is
        // copied into a string because a view need not stay valid after the call. Warnings from
        // several stores add up in one list until a test clears it.
        return SettingsStore(where, [this](std::string_view line) { warnings.emplace_back(line); });
    }
    SettingsStore Open() { return Open(directory); }

    fs::path directory;
    std::vector<std::string> warnings;
};

TEST_F(SettingsStoreTest, ValuesSurviveSaveAndReopen) {
    {
        // The inner scope destroys this store before the next one opens, so the values below can
        // only have come from the file.
        SettingsStore store = Open();
        EXPECT_EQ(store.FilePath(), directory / "settings.json");
        store.SetString("CountryCode", "DE");
        store.SetString("Quoted", "a \"b\" \\ c\nd");
        store.SetString("Unicode", "Köln 東京");
        store.SetString("Empty", "");
        ASSERT_TRUE(store.Save());
    }
    SettingsStore reopened = Open();
    EXPECT_EQ(reopened.GetString("CountryCode"), "DE");
    EXPECT_EQ(reopened.GetString("Quoted"), "a \"b\" \\ c\nd");
    EXPECT_EQ(reopened.GetString("Unicode"), "Köln 東京");
    // A key whose value has no text still exists; a key that was never set gives nullopt instead.
    EXPECT_TRUE(reopened.HasKey("Empty"));
    EXPECT_EQ(reopened.GetString("Empty"), "");
    EXPECT_FALSE(reopened.HasKey("Missing"));
    EXPECT_EQ(reopened.GetString("Missing"), std::nullopt);
    EXPECT_TRUE(warnings.empty());

    // The file is plain JSON that other tools can read.
    const auto document = nlohmann::json::parse(ReadFile(directory / "settings.json"));
    EXPECT_EQ(document.at("CountryCode"), "DE");
    EXPECT_FALSE(fs::exists(directory / TemporaryName()));
}

TEST_F(SettingsStoreTest, DeletedAndChangedKeysAreSaved) {
    {
        SettingsStore store = Open();
        store.SetString("CountryCode", "DE");
        store.SetString("Other", "1");
        ASSERT_TRUE(store.Save());
    }
    {
        SettingsStore store = Open();
        store.DeleteKey("CountryCode");
        // Deleting a key that does not exist must neither fail nor spoil the save.
        store.DeleteKey("NeverThere");
        store.SetString("Other", "2");
        EXPECT_FALSE(store.HasKey("CountryCode"));
        ASSERT_TRUE(store.Save());
    }
    SettingsStore reopened = Open();
    EXPECT_FALSE(reopened.HasKey("CountryCode"));
    EXPECT_EQ(reopened.GetString("Other"), "2");
}

TEST_F(SettingsStoreTest, MissingFileIsAnEmptyStoreAndIsNotCreatedByReading) {
    SettingsStore store = Open();
    EXPECT_FALSE(store.HasKey("CountryCode"));
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(fs::exists(store.FilePath()));
}

TEST_F(SettingsStoreTest, DamagedFileWarnsOnceAndStaysUntilSaved) {
    // The array and the bare string are valid JSON but not an object, so they count as damaged
    // too. The binary case passes its length because it starts with a zero byte, at which a plain
    // C string would end.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"truncated", R"({"CountryCode": "D)"},
        {"binary", std::string("\x00\xff\xfe{\x01\"", 6)},
        {"array", R"(["CountryCode", "DE"])"},
        {"bare string", R"("DE")"},
        {"empty", ""},
        {"invalid UTF-8", "{\"CountryCode\": \"\xc3\x28\"}"},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        // The warning list is shared by all cases, so it is emptied before each store is opened to
        // count that store's warnings alone.
        warnings.clear();
        // This also overwrites the good file that the previous case saved.
        WriteFile(directory / "settings.json", bytes);
        SettingsStore store = Open();
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_FALSE(store.HasKey("CountryCode"));

        store.SetString("CountryCode", "FR");
        EXPECT_EQ(ReadFile(directory / "settings.json"), bytes);  // reading and setting leave it alone

        ASSERT_TRUE(store.Save());
        warnings.clear();
        // The save turned the damaged file into a good one, so this load must be silent.
        EXPECT_EQ(Open().GetString("CountryCode"), "FR");
        EXPECT_TRUE(warnings.empty());
    }
}

TEST_F(SettingsStoreTest, MembersThatAreNotStringsAreKeptAndWrittenBack) {
    WriteFile(directory / "settings.json",
              R"({"CountryCode": "DE", "Volume": 3, "Nested": {"a": [1, 2]}, "Off": null})");
    SettingsStore store = Open();
    EXPECT_EQ(store.GetString("CountryCode"), "DE");
    // A number is present but is not a string, so GetString gives nullopt, while HasKey is true
    // for members of other types. Neither causes a warning.
    EXPECT_EQ(store.GetString("Volume"), std::nullopt);
    EXPECT_TRUE(store.HasKey("Nested"));
    EXPECT_TRUE(warnings.empty());

    store.SetString("CountryCode", "FR");
    ASSERT_TRUE(store.Save());
    const auto saved = nlohmann::json::parse(ReadFile(directory / "settings.json"));
    // Parsed documents are compared rather than text, so spacing and the order of keys do not
    // matter.
    EXPECT_EQ(saved,
              nlohmann::json::parse(R"({"CountryCode": "FR", "Volume": 3, "Nested": {"a": [1, 2]}, "Off": null})"));
}

// A save killed mid-way leaves its temporary behind; the next save removes those of processes that are gone and
// leaves a live process's (a save in progress) alone.
TEST_F(SettingsStoreTest, NextSaveRemovesTemporariesOfKilledSaves) {
    const std::string good = R"({"CountryCode": "DE"})";
    WriteFile(directory / "settings.json", good);
    const std::string dead = "settings.json.tmp-2147483646";  // above any pid the kernel hands out
    // The parent process is running while the test does, so its id stands for a save still in
    // progress.
    const std::string alive = "settings.json.tmp-" + std::to_string(static_cast<long>(::getppid()));
    WriteFile(directory / dead, R"({"CountryCode": "F)");
    WriteFile(directory / alive, "in progress");
    // This suffix is not a process id, so the file cannot be tied to a dead save and has to stay.
    WriteFile(directory / "settings.json.tmp-notapid", "other");

    SettingsStore store = Open();
    EXPECT_EQ(store.GetString("CountryCode"), "DE");
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(fs::exists(directory / dead));  // reading changes nothing

    store.SetString("CountryCode", "IT");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Open().GetString("CountryCode"), "IT");
    EXPECT_FALSE(fs::exists(directory / TemporaryName()));
    EXPECT_FALSE(fs::exists(directory / dead));
    EXPECT_TRUE(fs::exists(directory / alive));
    EXPECT_TRUE(fs::exists(directory / "settings.json.tmp-notapid"));
}

// Something that is there but cannot be read is never replaced by a save: the user's settings may be in it.
TEST_F(SettingsStoreTest, FileThatCannotBeReadIsNeverOverwritten) {
    // One kind of obstacle: make puts it where the settings file belongs, and needsNonRoot marks
    // those that would not stop root.
    struct Case {
        const char* name;
        void (*make)(const fs::path& file);
        bool needsNonRoot;
    };
    // The lambdas capture nothing, which lets them convert to plain function pointers. The
    // oversized file is well-formed JSON, but the 9 characters around its MaxFileBytes letters put
    // it over the limit, so its size alone is the reason for refusing it.
    const Case cases[] = {
        // A FIFO would block an open for reading until a writer comes: the store must not wait for one.
        {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, false},
        {"folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }, false},
        {"too large",
         [](const fs::path& file) {
             WriteFile(file, "{\"a\": \"" + std::string(SettingsStore::MaxFileBytes, 'x') + "\"}");
         },
         false},
        {"no permission",
         [](const fs::path& file) {
             WriteFile(file, R"({"CountryCode": "DE"})");
             fs::permissions(file, fs::perms::none);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads through permissions
        const fs::path dir = directory / c.name;
        fs::create_directories(dir);
        const fs::path file = dir / "settings.json";
        c.make(file);
        // symlink_status looks at the entry without opening it, so it does not block on a FIFO.
        // The type is compared again after the save to show that the entry was not swapped for a
        // regular file.
        const auto before = fs::symlink_status(file).type();
        warnings.clear();
        SettingsStore store = Open(dir);
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_FALSE(store.HasKey("CountryCode"));
        store.SetString("CountryCode", "FR");
        EXPECT_FALSE(store.Save());
        // The first warning came from opening, the second from the refused save.
        EXPECT_EQ(warnings.size(), 2u);
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_NE(ReadFile(file).find("\"a\""), std::string::npos);
        }
        std::error_code ignored;
        fs::permissions(file, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

TEST_F(SettingsStoreTest, LinkedSettingsFileIsWrittenThroughToItsTarget) {
    const fs::path real = directory / "dotfiles" / "velmora-settings.json";
    fs::create_directories(real.parent_path());
    WriteFile(real, R"({"CountryCode": "DE"})");
    // An owner-only mode is set so that the check after the save can tell whether the replaced
    // file kept it or got a default one.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(directory / "config");
    // A relative link is resolved from the folder that holds it, so this leads from config over to
    // dotfiles.
    fs::create_symlink("../dotfiles/velmora-settings.json", directory / "config" / "settings.json");

    SettingsStore store = Open(directory / "config");
    EXPECT_EQ(store.GetString("CountryCode"), "DE");
    store.SetString("CountryCode", "PL");
    ASSERT_TRUE(store.Save());
    // Renaming a new file onto the link itself would replace the link and leave the real file with
    // the old value; both ends are therefore checked.
    EXPECT_TRUE(fs::is_symlink(directory / "config" / "settings.json"));
    EXPECT_EQ(Open(directory / "config").GetString("CountryCode"), "PL");
    EXPECT_NE(ReadFile(real).find("PL"), std::string::npos);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SettingsStoreTest, SaveCreatesMissingDirectories) {
    // Neither folder exists yet. Opening must cope with that, and Save has to create both levels.
    SettingsStore store = Open(directory / "config" / "velmora");
    store.SetString("CountryCode", "DE");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Open(directory / "config" / "velmora").GetString("CountryCode"), "DE");
}

TEST_F(SettingsStoreTest, SaveIntoAFolderBelowARegularFileFails) {
    WriteFile(directory / "plain-file", "x");
    SettingsStore store = Open(directory / "plain-file" / "velmora");
    store.SetString("CountryCode", "DE");
    EXPECT_FALSE(store.Save());
    // Counted after both the open and the save, so the two together give a single warning.
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(ReadFile(directory / "plain-file"), "x");
    EXPECT_EQ(store.GetString("CountryCode"), "DE");  // still in memory for a later try
}

// Each case makes the write fail at a different step; the old file must come through untouched.
TEST_F(SettingsStoreTest, FailedSaveKeepsThePreviousFile) {
    // Written by the test and compared byte for byte later, so even a rewrite with the same values
    // in another layout would be noticed.
    const std::string good = "{\n    \"CountryCode\": \"DE\"\n}\n";
    struct Case {
        const char* name;
        void (*breakIt)(const fs::path& directory);
        bool needsNonRoot;
    };
    // The first case puts a folder where the temporary should go; its "occupied" child keeps it
    // from being removed as an empty folder. The second takes away write permission, so no new
    // entry can be made in the directory.
    const Case cases[] = {
        {"temporary file cannot be created",
         [](const fs::path& dir) { fs::create_directories(dir / TemporaryName() / "occupied"); }, false},
        {"read-only directory",
         [](const fs::path& dir) {
             fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes through permissions
        const fs::path dir = directory / c.name;
        fs::create_directories(dir);
        WriteFile(dir / "settings.json", good);
        warnings.clear();
        SettingsStore store = Open(dir);
        store.SetString("CountryCode", "FR");
        // The damage is done only after the store has loaded, so the load succeeds and the single
        // warning belongs to the save.
        c.breakIt(dir);

        EXPECT_FALSE(store.Save());
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(ReadFile(dir / "settings.json"), good);
        // TearDown restores access only on the top directory, so this subfolder must be made
        // writable here or it could not be emptied.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST_F(SettingsStoreTest, ValueThatIsNotUtf8IsRefusedRatherThanMangled) {
    const std::string good = "{\n    \"CountryCode\": \"DE\"\n}\n";
    WriteFile(directory / "settings.json", good);
    SettingsStore store = Open();
    // JSON text has to be UTF-8, so these bytes have no faithful form in the file. The whole save
    // is refused and the old value stays on disk.
    store.SetString("CountryCode", "\xff\xfe");
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(ReadFile(directory / "settings.json"), good);
}

// Sets or clears environment variables for one scope and puts the old values back afterwards.
class EnvironmentOverride {
public:
    // The old value is copied before the change because setenv or unsetenv may invalidate the
    // pointer getenv returned. Passing nullopt removes the variable.
    EnvironmentOverride(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Apply(value);
    }
    ~EnvironmentOverride() { Apply(old_); }
    // A copy would restore the variable a second time, possibly after someone else had changed it.
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    // Holds nothing if the variable was not set before, in which case the destructor unsets it
    // again.
    std::optional<std::string> old_;
};

TEST(SettingsStoreDefaultDirectory, FollowsXdgConfigHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg, home;
        fs::path expected;
    };
    // An absolute XDG_CONFIG_HOME wins and gets "velmora" appended. If it is unset or relative,
    // the path is built from HOME with ".config/velmora".
    const Case cases[] = {
        {"/xdg/config", "/home/rider", "/xdg/config/velmora"},
        {std::nullopt, "/home/rider", "/home/rider/.config/velmora"},
        {"", "/home/rider", "/home/rider/.config/velmora"},
        {"relative/config", "/home/rider", "/home/rider/.config/velmora"},  // XDG paths must be absolute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        // Both overrides end with each pass of the loop, so every case starts from the real
        // environment.
        EnvironmentOverride xdg("XDG_CONFIG_HOME", c.xdg);
        EnvironmentOverride home("HOME", c.home);
        EXPECT_EQ(SettingsStore::DefaultDirectory(), c.expected);
    }
}

TEST(SettingsStoreDefaultDirectory, WithoutHomeUsesTheUserDatabase) {
    EnvironmentOverride xdg("XDG_CONFIG_HOME", std::nullopt);
    EnvironmentOverride home("HOME", std::nullopt);
    // The account's home folder differs between machines, so only the shape of the path is
    // checked: absolute and ending in .config/velmora.
    const fs::path found = SettingsStore::DefaultDirectory();
    EXPECT_TRUE(found.is_absolute()) << found;
    EXPECT_EQ(found.filename(), "velmora");
    EXPECT_EQ(found.parent_path().filename(), ".config");
}

}  // namespace
}  // namespace velmora
