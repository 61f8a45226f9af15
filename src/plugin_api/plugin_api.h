// The binary contract between nivalo and its plug-in libraries (Plugins\<Name>\<Name>.so).
//
// Only plain records and C function pointers cross: no class, exception or allocation. The
// records keep the device's word order; on a 64-bit build every word of PluginDescriptor,
// HostInterface and the two host tables is one pointer-sized slot (word k at byte k *
// sizeof(void*)), integer words held in intptr_t/uintptr_t, unused words 0. GpsFix and
// SatelliteInfo keep their exact byte layout. Wide strings are UTF-16.
//
// The header is C11 as well as C++, so a plug-in can be written in C: constants are enum
// values or macros in C, and the layout checks use C11's static_assert.
//
// Before the host loads a library it tries it in a short-lived copy of the program, in a
// process group of its own that is ended with the trial: the library's constructors run there
// first and again at the real load, and the copy calls the plug-in as the host will (the export,
// init, the entries of its kind with sample data, deinit) with a host of its own whose program
// folder is a scratch folder. Keep constructors short (the trial gives up after 10 s) and free
// of side effects: a process, file or connection they start does not outlive the trial, and is
// started twice. Start such things in init or activate.
//
// Threads: the host calls every entry on its main thread (the frame's), except feedBytes, which
// the GPS port's thread calls. A plug-in calls the host's function slots on that main thread,
// from within an entry, with two exceptions that any thread may call: the log writer
// (kHostTracerSlot), and the peer update (kHostUpdatePeerSlot), whose message, sent from
// another thread than the main one, is copied, queued and applied at the next frame; the call
// then returns 1 once it is queued (0 while too many wait).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// A named constant of the given type: constexpr in C++, an enum value (an int) in C.
#define NIVALO_PLUGIN_CONSTANT(type, name, value) constexpr type name = value
// An enumeration with a fixed underlying type in C++; C enums are int-sized.
#define NIVALO_PLUGIN_ENUM(name, type) enum name : type
extern "C" {
#else
#include <assert.h>
#include <uchar.h>
#define NIVALO_PLUGIN_CONSTANT(type, name, value) enum { name = value }
#define NIVALO_PLUGIN_ENUM(name, type) enum name
#endif

typedef struct PluginDescriptor PluginDescriptor;
typedef struct HostInterface HostInterface;
typedef struct GpsFix GpsFix;
typedef struct SatelliteInfo SatelliteInfo;
typedef struct HostDataSlots HostDataSlots;
typedef struct HostFunctionTable HostFunctionTable;

// ---- Position records ---------------------------------------------------------------------

struct GpsFix {
  float longitude;  // degrees, east positive
  float latitude;   // degrees, north positive
  float altitude;   // as the receiver reports it
  float speed;      // km/h
  float course;     // degrees; -1 when unknown
  float pdop;
  float hdop;
  float vdop;
  int32_t year;     // four digits
  uint8_t fix;      // 0 no valid position; 1 valid, 2 two-dimensional, 3 three-dimensional
  uint8_t day;
  uint8_t month;
  uint8_t hour;     // UTC
  uint8_t minute;
  uint8_t second;
  uint16_t fraction;  // fraction of the second in milliseconds (the host reads it so), 0 when none
};

struct SatelliteInfo {
  uint16_t prn;
  int16_t azimuth;    // degrees
  int32_t elevation;  // degrees
  int32_t snr;
  uint8_t used;       // 1 when used in the fix
  uint8_t reserved[3];
};

// Satellite tables are exchanged as 24 entries with a separate count.
NIVALO_PLUGIN_CONSTANT(int, kSatelliteTableSize, 24);

// ---- Plug-in descriptor -------------------------------------------------------------------

// Descriptor word 2: exactly one of these values.
NIVALO_PLUGIN_ENUM(PluginKind, uint32_t) {
  kPluginProtocol = 1,   // decodes the receiver's byte stream
  kPluginMapLoader = 2,
  kPluginTracker = 4,    // receives every fix; activated with tracking
  kPluginInfo = 8,       // receives every fix; never activated by the host
  kPluginProvider = 16,  // delivers positions without a serial port
  kPluginPort = 32,
  kPluginService = 64,   // activated once at the end of start-up
};
typedef enum PluginKind PluginKind;

// Words 8-11: take the descriptor, return 1 on success.
typedef int32_t (*PluginEntry)(PluginDescriptor* descriptor);
// Word 14, PROTOCOL and PROVIDER: 1 when a fix newer than the last one taken was copied.
typedef int32_t (*PluginGetPosition)(GpsFix* out);
// Word 14, TRACKER and INFO: the host ignores the result.
typedef int32_t (*PluginSetGpsData)(const GpsFix* fix);
// Word 15: 1 when a new table of kSatelliteTableSize entries and its count were copied.
typedef int32_t (*PluginGetSatellites)(SatelliteInfo* table, int32_t* count);
// Word 16: raw bytes from the receiver, called on the GPS port's thread.
typedef void (*PluginFeedBytes)(const uint8_t* bytes, uint32_t length);
// Word 17: bytes the host reads from a port before it calls detect.
typedef int32_t (*PluginSampleSize)(void);
// Word 18: 1 when the sample is in the plug-in's protocol.
typedef int32_t (*PluginDetect)(const uint8_t* bytes, int32_t length);

struct PluginDescriptor {
  intptr_t hostVersion;         // 0: host version required (shipped plug-ins: 3000); -1 refused
  intptr_t secondaryVersion;    // 1: secondary host version required; -1 accepts any
  uintptr_t kind;               // 2: one PluginKind; (uintptr_t)-1 refused
  uintptr_t version;            // 3: shown as version / 1000 "." version % 1000
  const char16_t* name;         // 4: also the plug-in's key in plugins_config.xml
  const char16_t* vendor;       // 5
  const char16_t* author;       // 6
  HostInterface* host;          // 7: set by the host just before init, active plug-ins only
  PluginEntry init;             // 8
  PluginEntry deinit;           // 9: at unload, also when init never ran
  PluginEntry activate;         // 10: nonzero = accepted (examined by the provider search only)
  PluginEntry deactivate;       // 11
  uintptr_t reserved12;
  uintptr_t reserved13;
  union {                       // 14: by kind
    PluginGetPosition getPosition;  // PROTOCOL, PROVIDER
    PluginSetGpsData setGpsData;    // TRACKER, INFO
  };
  PluginGetSatellites getSatellites;  // 15 \ read by the host of PROTOCOL and PROVIDER
  PluginFeedBytes feedBytes;          // 16 | plug-ins only; a TRACKER library may end
  PluginSampleSize sampleSize;        // 17 | its descriptor after word 15
  PluginDetect detect;                // 18 /
  uintptr_t reserved19;
  uintptr_t reserved20;
  uintptr_t reserved21;
};

// The one export of a plug-in library: fills the library's static descriptor and returns it;
// null means the library is no plug-in.
typedef PluginDescriptor* (*PluginPreInitMethod)(void);
#define NIVALO_PLUGIN_EXPORT_NAME "pluginPreInitMethod"

// ---- Host interface -----------------------------------------------------------------------

NIVALO_PLUGIN_CONSTANT(intptr_t, kHostVersion, 3000);
NIVALO_PLUGIN_CONSTANT(intptr_t, kHostSecondaryVersion, 2);
NIVALO_PLUGIN_CONSTANT(int, kHostDataSlotCount, 5);
NIVALO_PLUGIN_CONSTANT(int, kHostFunctionSlotCount, 10);

// Data slot indexes: a screen text variable with id n (1 <= n < count) exports its text here.
NIVALO_PLUGIN_ENUM(HostDataSlot, int) {
  kHostDataProgramFolder = 4,  // program folder, wide, ending in '\'
};
typedef enum HostDataSlot HostDataSlot;

// Function slot indexes. A user tests the count word (slot n exists only when count > n) and
// the slot itself before calling.
NIVALO_PLUGIN_ENUM(HostFunctionSlot, int) {
  kHostShowPositionSlot = 3,    // filled once the application object exists
  kHostGetParamSlot = 4,        // filled before the plug-ins are loaded
  kHostSetParamSlot = 5,        // filled before the plug-ins are loaded
  kHostSendSlot = 6,            // never filled by the host; a plug-in may fill it
  kHostGetCurrentFixSlot = 7,   // filled once the application object exists
  kHostTracerSlot = 8,          // filled before the plug-ins are loaded; any thread may call it
  kHostUpdatePeerSlot = 9,      // filled by the peers list before the plug-ins are loaded;
                                // the one slot a plug-in's own threads may call
};
typedef enum HostFunctionSlot HostFunctionSlot;

// A slot holds any function; cast it to the slot's own type below before calling.
typedef void (*HostFunction)(void);

typedef void (*HostShowPositionFn)(float longitude, float latitude);
// 1 and *value set when the plug-in's section holds the key; 0 (value untouched) otherwise.
typedef int32_t (*HostGetParamFn)(PluginDescriptor* descriptor, const char16_t* key,
                                  const char16_t** value);
// Always 1; stores nothing when an argument is null.
typedef int32_t (*HostSetParamFn)(PluginDescriptor* descriptor, const char16_t* key,
                                  const char16_t* value);
typedef int32_t (*HostSendFn)(const char16_t* text, const GpsFix* fix);
typedef void (*HostGetCurrentFixFn)(GpsFix** out);
// printf rules with the device's wide convention: %s takes a char16_t string.
typedef void (*HostTracerFn)(uint32_t level, const char16_t* format, ...);
typedef int32_t (*HostUpdatePeerFn)(const char16_t* name, const char16_t* owner, uintptr_t unused,
                                    const GpsFix* fix);

struct HostDataSlots {
  const void* slot[kHostDataSlotCount];
};

struct HostFunctionTable {
  HostFunction slot[kHostFunctionSlotCount];
};

struct HostInterface {
  intptr_t hostVersion;            // 0: 3000
  intptr_t secondaryVersion;       // 1: 2
  HostDataSlots* dataSlots;        // 2
  intptr_t dataSlotCount;          // 3: 5
  HostFunctionTable* functions;    // 4
  intptr_t functionCount;          // 5: 10
};

#ifdef __cplusplus
}  // extern "C"
#endif
#undef NIVALO_PLUGIN_CONSTANT
#undef NIVALO_PLUGIN_ENUM

// Every word one pointer-sized slot, in the device's order.
#define NIVALO_WORD_AT(type, field, k) \
  static_assert(offsetof(type, field) == (k) * sizeof(void*), #type "::" #field " is word " #k)
NIVALO_WORD_AT(PluginDescriptor, hostVersion, 0);
NIVALO_WORD_AT(PluginDescriptor, secondaryVersion, 1);
NIVALO_WORD_AT(PluginDescriptor, kind, 2);
NIVALO_WORD_AT(PluginDescriptor, version, 3);
NIVALO_WORD_AT(PluginDescriptor, name, 4);
NIVALO_WORD_AT(PluginDescriptor, vendor, 5);
NIVALO_WORD_AT(PluginDescriptor, author, 6);
NIVALO_WORD_AT(PluginDescriptor, host, 7);
NIVALO_WORD_AT(PluginDescriptor, init, 8);
NIVALO_WORD_AT(PluginDescriptor, deinit, 9);
NIVALO_WORD_AT(PluginDescriptor, activate, 10);
NIVALO_WORD_AT(PluginDescriptor, deactivate, 11);
NIVALO_WORD_AT(PluginDescriptor, reserved12, 12);
NIVALO_WORD_AT(PluginDescriptor, reserved13, 13);
NIVALO_WORD_AT(PluginDescriptor, getPosition, 14);
NIVALO_WORD_AT(PluginDescriptor, setGpsData, 14);
NIVALO_WORD_AT(PluginDescriptor, getSatellites, 15);
NIVALO_WORD_AT(PluginDescriptor, feedBytes, 16);
NIVALO_WORD_AT(PluginDescriptor, sampleSize, 17);
NIVALO_WORD_AT(PluginDescriptor, detect, 18);
NIVALO_WORD_AT(PluginDescriptor, reserved21, 21);
static_assert(sizeof(PluginDescriptor) == 22 * sizeof(void*), "PluginDescriptor is 22 words");

NIVALO_WORD_AT(HostInterface, hostVersion, 0);
NIVALO_WORD_AT(HostInterface, secondaryVersion, 1);
NIVALO_WORD_AT(HostInterface, dataSlots, 2);
NIVALO_WORD_AT(HostInterface, dataSlotCount, 3);
NIVALO_WORD_AT(HostInterface, functions, 4);
NIVALO_WORD_AT(HostInterface, functionCount, 5);
static_assert(sizeof(HostInterface) == 6 * sizeof(void*), "HostInterface is 6 words");
static_assert(sizeof(HostDataSlots) == kHostDataSlotCount * sizeof(void*), "one word a slot");
static_assert(sizeof(HostFunctionTable) == kHostFunctionSlotCount * sizeof(void*),
              "one word a slot");
#undef NIVALO_WORD_AT

static_assert(sizeof(float) == 4, "4-byte float");
static_assert(offsetof(GpsFix, year) == 32 && offsetof(GpsFix, fix) == 36, "GpsFix layout");
static_assert(offsetof(GpsFix, second) == 41 && offsetof(GpsFix, fraction) == 42, "GpsFix layout");
static_assert(sizeof(GpsFix) == 44, "GpsFix is 44 bytes");
static_assert(offsetof(SatelliteInfo, azimuth) == 2 && offsetof(SatelliteInfo, elevation) == 4,
              "SatelliteInfo layout");
static_assert(offsetof(SatelliteInfo, snr) == 8 && offsetof(SatelliteInfo, used) == 12,
              "SatelliteInfo layout");
static_assert(sizeof(SatelliteInfo) == 16, "SatelliteInfo is 16 bytes");
