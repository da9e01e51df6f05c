#include "platform/platform.h"

namespace bvd {
namespace {

// Counts the dialog as open until its answer has been handed on or it is dropped unanswered.
class CountedDialog final : public OpenDialog {
public:
    CountedDialog(std::unique_ptr<OpenDialog> inner, int& open) : inner_(std::move(inner)), open_(open) { ++open_; }
    ~CountedDialog() override { settle(); }
    std::optional<DialogAnswer> poll() override {
        if (settled_) return std::nullopt;
        auto answer = inner_ ? inner_->poll() : std::optional<DialogAnswer>(DialogAnswer{});
        if (answer) settle();
        return answer;
    }

private:
    void settle() {
        if (settled_) return;
        settled_ = true;
        --open_;
    }
    std::unique_ptr<OpenDialog> inner_;
    int& open_;
    bool settled_ = false;
};

}  // namespace

std::unique_ptr<OpenDialog> Platform::start_dialog(const DialogRequest& request) {
    return std::make_unique<CountedDialog>(show_dialog(request), open_dialogs_);
}

}  // namespace bvd
