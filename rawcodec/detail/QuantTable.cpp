// Quantisation tables of the lossy levels. Entries 1 to 127 map a positive residual to the
// largest level not above it, entries 385 to 511 do the same for -1 to -127; the entries in
// between serve differences of 128 or more, which wrap around in 8-bit arithmetic.
#include "rawcodec/detail/Predictor.h"

namespace bixor {
namespace {

void SetLevel(QuantTable& table, int value) {
    table[value] = int8_t(value);
    table[256 - value] = int8_t(-value);
}

// Levels first, first + step, ... below 128.
void SetLevelRun(QuantTable& table, int first, int step) {
    for (int v = first; v < 128; v += step)
        SetLevel(table, v);
}

}  // namespace

void OddLevels(QuantTable& table) {
    SetLevelRun(table, 1, 2);
}

void Step3Levels(QuantTable& table) {
    SetLevel(table, 1);
    SetLevelRun(table, 3, 3);
}

void Step4Levels(QuantTable& table) {
    SetLevel(table, 1);
    SetLevel(table, 3);
    SetLevelRun(table, 6, 4);
}

void TriangularLevels(QuantTable& table) {
    for (int v = 1, step = 2; v < 128; v += step, ++step)
        SetLevel(table, v);
}

void BuildQuantTable(QuantTable& table) {
    table[0] = 0;
    for (int k = 1; k < 256; ++k) {
        if (table[k] == 0) table[k] = table[k - 1];
        table[512 - k] = int8_t(-table[k]);
    }
}

QuantTable MakeQuantTable(LevelFiller filler) {
    QuantTable table{};
    filler(table);
    BuildQuantTable(table);
    return table;
}

}  // namespace bixor
