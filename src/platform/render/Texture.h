#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

/// A texture of the built-in resources. Headless there is no GPU copy: the record says which image it is and
/// how big. Shared and immutable once loaded.
struct Texture {
    /// The resource's own name, the last part of its path without extension ("DE", "spinner").
    std::string name;
    /// The resource path it was loaded from, without extension ("100percent/flags/DE").
    std::string resourcePath;
    /// The image file.
    std::filesystem::path file;
    /// Size of the image in pixels.
    int width = 0;
    int height = 0;
    /// A plain 2D image (every PNG is; cube maps and arrays are other kinds).
    bool is2D = true;
};

/// Loads the texture at `resourcePath` below the resource root, e.g. "100percent/flags/DE" for
/// resources/100percent/flags/DE.png (".png" is added unless given). Null when the path is refused (absolute or
/// with ".."), the file is missing, or it is not a PNG image with a valid header.
std::shared_ptr<const Texture> LoadTexture(std::string_view resourcePath);

}  // namespace velmora
