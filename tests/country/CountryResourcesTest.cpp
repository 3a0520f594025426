/*
 * Checks the image and style files on disk against what the country table and the two densities
 * call for. Each path is built from the resource root, a density folder and a file name; images
 * then go through ReadPngSize and styles through ReadJson. Both readers report a bad file through
 * their return value, so the tests assert on that before they look inside. The expected image size
 * is the 100percent size times the density's scale.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "country/CountryTable.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A non-empty VELMORA_RESOURCES wins over the directory compiled in, so one binary can check
// another resource tree. An empty variable counts as unset.
fs::path ResourceRoot() {
    if (const char* fromEnvironment = std::getenv("VELMORA_RESOURCES"); fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
    return VELMORA_RESOURCE_DIR;
}

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads width and height from the IHDR chunk, which a valid PNG has first, right after the 8-byte signature.
std::optional<PngSize> ReadPngSize(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 24> head{};
    // The 24 bytes are the signature (0 to 7), the chunk length (8 to 11), the chunk type (12 to
    // 15), the width (16 to 19) and the height (20 to 23). A shorter or unopenable file fails
    // here.
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
    static constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) return std::nullopt;
    if (std::string(head.begin() + 12, head.begin() + 16) != "IHDR") return std::nullopt;
    // PNG stores numbers with the highest byte first: 00 00 00 70 in hex gives 112. Each byte is
    // widened before the shift, since an unsigned char would otherwise become a signed int, where
    // 0x80 << 24 does not fit.
    auto bigEndian = [&](std::size_t at) {
        return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
               (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
    };
    return PngSize{bigEndian(16), bigEndian(20)};
}

struct Density {
    const char* folder;
    std::uint32_t scale;
};

constexpr std::array<Density, 2> kDensities = {{{"100percent", 1}, {"200percent", 2}}};

TEST(CountryResourcesTest, EveryCodeHasAFlagOfTheRightSizeInBothDensities) {
    const std::vector<CountryInfo> table = BuildCountryTable();
    for (const Density& density : kDensities) {
        for (const CountryInfo& row : table) {
            const fs::path path = ResourceRoot() / density.folder / "flags" / (row.countryCode + ".png");
            const std::optional<PngSize> size = ReadPngSize(path);
            // This has to be an ASSERT, because the next lines read through the optional and that
            // is undefined when it is empty.
            ASSERT_TRUE(size.has_value()) << path << " is missing or not a PNG";
            EXPECT_EQ(size->width, 56u * density.scale) << path;
            EXPECT_EQ(size->height, 42u * density.scale) << path;
        }
    }
}

TEST(CountryResourcesTest, SpinnerAndVignetteExistInBothDensitiesAtTheirScale) {
    struct Image {
        const char* name;
        std::uint32_t baseSize;
    };
    for (const Image& image : {Image{"spinner.png", 32}, Image{"vignette.png", 256}}) {
        for (const Density& density : kDensities) {
            const fs::path path = ResourceRoot() / density.folder / image.name;
            const std::optional<PngSize> size = ReadPngSize(path);
            ASSERT_TRUE(size.has_value()) << path << " is missing or not a PNG";
            EXPECT_EQ(size->width, image.baseSize * density.scale) << path;
            EXPECT_EQ(size->height, image.baseSize * density.scale) << path;
        }
    }
}

// A file that cannot be opened gives a null value and one that does not parse gives a discarded
// value. Neither is an object, so the is_object() asserts catch both without an exception.
nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return nullptr;
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
}

TEST(CountryResourcesTest, GuiStylesExistInBothDensitiesWithTheFontDoubledAtHighDensity) {
    for (const char* name : {"LabelStyle", "InputFieldStyle"}) {
        SCOPED_TRACE(name);
        const nlohmann::json low = ReadJson(ResourceRoot() / "100percent" / (std::string(name) + ".json"));
        const nlohmann::json high = ReadJson(ResourceRoot() / "200percent" / (std::string(name) + ".json"));
        ASSERT_TRUE(low.is_object());
        ASSERT_TRUE(high.is_object());
        for (const nlohmann::json* style : {&low, &high}) {
            EXPECT_EQ(style->value("name", ""), name);
            ASSERT_TRUE(style->contains("fontSize") && style->at("fontSize").is_number());
            ASSERT_TRUE(style->contains("textColor") && style->at("textColor").is_array());
            EXPECT_EQ(style->at("textColor").size(), 4u);
            ASSERT_TRUE(style->contains("backgroundColor") && style->at("backgroundColor").is_array());
            EXPECT_EQ(style->at("backgroundColor").size(), 4u);
            for (const auto& channel : style->at("textColor")) {
                EXPECT_TRUE(channel.is_number() && channel.get<float>() >= 0.0f && channel.get<float>() <= 1.0f);
            }
            const std::string alignment = style->value("alignment", "");
            EXPECT_TRUE(alignment == "MiddleLeft" || alignment == "MiddleCenter") << alignment;
        }
        // Without this check two sizes of 0 would satisfy the doubling below.
        EXPECT_GT(low.at("fontSize").get<int>(), 0);
        EXPECT_EQ(high.at("fontSize").get<int>(), 2 * low.at("fontSize").get<int>());
    }
}

}  // namespace
}  // namespace velmora
