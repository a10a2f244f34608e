// Readable, stable names for the cases of parametrised tests. GoogleTest prints a case struct as
// a dump of its bytes (padding and pointers included, so the names differ between builds); a
// case with a `name` member is named by it instead: CaseName gives the test name's suffix, and
// PrintTo, brought into the test's own namespace with `using testing_support::PrintTo;`, the
// printed value that test listings show.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace testing_support {

template <class Case>
concept NamedCase = requires(const Case& c) {
    std::string_view(c.name);
};

struct CaseName {
    template <NamedCase Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace testing_support
