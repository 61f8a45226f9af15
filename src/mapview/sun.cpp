/*
 * Takes the sun from a date to a place in the sky by a fixed chain: ecliptic longitude, right
 * ascension and declination, sidereal time, hour angle, then azimuth and altitude. ComputeSun runs
 * the chain and leaves the main results in its sun member until the next call. Right ascension,
 * sidereal time and hour angle are in hours, the other angles passed along in degrees.
 */
#include "mapview/sun.h"

#include <cmath>
#include <numbers>

namespace nivalo {

namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// Brings v into the range from 0 to period for negative values too, which fmod would leave
// negative: Reduce(-17, 24) gives 7.
double Reduce(double v, double period) { return v - period * std::floor(v / period); }

}  // namespace

SunCalculator::SunCalculator()
    : epsilon(2.0 * MachineEpsilon()),
      sinObliquity_(std::sin(kObliquity)),
      cosObliquity_(std::cos(kObliquity)) {}

// Halves e until adding it to 1 no longer changes the sum, which is at 2^-24 for IEEE floats. The
// volatile variables force each result into a float; in a wider register the loop would run on to
// a smaller value.
float SunCalculator::MachineEpsilon() {
  volatile float e = 1.0f;
  volatile float sum = 2.0f;
  while (sum != 1.0f) {
    e = e / 2.0f;
    sum = 1.0f + e;
  }
  return e;
}

double SunCalculator::EclipticLongitude(const DateTime& date) const {
  int32_t d = date.DaysBetween(epoch_);
  // A difference of 0 counts as day 1: n = 0.986, m = -2.777 and the longitude comes to about
  // 279.73 degrees.
  d += d >= 0 ? 1 : 2;
  double n = Reduce(0.9856474 * d, 360.0);
  double m = n + kEpochLongitude - kPerigeeLongitude;
  return Reduce(m + kCentreFactor * std::sin(m * kRad) + kPerigeeLongitude, 360.0);
}

void SunCalculator::EclipticToEquatorial(double lambda, double beta, double* alphaHours,
                                         double* delta) const {
  const double sl = std::sin(lambda * kRad), cl = std::cos(lambda * kRad);
  const double sb = std::sin(beta * kRad), cb = std::cos(beta * kRad);
  double alpha;
  if (std::fabs(cb) > epsilon) {
    double y = sl * cosObliquity_ - (sinObliquity_ / cb) * sb;
    alpha = std::atan(y / cl) / kRad;
    // atan covers only -90 to 90 degrees, so the signs of y and cl pick the quadrant. For
    // longitude 279.73, y is negative and cl positive: atan gives about -79.4, and adding 360
    // makes 280.6 degrees or 18.7 hours.
    if (y < 0) {
      alpha += cl >= 0 ? 360.0 : 180.0;
    } else if (cl < 0) {
      alpha += 180.0;
    }
  } else {
    alpha = -(sinObliquity_ * sb) >= 0 ? 90.0 : -90.0;
    if (beta > 180.0) alpha = -alpha;
    if (cl < 0) alpha = -alpha;
  }
  *alphaHours = alpha / 15.0;
  *delta = std::asin(sinObliquity_ * cb * sl + cosObliquity_ * sb) / kRad;
}

double SunCalculator::JulianDay(uint32_t year, uint32_t month, uint32_t day) {
  const bool gregorian =
      year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day > 15)));
  double y = year, m = month;
  // January and February count as months 13 and 14 of the year before, so that the leap day ends
  // the counted year. 1 January 1980 becomes y = 1979, m = 13, with b = -13, c = 722829 and d =
  // 428: 2444239.5.
  if (month <= 2) {
    y -= 1;
    m += 12;
  }
  double b = 0;
  if (gregorian) {
    int32_t a = static_cast<int32_t>(y) / 100;
    b = 2 - a + a / 4;
  }
  double c = static_cast<int64_t>(365.25 * y);
  double d = static_cast<int64_t>(30.6001 * (m + 1));
  return b + c + d + day + 1720994.5;
}

double SunCalculator::SiderealYearConstant(uint32_t year) {
  double jd0 = JulianDay(year, 1, 1) - 1.0;
  double t = (jd0 - 2415020.0) / 36525.0;
  double r = 6.6460656 + 2400.051262 * t + 2.581e-5 * t * t;
  return 24.0 - (r - 24.0 * (static_cast<double>(year) - 1900.0));
}

double SunCalculator::DecimalHours(const DateTime& d) {
  return d.hour + d.minute / 60.0 + d.second / 3600.0 + d.millisecond / 3600000.0;
}

double SunCalculator::SiderealTime(const DateTime& d) {
  double t0 = d.DayOfYear() * 0.0657098 - SiderealYearConstant(d.year);
  return Reduce(1.002738 * DecimalHours(d) + t0, 24.0);
}

double SunCalculator::LocalSiderealTime(double gst, double longitude) {
  return Reduce(gst + longitude / 15.0, 24.0);
}

double SunCalculator::HourAngle(double alpha, double lst) { return Reduce(lst - alpha, 24.0); }

HorizonPosition SunCalculator::ToHorizon(double hourAngle, double delta, double phi) const {
  HorizonPosition out;
  const double h = hourAngle * std::numbers::pi / 12.0;
  const double sd = std::sin(delta * kRad), cd = std::cos(delta * kRad);
  const double sp = std::sin(phi * kRad), cp = std::cos(phi * kRad);
  const double ch = std::cos(h);
  auto azimuthFrom = [&out](double cosA) {
    // Rounding can push the cosine just past 1 or -1, where acos would give NaN.
    if (cosA >= 1) {
      out.azimuth = 0, out.sinAzimuth = 0, out.cosAzimuth = 1;
    } else if (cosA <= -1) {
      out.azimuth = 180, out.sinAzimuth = 0, out.cosAzimuth = -1;
    } else {
      double a = std::acos(cosA);
      out.azimuth = a / kRad, out.sinAzimuth = std::sin(a), out.cosAzimuth = cosA;
    }
  };
  if (std::fabs(cp) > epsilon) {
    double sa = ch * cp * cd + sp * sd;
    if (sa >= 1 - epsilon) {
      out = HorizonPosition{0, 90, 0, 1, 1, 0};
    } else if (sa <= epsilon - 1) {
      out = HorizonPosition{0, -90, 0, 1, -1, 0};
    } else {
      double a = std::asin(sa);
      out.altitude = a / kRad;
      out.sinAltitude = sa;
      out.cosAltitude = std::cos(a);
      azimuthFrom((sd - sa * sp) / (out.cosAltitude * cp));
    }
  } else {
    out.altitude = sp >= 0 ? delta : -delta;
    out.sinAltitude = sp >= 0 ? sd : -sd;
    out.cosAltitude = cd;
    if (std::fabs(cd) >= epsilon) {
      azimuthFrom(-(ch / cd) * sp * sd);
    } else {
      out.azimuth = 0, out.sinAzimuth = 0, out.cosAzimuth = 1;
    }
  }
  // acos yields only 0 to 180, the eastern half. Hour angles from 0 to 12 lie west of the
  // meridian, so the azimuth is mirrored: 120 becomes 240.
  if (std::sin(h) >= 0) {
    out.azimuth = 360.0 - out.azimuth;
    out.sinAzimuth = -out.sinAzimuth;
  }
  return out;
}

void SunTimer::ComputeSun(float longitude, float latitude, const GpsFix* fix, DateTime* outDate) {
  DateTime d;
  d.Reset();
  d.millisecond = 0;
  if (fix) {
    d.SetZoneFromSystem();
    d.SetFromFix(*fix);
  } else {
    d.SetFromSystemTime();
  }
  sun.eclipticLongitude = sun.EclipticLongitude(d);
  sun.EclipticToEquatorial(sun.eclipticLongitude, 0, &sun.rightAscension, &sun.declination);
  double gst = SunCalculator::SiderealTime(d);
  double lst = SunCalculator::LocalSiderealTime(gst, longitude);
  double h = SunCalculator::HourAngle(sun.rightAscension, lst);
  sun.horizon = sun.ToHorizon(h, sun.declination, latitude);
  if (outDate) *outDate = d;
}

}  // namespace nivalo
