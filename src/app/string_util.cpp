#include "app/string_util.h"

std::u16string FormatWide(const char16_t*, ...) { return {}; }
std::u16string VFormatWide(const char16_t*, va_list) { return {}; }
std::string FormatNarrow(const char*, ...) { return {}; }
std::string VFormatNarrow(const char*, va_list) { return {}; }
bool StreamPrintfW(FILE*, const char16_t*, ...) { return false; }
bool StreamPrintfW(platform::AtomicFileWriter&, const char16_t*, ...) { return false; }
char16_t* ExtractFolder(char16_t*, size_t, const char16_t*) { return nullptr; }
char* ExtractFolderA(char*, size_t, const char*) { return nullptr; }
const char16_t* FindFileName(const char16_t* path) { return path; }
char16_t* CopyFileName(char16_t*, size_t, const char16_t*) { return nullptr; }
int CountFiles(std::u16string_view) { return 0; }
double ParseDoubleW(const char16_t*) { return 0; }
double ParseDoubleWS(std::u16string_view) { return 0; }
int32_t ParseIntWS(std::u16string_view) { return 0; }
int32_t ParseHexA(std::string_view) { return 0; }
int32_t ParseHexW(std::u16string_view) { return 0; }
IntPoint ParsePoint(std::u16string_view) { return {}; }
IntRect ParseRect(std::u16string_view) { return {}; }
IntRect ParseFourInts(std::u16string_view) { return {}; }
FloatPoint ParseFloatPair(std::u16string_view) { return {}; }
std::u16string IntToWString(int32_t) { return {}; }
char16_t* FormatFloat(char16_t* dest, size_t, float, const char16_t*) { return dest; }
void ReplaceCharZ(char16_t*, char16_t, char16_t) {}
void ReplaceChar(std::u16string&, char16_t, char16_t) {}
int CountChar(char16_t, std::u16string_view) { return 0; }
std::u16string ToLowerW(std::u16string_view) { return {}; }
std::string ToLowerA(std::string_view) { return {}; }
std::string WideToNarrow(std::u16string_view) { return {}; }
std::u16string NarrowToWide(std::string_view) { return {}; }
bool PointsDiffer(const IntPoint& a, const IntPoint& b) { return a.x != b.x || a.y != b.y; }
float GreatCircleDistance(FloatPoint, FloatPoint) { return 0; }
void FormatDegrees(float, char16_t*, size_t, bool, bool) {}
void FormatLatLon(float, float, char16_t*, size_t) {}
void FormatTimeOfDay(const platform::SystemTime&, char16_t*, size_t, bool) {}
void FormatDuration(float, char16_t*, size_t, bool) {}
void AddSecondsToTime(platform::SystemTime&, uint32_t) {}
bool IsSmartphone() { return false; }
void SetScreenPower(bool) {}
void SetScreenPowerHandler(void (*)(bool)) {}
bool IntervalTimer::IsDue(uint32_t) { return fired_; }
