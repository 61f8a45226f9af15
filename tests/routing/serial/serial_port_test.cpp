#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_device.h"
#include "routing/serial_port.h"
#include "serial_test_support.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

using serial_test::ComMapping;
using serial_test::Eventually;
using serial_test::FakeReceiver;

constexpr uint32_t kPort = 3;

// Byte i is seed + 7i + i/251, cut to 8 bits. Without the last term the pattern would repeat every
// 256 bytes; with it and seed 1, byte 0 is 1 but byte 256 is 2, so a lost or doubled block of 256
// shows in a comparison.
std::string Pattern(size_t size, uint8_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char(uint8_t(seed + i * 7 + i / 251));
  return s;
}

// Asks only for what is still missing, so bytes beyond size stay in the port. On a line gone quiet
// the result is short once Eventually gives up, and the caller's comparison fails. Size must not
// exceed kBufferSize, the length of buf.
std::string ReadAll(SerialPort& port, size_t size) {
  std::string out;
  std::vector<uint8_t> buf(SerialPort::kBufferSize);
  Eventually([&] {
    uint32_t n = port.ReadWithTimeout(buf.data(), uint32_t(size - out.size()), 50);
    out.append(reinterpret_cast<char*>(buf.data()), n);
    return out.size() >= size;
  });
  return out;
}

// A FIFO standing in for the line: one write of up to PIPE_BUF bytes arrives whole.
class FifoLine {
 public:
  explicit FifoLine(uint32_t port) {
    path_ = folder_.Path("gps.fifo");
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    // Opening for reading and writing succeeds with no reader present, where a non-blocking
    // write-only open of a FIFO fails. It also keeps a writer on the FIFO, so the port does not
    // see end of file.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
    mapping_ = std::make_unique<ComMapping>(port, path_);
  }
  ~FifoLine() { ::close(fd_); }
  void Send(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 4096) {
      std::string piece = bytes.substr(at, 4096);
      // A non-blocking write of up to 4096 bytes goes in whole or fails. 16000 bytes go as three
      // pieces of 4096 and one of 3712. A failure here leaves Send only; the calling test carries
      // on.
      ASSERT_EQ(::write(fd_, piece.data(), piece.size()), ssize_t(piece.size()));
    }
  }

 private:
  testing_support::TempFolder folder_;
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<ComMapping> mapping_;
};

// ---- The device layer -------------------------------------------------------------------

TEST(SerialDevice, ComPortsMapToTheEnvironmentElseToTheDevicesPresent) {
  std::vector<std::string> devices = platform::ListSerialDevices();
  auto rank = [](const std::string& d) {
    const char* groups[] = {"/dev/ttyACM", "/dev/ttyUSB", "/dev/rfcomm", "/dev/ttyS"};
    for (int i = 0; i < 4; ++i)
      if (d.rfind(groups[i], 0) == 0) return i;
    return 9;
  };
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_LT(rank(devices[i]), 4) << devices[i];
    if (i > 0) {
      EXPECT_LE(rank(devices[i - 1]), rank(devices[i]));
    }
    EXPECT_EQ(platform::SerialDevicePath(uint32_t(i + 1)), devices[i]);  // COM1 the first
  }
  EXPECT_EQ(platform::SerialDevicePath(uint32_t(devices.size() + 1)), "");
  EXPECT_EQ(platform::SerialDevicePath(0), "");
  {
    ComMapping com0(0, "/tmp/receiver");
    ComMapping com1(1, "/dev/pts/77");
    EXPECT_EQ(platform::SerialDevicePath(0), "/tmp/receiver");
    EXPECT_EQ(platform::SerialDevicePath(1), "/dev/pts/77");
  }
}

TEST(SerialDevice, ConfiguresTheReceiversLineSettings) {
  FakeReceiver receiver(kPort);
  platform::SerialDevice device;
  ASSERT_TRUE(device.Open(kPort));
  EXPECT_EQ(device.Path(), receiver.path());
  EXPECT_TRUE(device.HasLineSettings());
  const std::pair<uint32_t, speed_t> rates[] = {
      {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}};
  for (auto [baud, speed] : rates) {
    SCOPED_TRACE(baud);
    EXPECT_TRUE(platform::IsSupportedBaudRate(baud));
    ASSERT_TRUE(device.Configure(baud));
    // Settings reads through the fixture's own slave descriptor and still sees the port's changes,
    // because they belong to the terminal and not to one descriptor.
    struct termios t = receiver.Settings();
    EXPECT_EQ(cfgetispeed(&t), speed);
    EXPECT_EQ(cfgetospeed(&t), speed);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ISTRIP | ICRNL), 0u);  // bytes arrive unchanged
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  }
  for (uint32_t refused : {0u, 300u, 115200u}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(platform::IsSupportedBaudRate(refused));
    EXPECT_FALSE(device.Configure(refused));
    struct termios t = receiver.Settings();
    EXPECT_EQ(cfgetispeed(&t), speed_t(B57600));  // unchanged
  }
}

TEST(SerialDevice, FifoHasNothingToRefuseAndOtherFilesHaveNoLineSettings) {
  FifoLine fifo(kPort);
  platform::SerialDevice device;
  ASSERT_TRUE(device.Open(kPort));
  EXPECT_TRUE(device.HasLineSettings());
  EXPECT_TRUE(device.Configure(4800));
  {
    // This overwrites the variable the FIFO's mapping set and removes it at the end of the block;
    // the FIFO's path does not come back.
    ComMapping null(kPort, "/dev/null");
    ASSERT_TRUE(device.Open(kPort));
    EXPECT_FALSE(device.HasLineSettings());
    EXPECT_FALSE(device.Configure(4800));
  }
  ComMapping missing(kPort, "/nonexistent/tty");
  EXPECT_FALSE(device.Open(kPort));
  EXPECT_FALSE(device.IsOpen());
}

TEST(SerialDevice, CancelWaitReleasesAWaitAndDataEndsOne) {
  FakeReceiver receiver(kPort);
  platform::SerialDevice device;
  ASSERT_TRUE(device.Open(kPort));
  using Wait = platform::SerialDevice::WaitResult;
  EXPECT_EQ(device.WaitForEvent(1), Wait::TimedOut);
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = int(device.WaitForEvent(0xFFFFFFFFu)); });
  // The cancel may land before or after the thread starts to wait. Both orders give Cancelled,
  // because a cancel stays in force until RearmWait, so the test needs no sleep.
  device.CancelWait();
  waiter.join();
  EXPECT_EQ(result, int(Wait::Cancelled));
  EXPECT_EQ(device.WaitForEvent(0xFFFFFFFFu), Wait::Cancelled);  // until rearmed
  device.RearmWait();
  receiver.Send("$GP");
  EXPECT_EQ(device.WaitForEvent(0xFFFFFFFFu), Wait::Data);
  EXPECT_TRUE(Eventually([&] { return device.BytesWaiting() == 3; }));
  char buf[8];
  EXPECT_EQ(device.Read(buf, sizeof buf), 3);
  receiver.Send("GA");
  EXPECT_TRUE(Eventually([&] { return device.BytesWaiting() == 2; }));
  EXPECT_EQ(device.WaitForEvent(20, false), Wait::TimedOut);  // a pause ignores the data
}

// ---- The port ---------------------------------------------------------------------------

TEST(SerialPort, SetModeKeepsZeroAndOneAndMakesEverythingElseTwo) {
  SerialPort port;
  EXPECT_EQ(port.Mode(), 1u);
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {0xFFFFFFFF, 2}};
  for (auto [given, mode] : cases) {
    port.SetMode(given);
    EXPECT_EQ(port.Mode(), mode) << given;
  }
}

TEST(SerialPort, OpenNeedsADeviceAndLineSettingsUnlessInModeTwo) {
  SerialPort port;
  uint8_t buf[4];
  {
    ComMapping missing(kPort, "/nonexistent/tty");
    EXPECT_FALSE(port.Open(kPort, 4800));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ReadWithTimeout(buf, 4, 1000), 0u);  // closed: at once
    EXPECT_EQ(port.Read(buf, 4), 0u);
  }
  ComMapping null(kPort, "/dev/null");  // a driver that refuses GetCommState
  for (uint32_t mode : {0u, 1u}) {
    port.SetMode(mode);
    EXPECT_FALSE(port.Open(kPort, 4800)) << mode;
    EXPECT_FALSE(port.IsOpen());
  }
  port.SetMode(2);
  EXPECT_TRUE(port.Open(kPort, 4800));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.PortNumber(), kPort);
  EXPECT_EQ(port.BaudRate(), 4800u);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, DeliversTheStreamInOrderInEveryMode) {
  for (uint32_t mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    FakeReceiver receiver(kPort);
    SerialPort port;
    port.SetMode(mode);
    ASSERT_TRUE(port.Open(kPort, 4800));
    std::string stream = Pattern(3000, uint8_t(mode));
    std::string got;
    // Each piece of 700, and the last of 200, is read out before the next is sent, so the unread
    // bytes stay far below the limit at which the modes differ.
    for (size_t at = 0; at < stream.size(); at += 700) {
      std::string piece = stream.substr(at, 700);
      receiver.Send(piece);
      got += ReadAll(port, piece.size());
    }
    EXPECT_TRUE(got == stream);
  }
}

TEST(SerialPort, ReadGivesUpOnASilentLineAndTakesWhatCameAfterFiveSteps) {
  FakeReceiver receiver(kPort);
  SerialPort port;
  port.SetMode(0);
  ASSERT_TRUE(port.Open(kPort, 57600));  // 60 bytes take 10 ms a step
  uint8_t buf[64];
  EXPECT_EQ(port.Read(buf, 60), 0u);
  receiver.Send("0123456789");
  // Waiting for the count makes sure all ten bytes are buffered before Read starts; it then
  // returns the 10 present instead of the 60 asked for.
  ASSERT_TRUE(Eventually([&] { return port.Count() == 10; }));
  EXPECT_EQ(port.Read(buf, 60), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "0123456789");
  EXPECT_EQ(port.Count(), 0u);
}

TEST(SerialPort, AFullBufferDropsTheUnreadBytesInModesZeroAndOne) {
  // 16000 unread bytes plus a batch that reaches 16384 exactly: the old bytes give way.
  struct Case {
    uint32_t mode;
    size_t batch;
    bool dropped;
  };
  for (Case c : {Case{0, 383, false}, Case{0, 384, true}, Case{1, 383, false}, Case{1, 384, true}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " batch " << c.batch);
    // The FIFO makes the whole batch available at once. Were 384 split into 200 and 184, the first
    // part would count among the old bytes and be dropped too, leaving 184.
    FifoLine line(kPort);
    SerialPort port;
    port.SetMode(c.mode);
    ASSERT_TRUE(port.Open(kPort, 4800));
    std::string old = Pattern(16000, 1), batch = Pattern(c.batch, 99);
    line.Send(old);
    ASSERT_TRUE(Eventually([&] { return port.Count() == 16000; }));
    line.Send(batch);
    size_t expected = c.dropped ? c.batch : 16000 + c.batch;
    ASSERT_TRUE(Eventually([&] { return port.Count() == expected; })) << port.Count();
    EXPECT_TRUE(ReadAll(port, expected) == (c.dropped ? batch : old + batch));
  }
}

TEST(SerialPort, ModeTwoPausesWhileTheBufferIsFullAndLosesNothing) {
  FifoLine line(kPort);
  SerialPort port;
  port.SetMode(2);
  ASSERT_TRUE(port.Open(kPort, 4800));
  std::string stream = Pattern(SerialPort::kBufferSize + 100, 5);
  line.Send(stream);
  // The count must stop at the buffer size while the last 100 bytes wait in the FIFO; they come in
  // once the first read has made room.
  ASSERT_TRUE(Eventually([&] { return port.Count() == SerialPort::kBufferSize; }));
  std::string got = ReadAll(port, SerialPort::kBufferSize);
  got += ReadAll(port, 100);
  EXPECT_TRUE(got == stream);
}

TEST(SerialPort, CloseStopsTheReaderPromptlyInEveryMode) {
  FakeReceiver receiver(kPort);
  for (uint32_t mode : {0u, 1u, 2u}) {
    SerialPort port;
    port.SetMode(mode);
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(port.Open(kPort, 9600));
      // Offer does not wait and its count is ignored: the aim is only to have bytes under way when
      // the port is reopened or closed.
      receiver.Offer("$GPGGA");
      EXPECT_TRUE(port.Open(kPort, 9600));  // an open port is closed first
      port.Close();
      port.Close();  // closing a closed port does nothing
    }
    ASSERT_TRUE(port.Open(kPort, 9600));
  }  // the destructor closes an open port
}

}  // namespace

}  // namespace nivalo
