// The GPS port: finds the PROTOCOL plug-in that understands the receiver's byte stream on a
// serial port (probing) and then feeds it the received bytes from a thread of its own.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "plugin_api/plugin_api.h"
#include "routing/serial_port.h"

namespace nivalo {

// A thread running the object's Run. Stop asks Run to end (Run polls StopRequested) and joins
// it; a class deriving from this must Stop in its own destructor, before its members go.
class WorkerThread {
 public:
  WorkerThread() = default;
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Clears the stop flag and starts the thread unless it is running.
  void Start();
  void Stop();
  bool IsRunning() const { return thread_.joinable(); }

 protected:
  virtual uint32_t Run() = 0;  // the thread's body; returns its exit code
  bool StopRequested() const { return stop_; }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Walks the loaded plug-ins of one kind in load order (PluginManager::FindNextOfKind): null
// when none is left at or after *index, else the descriptor, with *index moved past it and
// *active set to its activity.
using PluginWalker = std::function<PluginDescriptor*(uint32_t kind, int32_t* index, bool* active)>;

class GpsPort : public WorkerThread {
 public:
  static constexpr uint32_t kBufferSize = SerialPort::kBufferSize;
  static constexpr uint32_t kFeedBatch = 60;  // bytes gathered before the plug-in is fed
  static constexpr uint32_t kOpenProbeTimeoutMs = 3000;

  // The walk over the program's plug-in manager.
  static PluginWalker ManagerWalker();

  explicit GpsPort(PluginWalker walker = ManagerWalker());
  ~GpsPort() override;

  // The serial port's read mode (SerialPort::SetMode), for the next open.
  void SetReadMode(uint32_t mode);
  // Opens "COM<port>:" at `baud` and offers a sample of the stream to each active PROTOCOL
  // plug-in in load order; the first that recognises it becomes the provider and the feeding
  // thread starts. An inactive PROTOCOL plug-in ends the search. False (port closed) when
  // none recognised the stream within probeTimeoutMs, or baud is 0.
  bool OpenAndDetect(uint32_t port, uint32_t baud, uint32_t probeTimeoutMs);
  bool Open(uint32_t port, uint32_t baud) { return OpenAndDetect(port, baud, kOpenProbeTimeoutMs); }
  // Makes the first active PROVIDER plug-in that accepts activation the provider (no port).
  bool ActivateProvider();

  // The provider's newest fix / satellite table; 0 when there is no provider or nothing new.
  int32_t GetPosition(GpsFix* fix);
  int32_t GetSatellites(SatelliteInfo* table, int32_t* count);

  // Port and rate of the last successful probe (0 until then) and the provider.
  uint32_t PortNumber() const { return port_; }
  uint32_t BaudRate() const { return baud_; }
  PluginDescriptor* Provider() const { return provider_; }
  SerialPort& Serial() { return *serial_; }

 protected:
  uint32_t Run() override;

 private:
  PluginWalker walker_;
  std::unique_ptr<SerialPort> serial_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t port_ = 0;
  uint32_t baud_ = 0;
  // Written only while the feeding thread is stopped; the thread reads it.
  PluginDescriptor* provider_ = nullptr;
};

}  // namespace nivalo
