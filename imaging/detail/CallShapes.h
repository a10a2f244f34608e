// The call shapes of the imaging library's per-format conversion methods: each adapter calls
// method M of a converter with the arguments of one job, (width, height, [storage depth],
// [significant bits], source plane(s), destination, flip). The converter is the method's own
// class unless `Object` names a derived one, as the look-up converters do for the methods of
// their shared base; so one set of adapters serves the converter's and the look-up tables.
#pragma once

#include <array>
#include <cstdint>

namespace imaging::detail {

using SourcePlanes = std::array<const std::uint8_t*, 3>;

// One conversion call: the source's geometry and planes, the destination's plane 0.
struct Job {
    std::uint32_t width, height, depth, real;
    SourcePlanes planes;
    std::uint8_t* dst;
    bool flip;
};

template <class>
struct MethodClass;
template <class Result, class Class, class... Arguments>
struct MethodClass<Result (Class::*)(Arguments...)> {
    using Type = Class;
};
template <auto M>
using ClassOf = typename MethodClass<decltype(M)>::Type;

template <auto M, class Object = ClassOf<M>>
bool Plain(Object& object, const Job& j) {
    return (object.*M)(j.width, j.height, j.planes[0], j.dst, j.flip);
}
template <auto M, class Object = ClassOf<M>>
bool Real(Object& object, const Job& j) {
    return (object.*M)(j.width, j.height, j.real, j.planes[0], j.dst, j.flip);
}
// The storage depth where Real passes the significant bits.
template <auto M, class Object = ClassOf<M>>
bool Depth(Object& object, const Job& j) {
    return (object.*M)(j.width, j.height, j.depth, j.planes[0], j.dst, j.flip);
}
template <auto M, class Object = ClassOf<M>>
bool DepthReal(Object& object, const Job& j) {
    return (object.*M)(j.width, j.height, j.depth, j.real, j.planes[0], j.dst, j.flip);
}
// Three planes, passed in the order kA, kB, kC.
template <auto M, int kA, int kB, int kC, class Object = ClassOf<M>>
bool ThreePlanes(Object& object, const Job& j) {
    return (object.*M)(j.width, j.height, j.planes[kA], j.planes[kB], j.planes[kC], j.dst, j.flip);
}
template <auto M, int kA, int kB, int kC, class Object = ClassOf<M>>
bool ThreePlanesReal(Object& object, const Job& j) {
    return (object.*M)(j.width, j.height, j.real, j.planes[kA], j.planes[kB], j.planes[kC], j.dst,
                       j.flip);
}

}  // namespace imaging::detail
