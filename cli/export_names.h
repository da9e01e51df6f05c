// Which names of a protected folder can become file names here, and which of them collide.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <unordered_set>
#include <utility>

namespace bvd::cli {

// Why a name cannot be a file or folder name on this system, or nothing when it can.
std::optional<std::string_view> unusable_name_reason(std::string_view name);

// The files and folders this export created, by identity on disk: a name that lands on one of
// them was folded onto another name by the filesystem (case, Unicode form) and collides with it.
class CreatedEntries {
public:
    void add(dev_t dev, ino_t ino) { seen_.insert({static_cast<std::uint64_t>(dev), static_cast<std::uint64_t>(ino)}); }
    bool contains(dev_t dev, ino_t ino) const {
        return seen_.count({static_cast<std::uint64_t>(dev), static_cast<std::uint64_t>(ino)}) > 0;
    }

private:
    struct Hash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const {
            return std::hash<std::uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, Hash> seen_;
};

}  // namespace bvd::cli
