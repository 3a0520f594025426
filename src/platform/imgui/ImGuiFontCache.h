#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "platform/gui/GuiStyle.h"

struct ImFont;

namespace velmora {

/// TrueType files of the four faces of one family.
struct FontFiles {
    std::filesystem::path regular;
    std::filesystem::path bold;
    /// Missing: the regular face is used.
    std::filesystem::path italic;
    /// Missing: the bold face is used.
    std::filesystem::path boldItalic;
};

/// The fonts of the GUI, one ImGui font per pixel size and face, all in the current ImGui context's atlas.
/// A size asked for the first time is built before the next ImGui frame (the atlas is locked during a frame);
/// until then the closest built font is drawn scaled.
class ImGuiFontCache {
public:
    /// A face whose file is missing falls back as `FontFiles` says, then to ImGui's built-in font.
    /// `defaultSize`: pixels for a size of 0. Call with the ImGui context current; adds the default font.
    ImGuiFontCache(FontFiles files, int defaultSize);

    /// Pixels a style's `fontSize` stands for (0: the default size).
    int PixelSize(int fontSize) const { return fontSize > 0 ? fontSize : defaultSize_; }
    /// The built font for `pixelSize` and face, or the closest built one while it waits to be built.
    /// Never null.
    ImFont* Find(int pixelSize, FontStyle face);
    /// Whether some font was asked for and is not built yet.
    bool HasPending() const { return !pending_.empty(); }
    /// Adds the fonts asked for to the atlas and builds it. Only between ImGui frames. True when the atlas changed
    /// (the renderer's font texture must be made again).
    bool BuildPending();
    /// Asks for a font now (e.g. sizes known up front).
    void Request(int pixelSize, FontStyle face);

private:
    using Key = std::pair<int, FontStyle>;
    ImFont* Add(Key key);

    FontFiles files_;
    int defaultSize_;
    std::map<Key, ImFont*> fonts_;
    std::set<Key> pending_;
};

}  // namespace velmora
