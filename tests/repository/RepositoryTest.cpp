// What a newcomer reads and runs first: the documents point only to files the repository has, and the install
// script names packages by their lasting names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path Root = fs::path(VELMORA_RESOURCE_DIR).parent_path();

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Repository, EveryDocumentNamedInTheDocsIsInTheRepository) {
    std::vector<fs::path> documents = {Root / "README.md", Root / "resources/README.md"};
    for (const auto& entry : fs::directory_iterator(Root / "docs"))
        if (entry.path().extension() == ".md") documents.push_back(entry.path());
    ASSERT_GE(documents.size(), 4u);
    // A name ending in .md, alone or in a path ("docs/scene-format.md", "design.md").
    const std::regex named(R"(([A-Za-z0-9_./-]+)\.md\b)");
    for (const fs::path& document : documents) {
        SCOPED_TRACE(document.string());
        const std::string text = Read(document);
        ASSERT_FALSE(text.empty());
        for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
            const std::string name = (*it)[1].str() + ".md";
            // What a build writes (build/...) is not kept in the repository.
            if (name.rfind("build/", 0) == 0) continue;
            const bool found = fs::exists(Root / name) || fs::exists(document.parent_path() / name) ||
                               fs::exists(Root / "docs" / name);
            EXPECT_TRUE(found) << name << " is not in the repository";
        }
    }
}

TEST(Repository, TheInstallScriptNamesNoPackageTiedToOneRelease) {
    const std::string script = Read(Root / "scripts/install-deps.sh");
    ASSERT_NE(script.find("packages=("), std::string::npos);
    // A version number as a part of its own in a package's name: libclang-rt-14-dev, libstdc++-12-dev, llvm-14.
    const std::regex release(R"(\b[a-z0-9.+]+-[0-9]+(\.[0-9]+)*(-[a-z]+)*\b)");
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('#') != std::string::npos) line = line.substr(0, line.find('#'));
        std::smatch match;
        EXPECT_FALSE(std::regex_search(line, match, release)) << match.str(0) << " in: " << line;
    }
}

}  // namespace
}  // namespace velmora
