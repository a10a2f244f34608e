// The two implementations behind AsyncWriter::Start.
#pragma once

#include <memory>

#include "platform/AsyncWriter.h"

namespace platform::detail {

// Null when io_uring_queue_init fails (no io_uring in this kernel or sandbox).
std::unique_ptr<AsyncWriter> StartUringWriter(File& file, unsigned depth, AsyncWriteHook hook);
std::unique_ptr<AsyncWriter> StartThreadWriter(File& file, AsyncWriteHook hook);

}  // namespace platform::detail
