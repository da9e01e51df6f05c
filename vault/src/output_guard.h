// The file a write to a destination really replaces, for the guard and the safe writer alike.
#pragma once

#include "bvd/vault.h"

namespace bvd {

// An existing destination with every link followed, the last one included; else the destination's
// folder resolved and its name (a link to nothing is itself what gets replaced).
std::filesystem::path output_target(const std::filesystem::path& destination);

// guard_refuses for a target already resolved by output_target.
bool guard_refuses_target(const OutputGuard& guard, const std::filesystem::path& target);

}  // namespace bvd
