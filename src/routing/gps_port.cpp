/*
 * Gets positions from a plug-in chosen in one of two ways: by probing a serial port with the
 * PROTOCOL plug-ins, or by activating a PROVIDER one. Position and satellite queries then go to
 * that plug-in. Probe and feeding thread share the port and the buffer, so OpenAndDetect stops the
 * thread first and starts it only after the provider is set.
 */
#include "routing/gps_port.h"

#include <algorithm>

#include "app/plugin_manager.h"
#include "app/tracer.h"

namespace nivalo {

namespace {

// The feeding thread looks at its stop flag at least this often.
constexpr uint32_t kFeedWaitMs = 10;

void CallEntry(PluginEntry entry, PluginDescriptor* descriptor) {
  if (entry) entry(descriptor);
}

}  // namespace

WorkerThread::~WorkerThread() { Stop(); }

void WorkerThread::Start() {
  // Cleared before the thread exists; a flag left set by an earlier Stop would end Run at once.
  stop_ = false;
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void WorkerThread::Stop() {
  stop_ = true;
  // Blocks until Run returns, so the thread must not call Stop on itself. Without a thread there
  // is nothing to join, which makes a repeated Stop harmless.
  if (thread_.joinable()) thread_.join();
}

PluginWalker GpsPort::ManagerWalker() {
  return [](uint32_t kind, int32_t* index, bool* active) {
    return PluginManagerInstance().FindNextOfKind(kind, index, active);
  };
}

GpsPort::GpsPort(PluginWalker walker)
    : walker_(std::move(walker)),
      serial_(std::make_unique<SerialPort>()),
      buffer_(std::make_unique<uint8_t[]>(kBufferSize)) {}

GpsPort::~GpsPort() {
  Stop();  // the feeding thread ends before the port and buffer it uses go
  serial_.reset();
}

void GpsPort::SetReadMode(uint32_t mode) { serial_->SetMode(mode); }

bool GpsPort::OpenAndDetect(uint32_t port, uint32_t baud, uint32_t probeTimeoutMs) {
  Stop();
  if (baud == 0) return false;
  if (!serial_->Open(port, baud)) {
    serial_->Close();
    return false;
  }
  int32_t index = 0;
  bool active = false;
  while (PluginDescriptor* plugin = walker_(kPluginProtocol, &index, &active)) {
    if (!active) break;
    CallEntry(plugin->activate, plugin);
    // The sample size comes from the plug-in: it is kept within the probe buffer.
    int32_t wanted = plugin->sampleSize ? plugin->sampleSize() : 0;
    // A size of 0 or less skips both the read and detect, so such a plug-in is passed over. The
    // time limit applies to each plug-in's read anew, so waits add up on a silent port.
    uint32_t n = uint32_t(std::clamp<int32_t>(wanted, 0, int32_t(kBufferSize)));
    uint32_t got = n ? serial_->ReadWithTimeout(buffer_.get(), n, probeTimeoutMs) : 0;
    if (got > 0 && plugin->detect && plugin->detect(buffer_.get(), int32_t(got)) != 0) {
      port_ = port;
      provider_ = plugin;
      baud_ = serial_->BaudRate();
      Start();
      return true;
    }
    // Only the plug-in that recognised the stream stays activated; its successor gets a fresh
    // sample, not these bytes.
    CallEntry(plugin->deactivate, plugin);
  }
  serial_->Close();
  return false;
}

bool GpsPort::ActivateProvider() {
  int32_t index = 0;
  bool active = false;
  while (PluginDescriptor* plugin = walker_(kPluginProvider, &index, &active)) {
    if (!active) continue;
    // A plug-in without an activate entry counts as refusing, as does one returning 0; the walk
    // then goes on.
    if (plugin->activate && plugin->activate(plugin) != 0) {
      provider_ = plugin;
      TracerPrintfW(1, u"Activated provider: %s\n", plugin->name ? plugin->name : u"");
      return true;
    }
    CallEntry(plugin->deactivate, plugin);
  }
  return false;
}

int32_t GpsPort::GetPosition(GpsFix* fix) {
  if (!provider_ || !provider_->getPosition) return 0;
  return provider_->getPosition(fix);
}

int32_t GpsPort::GetSatellites(SatelliteInfo* table, int32_t* count) {
  if (!provider_ || !provider_->getSatellites) return 0;
  return provider_->getSatellites(table, count);
}

uint32_t GpsPort::Run() {
  while (!StopRequested()) {
    // Woken as soon as the batch is there; the time limit keeps the stop flag looked at.
    uint32_t count = serial_->WaitForCount(kFeedBatch, kFeedWaitMs);
    // A smaller count is left unread until the batch fills; a larger one is read whole.
    if (count < kFeedBatch) continue;
    uint32_t got = serial_->Read(buffer_.get(), count);
    if (got > 0 && provider_ && provider_->feedBytes) provider_->feedBytes(buffer_.get(), got);
  }
  return 0;
}

}  // namespace nivalo
