/*
 * Passes reads and writes through to an inner stream, refusing with an error once the task is
 * cancelled and adding the bytes that went through to its progress.
 */
#include "shell/task_io.h"

namespace bvd {

Result<void, VaultError> TaskWriter::write(std::span<const std::uint8_t> bytes) {
    if (control_.cancelled()) return fail(VaultError::io(TASK_CANCELLED_TEXT));
    auto written = out_.write(bytes);
    if (!written) {
        // Stays unset on a cancel, which returns before `out_` is touched.
        out_failed_ = true;
        return written;
    }
    control_.add_done(bytes.size());
    return written;
}

Result<void, VaultError> TaskWriter::flush() {
    if (control_.cancelled()) return fail(VaultError::io(TASK_CANCELLED_TEXT));
    auto flushed = out_.flush();
    if (!flushed) out_failed_ = true;
    return flushed;
}

Result<std::size_t, VaultError> TaskReader::read(std::span<std::uint8_t> out) {
    if (control_ != nullptr && control_->cancelled()) return fail(VaultError::io(TASK_CANCELLED_TEXT));
    auto got = in_.read(out);
    if (got) {
        // Counts what arrived, not `out.size()`, even without a control.
        count_ += *got;
        if (control_ != nullptr) control_->add_done(*got);
    }
    return got;
}

}  // namespace bvd
