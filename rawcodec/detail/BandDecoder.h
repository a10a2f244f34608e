// Rebuilds the pixels of one band from its residuals, two columns of a row pair at a time, in
// steps (Step) or at once (Finish). Frames large enough are rebuilt all bands at once instead
// (BandRebuild.h).
//
// Notation: left is the pixel two columns back, up the pixel two rows back. Band rows 0 and 1
// rebuild x >= 2 as residual + left (columns 0 and 1 are the residuals); with prediction from
// above, later rows rebuild columns 0 and 1 as residual + up and x >= 2 as residual +
// ((up + left) >> 1). Each pixel depends on the one two columns back, a serial chain per
// colour; rows r and r + 1 depend on different rows above, so they are rebuilt together to give
// the processor four independent chains. The state is a few offsets from one row pointer, so
// that a copy can be held in registers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace bixor {

class BandDecoder {
  public:
    BandDecoder() = default;  // nothing to do
    BandDecoder(const uint8_t* residuals, uint8_t* pixels, int32_t width, int32_t rows,
                bool fromAbove)
        : res_(residuals), out_(pixels), width_(width), rows_(rows), fromAbove_(fromAbove) {
        StartPair(0);
    }

    bool Done() const { return row_ >= rows_; }

    // Up to `count` more column pairs of the current row pair, ending the pair when it is done.
    // The state is copied into locals, so that the byte stores cannot force it back to memory.
    void Step(int64_t count = 1) {
        if (Done()) return;
        const uint8_t* res = res_;
        uint8_t* out = out_;
        const ptrdiff_t second = second_, up = up_;
        unsigned a0 = a0_, a1 = a1_, b0 = b0_, b1 = b1_;
        const int64_t last = width_ - 1;
        const int64_t stop = std::min<int64_t>(last, x_ + 2 * count);
        int64_t x = x_;
        if (mean_) {
            for (; x < stop; x += 2) {
                a0 = out[x] = uint8_t(res[x] + ((out[x + up] + a0) >> 1));
                b0 = out[x + second] =
                    uint8_t(res[x + second] + ((out[x + second + up] + b0) >> 1));
                a1 = out[x + 1] = uint8_t(res[x + 1] + ((out[x + 1 + up] + a1) >> 1));
                b1 = out[x + second + 1] =
                    uint8_t(res[x + second + 1] + ((out[x + second + 1 + up] + b1) >> 1));
            }
        } else {
            for (; x < stop; x += 2) {
                a0 = out[x] = uint8_t(res[x] + a0);
                b0 = out[x + second] = uint8_t(res[x + second] + b0);
                a1 = out[x + 1] = uint8_t(res[x + 1] + a1);
                b1 = out[x + second + 1] = uint8_t(res[x + second + 1] + b1);
            }
        }
        x_ = int32_t(x);
        a0_ = a0;
        a1_ = a1;
        b0_ = b0;
        b1_ = b1;
        if (x >= last) EndPair();
    }

    void Finish() {
        while (!Done())
            Step(INT64_MAX / 4);
    }

  private:
    // From the left alone in band rows 0 and 1, else the mean of up and left.
    unsigned Predict(unsigned up, unsigned left) const { return mean_ ? (up + left) >> 1 : left; }

    // Row pair (row, row + 1), res_ and out_ moved to the row; a last odd row is paired with
    // itself (rebuilt twice alike).
    void StartPair(int32_t row) {
        row_ = row;
        if (Done()) return;
        mean_ = fromAbove_ && row >= 2;
        second_ = row + 1 < rows_ ? width_ : 0;
        up_ = mean_ ? -2 * ptrdiff_t(width_) : 0;
        for (ptrdiff_t column : {ptrdiff_t(0), ptrdiff_t(1), second_, second_ + 1}) {
            out_[column] = uint8_t(res_[column] + (mean_ ? out_[column + up_] : 0));
        }
        a0_ = out_[0];
        a1_ = out_[1];
        b0_ = out_[second_];
        b1_ = out_[second_ + 1];
        x_ = 2;
    }

    void EndPair() {
        if (width_ % 2 == 1) {  // the last column continues the even columns' chain
            const ptrdiff_t x = width_ - 1;
            out_[x] = uint8_t(res_[x] + Predict(out_[x + up_], a0_));
            out_[x + second_] = uint8_t(res_[x + second_] + Predict(out_[x + second_ + up_], b0_));
        }
        res_ += 2 * ptrdiff_t(width_);
        out_ += 2 * ptrdiff_t(width_);
        StartPair(row_ + 2);
    }

    const uint8_t* res_ = nullptr;  // row A of the current pair
    uint8_t* out_ = nullptr;
    int32_t width_ = 0;
    int32_t rows_ = 0;
    bool fromAbove_ = false;
    bool mean_ = false;
    int32_t row_ = 0;
    int32_t x_ = 0;
    ptrdiff_t second_ = 0;  // row B from row A
    ptrdiff_t up_ = 0;      // the row above from either row
    unsigned a0_ = 0, a1_ = 0, b0_ = 0, b1_ = 0;
};

}  // namespace bixor
