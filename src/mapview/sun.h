// Where the sun stands: a small astronomical calculator (date, UT time and position to azimuth
// and altitude) inside an interval timer. The map view holds two: one redraws the sun disc of
// the tilted view, the other switches between the day and the night skin.
#pragma once
#include <cstdint>

#include "app/interval_timer.h"
#include "plugin_api/plugin_api.h"
#include "routing/date_time.h"

namespace nivalo {

struct HorizonPosition {
  double azimuth = 0;   // degrees, 0 north, clockwise
  double altitude = 0;  // degrees
  double sinAzimuth = 0, cosAzimuth = 1;
  double sinAltitude = 0, cosAltitude = 1;
};

class SunCalculator {
 public:
  SunCalculator();

  // The smallest power of two e with 1 + e != 1 in single precision, halved once more.
  static float MachineEpsilon();
  // Ecliptic longitude of the sun on the date (the time of day is not used), degrees.
  double EclipticLongitude(const DateTime& date) const;
  // Right ascension (hours) and declination (degrees) of an ecliptic point.
  void EclipticToEquatorial(double longitude, double latitude, double* rightAscension,
                            double* declination) const;
  // Greenwich sidereal time of the date and time, hours.
  static double SiderealTime(const DateTime& d);
  static double LocalSiderealTime(double gst, double longitude);
  static double HourAngle(double rightAscension, double lst);
  HorizonPosition ToHorizon(double hourAngle, double declination, double latitude) const;
  static double SiderealYearConstant(uint32_t year);
  static double JulianDay(uint32_t year, uint32_t month, uint32_t day);
  static double DecimalHours(const DateTime& d);

  double epsilon;  // the tolerance at the poles and for a sine near 1
  static constexpr double kObliquity = 0.40913805;  // radians
  static constexpr double kEpochLongitude = 278.83354;
  static constexpr double kPerigeeLongitude = 282.59640;
  static constexpr double kEccentricity = 0.016718;
  static constexpr double kCentreFactor = 1.9157417;
  static constexpr double kAngularDiameter = 0.533;

  // Results of the last computation.
  double rightAscension = 0;  // hours
  double declination = 0;     // degrees
  double eclipticLongitude = 0;
  HorizonPosition horizon;

 private:
  double sinObliquity_, cosObliquity_;
  DateTime epoch_{1980, 1, 1};
};

class SunTimer : public IntervalTimer {
 public:
  SunTimer() { SetInterval(5000); }

  // The sun for the fix's UT date and time, or the system's UT time without a fix; the date
  // used goes to outDate when given.
  void ComputeSun(float longitude, float latitude, const GpsFix* fix, DateTime* outDate);

  SunCalculator sun;
};

}  // namespace nivalo
