/*
 * Forwards each platform request from the screens to a free function for this system, keeping no
 * state of its own.
 */
#include "app/native_platform.h"

#include "platform/dialogs.h"
#include "platform/gl_textures.h"
#include "platform/reveal.h"
#include "platform/volumes.h"
#include "shell/chime.h"

namespace bvd {
namespace {

class NativePlatform final : public Platform {
public:
    void reveal_in_finder(const std::filesystem::path& path) override { platform::reveal_in_finder(path); }
    // The qualifier matters: a bare play_chime() would find this member first and call itself
    // without end.
    void play_chime() override { bvd::play_chime(); }
    std::vector<std::filesystem::path> volume_folders() override { return platform::volume_folders(); }
    TextureId create_texture(int width, int height, std::span<const std::uint8_t> rgba) override {
        return platform::gl_create_texture(width, height, rgba);
    }
    void destroy_texture(TextureId id) override { platform::gl_destroy_texture(id); }
    // open_selected asks this on the frame's thread, where the GL context is current, and hands
    // the worker only the number.
    int max_texture_size() override { return platform::gl_max_texture_size(); }

protected:
    std::unique_ptr<OpenDialog> show_dialog(const DialogRequest& request) override {
        return platform::show_dialog(request);
    }
};

}  // namespace

// The app keeps only a reference to the result, so the caller must let it outlive the app.
std::unique_ptr<Platform> make_native_platform() { return std::make_unique<NativePlatform>(); }

}  // namespace bvd
