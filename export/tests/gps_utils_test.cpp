/*
 * Checks the conversion of latitude and longitude in degrees to UTM zone, easting and northing in
 * metres. ToUtm stores its results in the object, and the getters read them afterwards, so each
 * case uses a fresh CGPSUtils. The last test relies on that stored state to repeat a conversion.
 */
#include "export/GpsUtils.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Southern points carry a false northing of 10000000 m: 6245888.046 stands for a point about
// 3754112 m south of the equator.
struct UtmCase {
    double latitude;
    double longitude;
    std::int32_t zone;
    double easting;
    double northing;
};

// Reference points of the WGS84 UTM projection (1 mm tolerance).
constexpr UtmCase kReferencePoints[] = {
    {0.0, 3.0, 31, 500000.000, 0.000},           // on the central meridian at the equator
    {0.0, 0.0, 31, 166021.443, 0.000},           // west of it: no false northing at 0
    {-33.9, 18.4, 34, 259583.222, 6245888.046},  // southern point: false northing added
    {48.8566, 2.3522, 31, 452482.533, 5411717.177},
};

TEST(GpsUtilsTest, ProjectsReferencePoints) {
    for (const UtmCase& point : kReferencePoints) {
        SCOPED_TRACE(testing::Message() << point.latitude << ", " << point.longitude);
        CGPSUtils gps;
        gps.ToUtm(point.latitude, point.longitude);
        EXPECT_EQ(gps.GetZone(), point.zone);
        EXPECT_NEAR(gps.GetEasting(), point.easting, 0.001);
        EXPECT_NEAR(gps.GetNorthing(), point.northing, 0.001);
    }
}

TEST(GpsUtilsTest, EquatorOffMeridianHasExactlyZeroNorthing) {
    CGPSUtils gps;
    gps.ToUtm(0.0, 0.0);
    // Compared exactly, since even a tiny negative northing could wrongly bring in the southern
    // offset.
    EXPECT_EQ(gps.GetNorthing(), 0.0);
    EXPECT_LT(gps.GetEasting(), 500000.0);
}

TEST(GpsUtilsTest, ZonesAtTheBordersAndNoSpecialNordicZones) {
    // Zones are 6 degrees wide and start at -180: 5.999 lies in the 31st and 6.0 opens the 32nd.
    // Longitude 180 is not wrapped round to zone 1 but gives 61.
    const std::pair<double, std::int32_t> cases[] = {
        {-180.0, 1},
        {6.0, 32},
        {180.0, 61},
        {5.999, 31},
    };
    for (const auto& [longitude, zone] : cases) {
        CGPSUtils gps;
        gps.ToUtm(60.0, longitude);
        EXPECT_EQ(gps.GetZone(), zone) << longitude;
    }
    CGPSUtils svalbard;
    svalbard.ToUtm(78.22, 15.65);
    EXPECT_EQ(svalbard.GetZone(), 33);
    CGPSUtils norway;  // the special zone 32V would apply here
    norway.ToUtm(61.0, 4.0);
    EXPECT_EQ(norway.GetZone(), 31);
}

TEST(GpsUtilsTest, ToUtmStoredRepeatsTheLastConversion) {
    CGPSUtils gps;
    gps.ToUtm(48.8566, 2.3522);
    const double easting = gps.GetEasting();
    // Projects a different point in between, so the repeat must work from the coordinates that
    // ToUtm stored.
    gps.ProjectUtm(0.0, 0.0, CGPSUtils::UtmCentralMeridian(31));
    gps.ToUtmStored();
    EXPECT_EQ(gps.GetEasting(), easting);
    // The tolerance is 4 ULPs, while the closest double to pi lies about 7 away, so this pins the
    // 15-digit constant.
    EXPECT_DOUBLE_EQ(CGPSUtils::DegToRad(180.0), 3.14159265358979);
    EXPECT_DOUBLE_EQ(CGPSUtils::ArcLengthOfMeridian(0.0), 0.0);
}

}  // namespace
