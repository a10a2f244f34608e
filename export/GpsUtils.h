// GPS positions (latitude and longitude in degrees on the WGS84 ellipsoid) to Universal
// Transverse Mercator coordinates: zone, easting and northing in metres. The classic series of
// the transverse Mercator projection (meridian arc through the third flattening n, then the
// easting and northing series in powers of the longitude difference up to the 7th and 8th),
// with the ordinary 6-degree zones everywhere (no special zones of Norway and Svalbard).
#pragma once

#include <cstdint>

class CGPSUtils {
  public:
    CGPSUtils() = default;
    virtual ~CGPSUtils() = default;

    // Stores the position, computes its zone and projects it.
    void ToUtm(double latitude, double longitude);
    // The same conversion on the stored position.
    void ToUtmStored() { ToUtm(latitude_, longitude_); }
    // Projects (phi, lambda) about the central meridian lambda0, all in radians; stores the
    // easting and northing.
    void ProjectUtm(double phi, double lambda, double lambda0);

    // Results of the last conversion (all 0 before the first).
    double GetEasting() const { return easting_; }
    double GetNorthing() const { return northing_; }
    std::int32_t GetZone() const { return zone_; }

    static double ArcLengthOfMeridian(double phi);
    static double DegToRad(double degrees);
    static double UtmCentralMeridian(std::int32_t zone);

  private:
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    double easting_ = 0.0;
    double northing_ = 0.0;
    std::int32_t zone_ = 0;
};
