// The two pulsing halos of the background. Each is defined as a stack of translucent circles; under
// software OpenGL painting that stack every frame costs most of a core, so each halo is drawn as one
// quad with a radial texture of the stack, computed once, its opacity following the pulse.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace bvd::ui {

// Circles of radius step × i + base for i = count, …, 1 (largest first); circle i has the
// unmultiplied alpha top × pulse ÷ i, truncated to a whole number.
struct HaloRings {
    float base;
    float step;
    int count;
    float top;

    float radius(int i) const { return step * static_cast<float>(i) + base; }
    float outer_radius() const { return radius(count); }
    std::uint8_t alpha(int i, float pulse) const;
};

inline constexpr HaloRings PINK_HALO{80.0f, 46.0f, 7, 10.0f};
inline constexpr HaloRings TEAL_HALO{60.0f, 40.0f, 6, 6.0f};

// The opacity (0..1) of one layer standing in for the circles k..count, for k = 1..count (index
// k − 1): scaled by the pulse, it comes as close as it can (least squares over the pulse) to the
// circles stacked with their truncated alphas.
std::vector<float> fitted_layer_alphas(const HaloRings& rings);

// The halo's texture: white, straight alpha, a square of side `halo_texture_size`, centred on the
// halo. Its alpha is the fitted opacity relative to the centre's (255 there), with the circles'
// edges anti-aliased over one pixel as ImGui draws them.
int halo_texture_size(const HaloRings& rings);
std::vector<std::uint8_t> halo_texture(const HaloRings& rings);

// The quad's unmultiplied alpha at a pulse (0..1): the centre's fitted opacity scaled by the pulse.
std::uint8_t halo_quad_alpha(float centre_opacity, float pulse);

struct HaloTexture {
    TextureId id = 0;            // 0: none could be made
    float centre_opacity = 0.0f;  // fitted_layer_alphas(rings).front()
};

// Both halo textures, made through the platform and released with this object. A texture that
// could not be made is 0: the background then paints that halo's circles.
class BackgroundHalos {
public:
    explicit BackgroundHalos(Platform& platform);
    ~BackgroundHalos();
    BackgroundHalos(const BackgroundHalos&) = delete;
    BackgroundHalos& operator=(const BackgroundHalos&) = delete;

    const HaloTexture& pink() const { return pink_; }
    const HaloTexture& teal() const { return teal_; }

private:
    Platform& platform_;
    HaloTexture pink_;
    HaloTexture teal_;
};

}  // namespace bvd::ui
