// The platform seam as this operating system provides it, with the chime from the kit.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace bvd {

// The real thing for this operating system (needs a current OpenGL context for textures).
std::unique_ptr<Platform> make_native_platform();

}  // namespace bvd
