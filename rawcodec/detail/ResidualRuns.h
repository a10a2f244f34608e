// A frame's residuals as the Huffman lanes leave them: in one buffer, except for a run for each
// lane but the first, which stays where that lane decoded it, so that nothing is copied to join
// them.
#pragma once

#include <array>
#include <cstdint>

namespace bixor {

class ResidualRuns {
  public:
    // The Huffman decoder's lanes but the first.
    static constexpr int kMaxRuns = 4;

    // Residual i is rest[i] outside the runs.
    explicit ResidualRuns(const uint8_t* rest) : rest_(rest) {}

    // Residuals [begin, end) are data[0, end - begin); runs are added in ascending order, apart.
    void AddRun(int64_t begin, int64_t end, const uint8_t* data) {
        runs_[count_++] = {begin, end, data};
    }

    // Residuals [first, first + length) in one block of memory: where they lie when they do
    // (possibly the buffer being rebuilt, if it is also the rest), else gathered into `spare`.
    // `spare` may be the residuals' own place in the rest.
    const uint8_t* Span(int64_t first, int64_t length, uint8_t* spare) const;

    // Residuals [first, first + length) copied to `to`, which may be their place in the rest.
    void CopyTo(int64_t first, int64_t length, uint8_t* to) const;

    bool Whole() const { return count_ == 0; }

  private:
    struct Run {
        int64_t begin;
        int64_t end;
        const uint8_t* data;
    };
    const uint8_t* rest_;
    std::array<Run, kMaxRuns> runs_{};
    int count_ = 0;
};

}  // namespace bixor
