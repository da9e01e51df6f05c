#include "shell/halo.h"

#include <algorithm>
#include <cmath>

namespace bvd::ui {
namespace {

// Pulses at which the fit compares the one layer with the stacked circles.
constexpr int FIT_SAMPLES = 256;

// Opacity of the circles k..count stacked over one another at a pulse.
float stacked_opacity(const HaloRings& rings, int k, float pulse) {
    float through = 1.0f;
    for (int i = k; i <= rings.count; ++i) through *= 1.0f - static_cast<float>(rings.alpha(i, pulse)) / 255.0f;
    return 1.0f - through;
}

}  // namespace

std::uint8_t HaloRings::alpha(int i, float pulse) const {
    return static_cast<std::uint8_t>(std::clamp(top * pulse / static_cast<float>(i), 0.0f, 255.0f));
}

std::vector<float> fitted_layer_alphas(const HaloRings& rings) {
    std::vector<float> layers;
    for (int k = 1; k <= rings.count; ++k) {
        // The layer is c × pulse: c = Σ pulse × stacked / Σ pulse².
        double num = 0, den = 0;
        for (int s = 1; s <= FIT_SAMPLES; ++s) {
            const float pulse = static_cast<float>(s) / FIT_SAMPLES;
            num += pulse * stacked_opacity(rings, k, pulse);
            den += static_cast<double>(pulse) * pulse;
        }
        layers.push_back(static_cast<float>(num / den));
    }
    return layers;
}

int halo_texture_size(const HaloRings& rings) { return static_cast<int>(std::ceil(2.0f * rings.outer_radius())); }

std::vector<std::uint8_t> halo_texture(const HaloRings& rings) {
    const std::vector<float> layers = fitted_layer_alphas(rings);
    const float centre_opacity = layers.front();
    // Each circle adds what its layer holds beyond the next larger one's.
    std::vector<float> steps(layers.size());
    for (std::size_t k = 0; k < layers.size(); ++k)
        steps[k] = (layers[k] - (k + 1 < layers.size() ? layers[k + 1] : 0.0f)) / centre_opacity;

    const int size = halo_texture_size(rings);
    const float half = static_cast<float>(size) / 2.0f;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 255);
    // The picture is symmetric about both axes: work out one quarter, mirror it into the others.
    const auto put = [&](int x, int y, std::uint8_t alpha) {
        rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3] = alpha;
    };
    for (int y = 0; y < (size + 1) / 2; ++y) {
        for (int x = 0; x < (size + 1) / 2; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - half, dy = static_cast<float>(y) + 0.5f - half;
            const float distance = std::sqrt(dx * dx + dy * dy);
            float opacity = 0.0f;
            for (int i = 1; i <= rings.count; ++i) {
                // ImGui feathers a filled shape's edge over one pixel centred on the outline.
                const float coverage = std::clamp(rings.radius(i) - distance + 0.5f, 0.0f, 1.0f);
                opacity += coverage * steps[static_cast<std::size_t>(i - 1)];
            }
            const auto alpha = static_cast<std::uint8_t>(std::clamp(std::lround(opacity * 255.0f), 0L, 255L));
            put(x, y, alpha);
            put(size - 1 - x, y, alpha);
            put(x, size - 1 - y, alpha);
            put(size - 1 - x, size - 1 - y, alpha);
        }
    }
    return rgba;
}

std::uint8_t halo_quad_alpha(float centre_opacity, float pulse) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(centre_opacity * pulse * 255.0f), 0L, 255L));
}

BackgroundHalos::BackgroundHalos(Platform& platform) : platform_(platform) {
    const auto make = [&](const HaloRings& rings) {
        HaloTexture halo;
        const int size = halo_texture_size(rings);
        if (size > platform_.max_texture_size()) return halo;
        halo.id = platform_.create_texture(size, size, halo_texture(rings));
        halo.centre_opacity = fitted_layer_alphas(rings).front();
        return halo;
    };
    pink_ = make(PINK_HALO);
    teal_ = make(TEAL_HALO);
}

BackgroundHalos::~BackgroundHalos() {
    if (pink_.id != 0) platform_.destroy_texture(pink_.id);
    if (teal_.id != 0) platform_.destroy_texture(teal_.id);
}

}  // namespace bvd::ui
