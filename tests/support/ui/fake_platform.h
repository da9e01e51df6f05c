// A platform whose dialogs answer from the test and which counts what the screens asked of it.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bvd::testing {

// Each dialog method records its call before it takes an answer, so a cancelled dialog is counted
// as well. The members are public: a test fills the answers and settings first, draws its screens,
// then reads the records.
class FakePlatform final : public Platform {
public:
    // Answers for the next dialogs, in order; an empty queue answers "cancelled".
    std::deque<std::optional<std::filesystem::path>> open_file_answers;
    // An entry may itself be nullopt, which cancels that one dialog and leaves later answers in
    // the queue: {nullopt, path} cancels first and then picks.
    std::deque<std::optional<std::filesystem::path>> folder_answers;
    std::deque<std::optional<std::filesystem::path>> save_answers;

    // What was asked.
    std::vector<std::pair<std::string, std::string>> open_file_calls;  // filter name, extension
    int folder_calls = 0;
    std::vector<std::string> save_calls;  // proposed names
    std::vector<std::filesystem::path> revealed;
    int chimes = 0;
    std::vector<std::filesystem::path> volumes;
    // A test can lower this to see how a screen copes with an image larger than a texture may be.
    int max_texture = 16384;
    // Holds what was created and not yet destroyed, so an entry left at the end is a texture that
    // was not given back.
    std::map<TextureId, std::pair<int, int>> live_textures;  // id -> width, height
    // Also the source of ids: it never goes down, so the first texture gets 1 and a destroyed id
    // is not handed out again.
    int textures_created = 0;

    std::optional<std::filesystem::path> open_file_dialog(const std::string& filter_name,
                                                          const std::string& extension) override {
        open_file_calls.emplace_back(filter_name, extension);
        return next(open_file_answers);
    }
    std::optional<std::filesystem::path> choose_folder_dialog() override {
        ++folder_calls;
        return next(folder_answers);
    }
    std::optional<std::filesystem::path> save_file_dialog(const std::string& proposed_name) override {
        save_calls.push_back(proposed_name);
        return next(save_answers);
    }
    void reveal_in_finder(const std::filesystem::path& path) override { revealed.push_back(path); }
    void play_chime() override { ++chimes; }
    std::vector<std::filesystem::path> volume_folders() override { return volumes; }
    TextureId create_texture(int width, int height, std::span<const std::uint8_t>) override {
        TextureId id = static_cast<TextureId>(++textures_created);
        live_textures[id] = {width, height};
        return id;
    }
    void destroy_texture(TextureId id) override { live_textures.erase(id); }
    int max_texture_size() override { return max_texture; }

private:
    // The front is copied before the pop, which destroys the element in the queue.
    static std::optional<std::filesystem::path> next(std::deque<std::optional<std::filesystem::path>>& q) {
        if (q.empty()) return std::nullopt;
        auto answer = q.front();
        q.pop_front();
        return answer;
    }
};

}  // namespace bvd::testing
