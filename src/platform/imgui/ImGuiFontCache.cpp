#include "platform/imgui/ImGuiFontCache.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace velmora {

namespace {

// Basic Latin, Latin-1 and Latin Extended-A (names like "Curaçao", "Türkiye", "Łódź"), Cyrillic with its
// supplement and extensions, and the punctuation block (dashes, quotes).
constexpr ImWchar GlyphRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x017F, 0x0400, 0x052F, 0x2000, 0x206F, 0x2DE0, 0x2DFF, 0xA640, 0xA69F, 0,
};

constexpr int MinimumSize = 4;
// Larger text is drawn scaled up from this size; an atlas of many glyphs at a larger size would not fit.
constexpr int MaximumSize = 128;

bool Exists(const std::filesystem::path& file) {
    std::error_code error;
    return !file.empty() && std::filesystem::is_regular_file(file, error);
}

}  // namespace

ImGuiFontCache::ImGuiFontCache(FontFiles files, int defaultSize) : files_(std::move(files)), defaultSize_(defaultSize) {
    // The first font added is ImGui's default, used by the overlay's windows.
    Add({defaultSize_, FontStyle::Normal});
}

ImFont* ImGuiFontCache::Add(Key key) {
    ImGuiIO& io = ImGui::GetIO();
    std::filesystem::path file;
    switch (key.second) {
        case FontStyle::Normal:
            file = files_.regular;
            break;
        case FontStyle::Bold:
            file = files_.bold;
            break;
        case FontStyle::Italic:
            file = Exists(files_.italic) ? files_.italic : files_.regular;
            break;
        case FontStyle::BoldAndItalic:
            file = Exists(files_.boldItalic) ? files_.boldItalic : files_.bold;
            break;
    }
    ImFont* font = nullptr;
    if (Exists(file)) {
        ImFontConfig config;
        config.PixelSnapH = true;
        config.OversampleH = 2;
        config.OversampleV = 1;
        font = io.Fonts->AddFontFromFileTTF(file.string().c_str(), static_cast<float>(key.first), &config, GlyphRanges);
    }
    if (font == nullptr) {
        ImFontConfig config;
        config.SizePixels = static_cast<float>(key.first);
        font = io.Fonts->AddFontDefault(&config);
    }
    fonts_[key] = font;
    return font;
}

void ImGuiFontCache::Request(int pixelSize, FontStyle face) {
    Key key{std::clamp(pixelSize, MinimumSize, MaximumSize), face};
    if (!fonts_.contains(key)) pending_.insert(key);
}

ImFont* ImGuiFontCache::Find(int pixelSize, FontStyle face) {
    Key key{std::clamp(pixelSize, MinimumSize, MaximumSize), face};
    if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
    pending_.insert(key);
    // Closest size of the same face, else of any face; the default font is always there.
    ImFont* best = nullptr;
    int bestDistance = 0;
    for (const auto& [builtKey, font] : fonts_) {
        int distance = std::abs(builtKey.first - key.first) + (builtKey.second == key.second ? 0 : 1000);
        if (best == nullptr || distance < bestDistance) {
            best = font;
            bestDistance = distance;
        }
    }
    return best;
}

bool ImGuiFontCache::BuildPending() {
    if (pending_.empty()) return false;
    for (const Key& key : pending_) Add(key);
    pending_.clear();
    return ImGui::GetIO().Fonts->Build();
}

}  // namespace velmora
