/*
 * Creates and frees textures in the current OpenGL context.
 */
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace bvd::platform {

// Returns 0 on failure; the previous 2D binding is kept.
TextureId gl_create_texture(int width, int height, std::span<const std::uint8_t> rgba);
void gl_destroy_texture(TextureId id);
int gl_max_texture_size();

}  // namespace bvd::platform
