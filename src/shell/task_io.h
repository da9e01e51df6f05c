// The library's loops meet a task here: a writer that counts what passes into the task's progress
// and stops the stream once the task is cancelled. Dropping a SafeFileWriter behind it, uncommitted,
// leaves the destination exactly as it was.
#pragma once

#include <bvd/vault.h>

#include "shell/task.h"

namespace bvd {

// The detail of the error a cancelled stream ends with; screens look at control.cancelled() first.
inline constexpr const char* TASK_CANCELLED_TEXT = "cancelled";

class TaskWriter final : public ByteWriter {
public:
    TaskWriter(ByteWriter& out, TaskControl& control) : out_(out), control_(control) {}

    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override;
    Result<void, VaultError> flush() override;
    // True when the writer behind failed (the destination side), not the stream or the cancel.
    bool out_failed() const { return out_failed_; }

private:
    ByteWriter& out_;
    TaskControl& control_;
    bool out_failed_ = false;
};

// A reader that counts what it passes (into the task's progress once `control` is set) and ends
// the stream once the task is cancelled.
class TaskReader final : public ByteReader {
public:
    explicit TaskReader(ByteReader& in, TaskControl* control = nullptr) : in_(in), control_(control) {}
    Result<std::size_t, VaultError> read(std::span<std::uint8_t> out) override;
    std::uint64_t count() const { return count_; }

private:
    ByteReader& in_;
    TaskControl* control_;
    std::uint64_t count_ = 0;
};

}  // namespace bvd
