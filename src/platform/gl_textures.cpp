// Placeholder until image previews land.
#include "platform/gl_textures.h"

namespace bvd::platform {

TextureId gl_create_texture(int, int, std::span<const std::uint8_t>) { return 0; }
void gl_destroy_texture(TextureId) {}
int gl_max_texture_size() { return 4096; }

}  // namespace bvd::platform
