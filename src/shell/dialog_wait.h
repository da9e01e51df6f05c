// A native dialog a screen waits for across frames. The screen asks in the frame of the click and
// takes the answer at the start of a later frame (and once right after asking, so a dialog that is
// already answered is not left for the next frame).
#pragma once

#include <memory>
#include <optional>

#include "platform/platform.h"

namespace bvd {

class DialogWait {
public:
    // Shows the dialog. Refused (false) while this one still waits: one dialog per purpose.
    bool start(Platform& platform, const DialogRequest& request) {
        if (dialog_) return false;
        dialog_ = platform.start_dialog(request);
        return true;
    }
    bool waiting() const { return dialog_ != nullptr; }
    // The answer once the dialog has closed (a cancel is an answer without a path); nothing while
    // it is open or when nothing was asked.
    std::optional<DialogAnswer> take() {
        if (!dialog_) return std::nullopt;
        std::optional<DialogAnswer> answer;
        try {
            answer = dialog_->poll();
        } catch (...) {
            // Out of memory while reading the answer: the dialog is over all the same, and a
            // dialog kept waiting would refuse every later ask.
            dialog_.reset();
            throw;
        }
        if (answer) dialog_.reset();
        return answer;
    }

private:
    std::unique_ptr<OpenDialog> dialog_;
};

}  // namespace bvd
