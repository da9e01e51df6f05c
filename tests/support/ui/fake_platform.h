// A platform whose dialogs answer from the test and which counts what the screens asked of it.
// A dialog answers at its first poll unless `dialog_polls_before_answer` keeps it open longer (as a
// real one stays open for frames); the screens take an answer at the start of a frame.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bvd::testing {

class FakePlatform final : public Platform {
public:
    // Answers for the next dialogs, in order; an empty queue answers "cancelled".
    std::deque<std::optional<std::filesystem::path>> open_file_answers;
    std::deque<std::optional<std::filesystem::path>> folder_answers;
    std::deque<std::optional<std::filesystem::path>> save_answers;
    // Polls that find each new dialog still open before it gives its answer.
    int dialog_polls_before_answer = 0;

    // What was asked.
    std::vector<std::pair<std::string, std::string>> open_file_calls;  // filter name, extension
    int folder_calls = 0;
    std::vector<std::string> save_calls;  // proposed names
    std::vector<DialogRequest> dialog_requests;  // every dialog shown, in order
    int dialog_polls = 0;                         // polls over all dialogs
    int dialogs_dropped_open = 0;                 // dropped before they answered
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

    // Public so that a wrapping test platform can pass its dialogs on.
    std::unique_ptr<OpenDialog> show_dialog(const DialogRequest& request) override {
        dialog_requests.push_back(request);
        std::optional<std::filesystem::path> answer;
        switch (request.kind) {
            case DialogRequest::Kind::OpenFile:
                open_file_calls.emplace_back(request.filter_name, request.extension);
                answer = next(open_file_answers);
                break;
            case DialogRequest::Kind::ChooseFolder:
                ++folder_calls;
                answer = next(folder_answers);
                break;
            case DialogRequest::Kind::SaveFile:
                save_calls.push_back(request.proposed_name);
                answer = next(save_answers);
                break;
        }
        return std::make_unique<ScriptedDialog>(*this, std::move(answer), dialog_polls_before_answer);
    }

private:
    class ScriptedDialog final : public OpenDialog {
    public:
        ScriptedDialog(FakePlatform& owner, std::optional<std::filesystem::path> answer, int polls_open)
            : owner_(owner), answer_(std::move(answer)), polls_open_(polls_open) {}
        ~ScriptedDialog() override {
            if (!answered_) ++owner_.dialogs_dropped_open;
        }
        std::optional<DialogAnswer> poll() override {
            ++owner_.dialog_polls;
            if (answered_) return std::nullopt;
            if (polls_open_ > 0) {
                --polls_open_;
                return std::nullopt;
            }
            answered_ = true;
            return DialogAnswer{answer_};
        }

    private:
        FakePlatform& owner_;
        std::optional<std::filesystem::path> answer_;
        int polls_open_;
        bool answered_ = false;
    };

    // The front is copied before the pop, which destroys the element in the queue.
    static std::optional<std::filesystem::path> next(std::deque<std::optional<std::filesystem::path>>& q) {
        if (q.empty()) return std::nullopt;
        auto answer = q.front();
        q.pop_front();
        return answer;
    }
};

}  // namespace bvd::testing
