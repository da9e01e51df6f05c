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

#include "platform/dialog_request.h"

namespace bvd {

using TextureId = std::uintptr_t;

class Platform {
public:
    virtual ~Platform() = default;

    // Shows a native dialog and returns at once; the window keeps drawing and answering the
    // desktop while the user works in it. Main thread only.
    std::unique_ptr<OpenDialog> start_dialog(const DialogRequest& request);
    // True from start_dialog until the dialog's answer has been taken (or the dialog dropped):
    // meanwhile the window takes no clicks, keys or drops.
    bool dialog_open() const { return open_dialogs_ > 0; }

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

protected:
    // The system's dialog behind start_dialog.
    virtual std::unique_ptr<OpenDialog> show_dialog(const DialogRequest& request) = 0;

private:
    int open_dialogs_ = 0;
};

}  // namespace bvd
