// The anchor of the compressed-sequence benchmarks: each record and its 8-byte timestamp written
// with one pwrite behind a 1024-byte header, into a fresh file every `framesPerFile` records.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "seqlib/Timestamps.h"

namespace bench_support {

class PlainRecordFile {
  public:
    PlainRecordFile(std::string path, std::uint32_t framesPerFile)
        : path_(std::move(path)), framesPerFile_(framesPerFile) {}
    ~PlainRecordFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    PlainRecordFile(const PlainRecordFile&) = delete;
    PlainRecordFile& operator=(const PlainRecordFile&) = delete;

    // Places `timestamp` behind the `length` bytes of `record` (which holds 8 more) and writes
    // both; the timer is paused while a fresh file is begun. False for an empty record or a
    // failed write.
    bool Write(benchmark::State& state, std::uint8_t* record, std::uint32_t length,
               const FrameTimestamp& timestamp) {
        if (written_ % framesPerFile_ == 0) {
            state.PauseTiming();
            if (fd_ >= 0) ::close(fd_);
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            offset_ = 1024;
            state.ResumeTiming();
        }
        ++written_;
        if (length == 0) return false;
        std::memcpy(record + length, &timestamp, 8);
        const auto bytes = static_cast<ssize_t>(length) + 8;
        if (::pwrite(fd_, record, bytes, static_cast<off_t>(offset_)) != bytes) return false;
        offset_ += static_cast<std::uint64_t>(bytes);
        return true;
    }

  private:
    std::string path_;
    std::uint32_t framesPerFile_;
    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::uint32_t written_ = 0;
};

}  // namespace bench_support
