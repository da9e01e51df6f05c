// Native file dialogs that leave the window running: shown at once, answered through polling.
// A dialog that cannot be shown (no dialog program) answers "cancelled" at its first poll.
#pragma once

#include <memory>

#include "platform/dialog_request.h"

namespace bvd::platform {

std::unique_ptr<OpenDialog> show_dialog(const DialogRequest& request);

}  // namespace bvd::platform
