// A writer that passes everything on and tells a ProgressFn how much went through.
#pragma once

#include "bvd/vault.h"

namespace bvd {

class ProgressTap final : public ByteWriter {
public:
    ProgressTap(ByteWriter& out, const ProgressFn& progress) : out_(out), progress_(progress) {}

    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override {
        auto written = out_.write(bytes);
        if (written && progress_) progress_(bytes.size());
        return written;
    }
    Result<void, VaultError> flush() override { return out_.flush(); }

private:
    ByteWriter& out_;
    const ProgressFn& progress_;
};

}  // namespace bvd
