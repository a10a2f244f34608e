/*
 * Converts degrees to UTM metres in one pass. ToUtm derives the zone from the longitude, turns the
 * angles into radians and hands them, with the zone's central meridian, to ProjectUtm. ProjectUtm
 * evaluates the series about that meridian and takes the distance along it from
 * ArcLengthOfMeridian. The results stay in the object until the next conversion.
 */
#include "export/GpsUtils.h"

#include <cmath>

namespace {

constexpr double kEquatorialRadius = 6378137.0;
constexpr double kPolarRadius = 6356752.314;
constexpr double kThirdFlattening = 0.0016792204056685965;  // (a - b) / (a + b)
constexpr double kMeanRadius = 6367444.657;                 // (a + b) / 2
constexpr double kThreeHalvesN = 0.002518830608502895;      // 3n / 2
constexpr double kPi = 3.14159265358979;
constexpr double kScaleFactor = 0.9996;
constexpr double kFalseEasting = 500000.0;
constexpr double kSouthernFalseNorthing = 10000000.0;

}  // namespace

double CGPSUtils::DegToRad(double degrees) {
    return degrees / 180.0 * kPi;
}

// Zone 1 is centred on -177 degrees and each further zone lies 6 degrees east: zone 32 gives 32 *
// 6 - 183 = 9 degrees, returned in radians.
double CGPSUtils::UtmCentralMeridian(std::int32_t zone) {
    return (zone * 6.0 - 183.0) / 180.0 * kPi;
}

// Metres along the meridian from the equator to phi, in radians. The result is 0 at phi = 0 and
// changes sign with phi, which the hemisphere test of ProjectUtm relies on.
double CGPSUtils::ArcLengthOfMeridian(double phi) {
    const double n = kThirdFlattening;
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double n4 = n3 * n;
    const double n5 = n4 * n;
    const double alpha = kMeanRadius * (1.0 + n2 / 4.0 + n4 / 64.0);
    const double beta = -kThreeHalvesN + 9.0 * n3 / 16.0 - 3.0 * n5 / 32.0;
    const double gamma = 15.0 * n2 / 16.0 - 15.0 * n4 / 32.0;
    const double delta = -35.0 * n3 / 48.0 + 105.0 * n5 / 256.0;
    const double epsilon = 315.0 * n4 / 512.0;
    return alpha * (phi + beta * std::sin(2.0 * phi) + gamma * std::sin(4.0 * phi) +
                    delta * std::sin(6.0 * phi) + epsilon * std::sin(8.0 * phi));
}

void CGPSUtils::ToUtm(double latitude, double longitude) {
    latitude_ = latitude;
    longitude_ = longitude;
    // Longitude 10 gives 190 / 6 = 31.67, floored to 31, so zone 32.
    zone_ = static_cast<std::int32_t>(std::floor((longitude + 180.0) / 6.0)) + 1;
    ProjectUtm(DegToRad(latitude), DegToRad(longitude), UtmCentralMeridian(zone_));
}

void CGPSUtils::ProjectUtm(double phi, double lambda, double lambda0) {
    const double a = kEquatorialRadius;
    const double b = kPolarRadius;
    const double ep2 = (a * a - b * b) / (b * b);
    const double c = std::cos(phi);
    const double nu2 = ep2 * c * c;
    // Radius of curvature across the meridian. At the equator 1 + nu2 equals a * a / (b * b), so
    // bigN is a there.
    const double bigN = a * a / (b * std::sqrt(1.0 + nu2));
    const double t = std::tan(phi);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double l = lambda - lambda0;

    const double l3coef = 1.0 - t2 + nu2;
    const double l4coef = 5.0 - t2 + 9.0 * nu2 + 4.0 * nu2 * nu2;
    const double l5coef = 5.0 - 18.0 * t2 + t4 + 14.0 * nu2 - 58.0 * t2 * nu2;
    const double l6coef = 61.0 - 58.0 * t2 + t4 + 270.0 * nu2 - 330.0 * t2 * nu2;
    const double l7coef = 61.0 - 479.0 * t2 + 179.0 * t4 - t6;
    const double l8coef = 1385.0 - 3111.0 * t2 + 543.0 * t4 - t6;

    // Only odd powers of l occur here and only even ones in y, so points equally far east and west
    // of the central meridian get mirrored x and the same y.
    const double x = bigN * c * l + bigN / 6.0 * std::pow(c, 3) * l3coef * std::pow(l, 3) +
                     bigN / 120.0 * std::pow(c, 5) * l5coef * std::pow(l, 5) +
                     bigN / 5040.0 * std::pow(c, 7) * l7coef * std::pow(l, 7);
    const double y = ArcLengthOfMeridian(phi) + t / 2.0 * bigN * c * c * l * l +
                     t / 24.0 * bigN * std::pow(c, 4) * l4coef * std::pow(l, 4) +
                     t / 720.0 * bigN * std::pow(c, 6) * l6coef * std::pow(l, 6) +
                     t / 40320.0 * bigN * std::pow(c, 8) * l8coef * std::pow(l, 8);

    easting_ = x * kScaleFactor + kFalseEasting;
    northing_ = y * kScaleFactor;
    // South of the equator y is negative, and the offset keeps northings positive: -3,650,000
    // becomes 6,350,000. The equator itself stays at 0.
    if (northing_ < 0.0) northing_ += kSouthernFalseNorthing;
}
