// One export that reports a thrown exception as a failure, one that tells bools by their low
// byte, and a function that is not exported.
#include <stdexcept>

#include "gpu/common/Export.h"

std::int32_t FixtureHidden(std::int32_t value) {
    return value + 1;
}

TSL_EXPORT std::int32_t Fixture_Throw(std::int32_t shouldThrow) {
    return gpu::GuardedExport("Fixture_Throw", std::int32_t{0}, [&] {
        if (gpu::BoolArgument(shouldThrow)) throw std::runtime_error("refused");
        return FixtureHidden(0);
    });
}

TSL_EXPORT gpu::UserValue Fixture_Echo(gpu::UserValue user) {
    return user;
}
