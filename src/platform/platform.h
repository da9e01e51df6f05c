// The one seam between the screens and the machine: dialogs, the file manager, sound, textures and
// the mounted volumes. The program uses the native implementation; tests pass a fake.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bvd {

using TextureId = std::uintptr_t;

class Platform {
public:
    virtual ~Platform() = default;

    // Modal native dialogs: a path, or nothing when cancelled or when no dialog can be shown.
    virtual std::optional<std::filesystem::path> open_file_dialog(const std::string& filter_name,
                                                                  const std::string& extension) = 0;
    virtual std::optional<std::filesystem::path> choose_folder_dialog() = 0;
    virtual std::optional<std::filesystem::path> save_file_dialog(const std::string& proposed_name) = 0;

    // Shows the path selected in the file manager; failures pass silently.
    virtual void reveal_in_finder(const std::filesystem::path& path) = 0;
    // Starts the success chime and returns at once.
    virtual void play_chime() = 0;
    // "/Volumes/*" on macOS; the mounted removable media on Linux.
    virtual std::vector<std::filesystem::path> volume_folders() = 0;

    // Straight-alpha RGBA, width × height × 4 bytes; linear filtering, clamped to edge.
    virtual TextureId create_texture(int width, int height, std::span<const std::uint8_t> rgba) = 0;
    virtual void destroy_texture(TextureId id) = 0;
    virtual int max_texture_size() = 0;
};

}  // namespace bvd
