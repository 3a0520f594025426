#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

/// A cube texture of the built-in resources: six square PNG faces of one size in the folder
/// resources/cubemaps/<name>/ (px, nx, py, ny, pz, nz). Headless there is no GPU copy; the record says which
/// faces it has and how big they are. Shared and immutable once loaded.
struct Cubemap {
    /// Face order of `faces`: +x, -x, +y, -y, +z, -z.
    static constexpr std::array<const char*, 6> FaceNames{"px", "nx", "py", "ny", "pz", "nz"};

    /// The name it was loaded by ("water/cube_00").
    std::string name;
    /// Edge length of every face in pixels.
    int faceSize = 0;
    /// The six face images, in FaceNames order.
    std::array<std::filesystem::path, 6> faces;
};

/// Loads the cubemap `name` ("water/cube_00" for resources/cubemaps/water/cube_00/{px,nx,py,ny,pz,nz}.png). Null
/// when the name is empty or refused (absolute or with ".."), a face is missing or not a PNG, a face is not square,
/// or the faces differ in size.
std::shared_ptr<const Cubemap> LoadCubemap(std::string_view name);

}  // namespace velmora
