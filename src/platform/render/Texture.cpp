/*
 * Turns a resource name into a texture record without decoding pixels. LoadTexture normalises the
 * name, resolves it to a file and has ReadPngSize check the header; a failure at any step yields
 * null, so no half-filled record escapes.
 */
#include "platform/render/Texture.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "platform/engine/Resources.h"

namespace velmora {

namespace {

constexpr std::string_view Extension = ".png";

// Each byte is widened before shifting, since a high byte of 0x80 or more would not fit a signed
// int. Bytes 0, 0, 1, 0 give 256.
std::uint32_t ReadBigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// The signature and the IHDR chunk, which a PNG must start with, give the size without decoding the image.
bool ReadPngSize(const std::filesystem::path& file, int& width, int& height) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> header{};
    // A file shorter than 24 bytes fails here.
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    constexpr std::array<unsigned char, 8> Signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (std::size_t i = 0; i < Signature.size(); ++i)
        if (header[i] != Signature[i]) return false;
    // Bytes 8 to 11 hold the chunk length, always 13 for IHDR, and 12 to 15 its type; width and
    // height follow.
    if (ReadBigEndian32(&header[8]) != 13 || header[12] != 'I' || header[13] != 'H' || header[14] != 'D' ||
        header[15] != 'R')
        return false;
    std::uint32_t w = ReadBigEndian32(&header[16]);
    std::uint32_t h = ReadBigEndian32(&header[20]);
    // PNG limits both to 2^31 - 1 and forbids 0.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

std::shared_ptr<const Texture> LoadTexture(std::string_view resourcePath) {
    if (resourcePath.empty()) return nullptr;
    std::string withoutExtension(resourcePath);
    // The extension is optional: "water/a.png" and "water/a" both become "water/a". The match is
    // case-sensitive.
    if (withoutExtension.size() >= Extension.size() &&
        withoutExtension.compare(withoutExtension.size() - Extension.size(), Extension.size(), Extension) == 0)
        withoutExtension.resize(withoutExtension.size() - Extension.size());
    // Checked again because ".png" alone is empty once stripped.
    if (withoutExtension.empty() || withoutExtension.back() == '/') return nullptr;

    std::filesystem::path file = ResourcePath(withoutExtension + std::string(Extension));
    if (file.empty()) return nullptr;
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;

    auto texture = std::make_shared<Texture>();
    if (!ReadPngSize(file, texture->width, texture->height)) return nullptr;
    texture->resourcePath = withoutExtension;
    texture->name = std::filesystem::path(withoutExtension).filename().string();
    texture->file = std::move(file);
    texture->is2D = true;
    return texture;
}

}  // namespace velmora
