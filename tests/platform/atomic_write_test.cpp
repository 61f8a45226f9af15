// The atomic writer against writers killed mid-write and writers racing each other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/bounded_wait.h"
#include "support/temp_folder.h"

namespace nivalo {

using testing_support::TempFolder;

namespace {

// A content that can only be read back whole: `generation` repeated over several flushes of the
// writer, with a marker at the end.
std::string Content(int generation) {
  std::string s(200000 + generation % 7 * 1000, char('a' + generation % 26));
  for (size_t i = 0; i < s.size(); i += 4096) s[i] = char('0' + generation % 10);
  return s + "#end" + std::to_string(generation);
}

// Forks a child that writes `content` to `path` through the atomic writer and exits.
pid_t StartWriter(const std::u16string& path, const std::string& content) {
  pid_t pid = ::fork();
  if (pid == 0) {
    platform::AtomicFileWriter w;
    bool ok = w.Open(path);
    // Several small writes, so a kill lands between flushes as well as inside them.
    for (size_t at = 0; ok && at < content.size(); at += 30000)
      ok = w.Write(content.data() + at, std::min<size_t>(30000, content.size() - at));
    ok = ok && w.Commit();
    ::_exit(ok ? 0 : 1);
  }
  return pid;
}

std::vector<std::string> FolderNames(const TempFolder& t) {
  std::vector<std::string> names;
  for (auto& e : platform::FindFiles(t.device() + u"*")) {
    names.emplace_back(e.name.begin(), e.name.end());
  }
  return names;
}

}  // namespace

TEST(AtomicWrite, KilledWritersLeaveTheOldOrTheNewFileWhole) {
  TempFolder t;
  const std::u16string path = t.device() + u"config.xml";
  ASSERT_TRUE(platform::WriteFileAtomically(path, Content(0).data(), Content(0).size()));
  std::string current = Content(0);
  std::mt19937 rng(16);
  int generation = 0;
  int replaced = 0, kept = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Every fourth round two writers race; each is killed after a random time, or finishes.
    int writers = round % 4 == 3 ? 2 : 1;
    std::vector<std::string> contents;
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
      contents.push_back(Content(++generation));
      pids.push_back(StartWriter(path, contents.back()));
      ASSERT_GT(pids.back(), 0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);

    std::string now = t.ReadFile("config.xml");
    bool whole = now == current;
    for (const std::string& c : contents) whole = whole || now == c;
    ASSERT_TRUE(whole) << "torn file of " << now.size() << " bytes";
    (now == current ? kept : replaced)++;
    current = now;
  }
  // Both outcomes occurred, so the kills landed before and after the rename.
  EXPECT_GT(kept, 0);
  EXPECT_GT(replaced, 0);

  // A clean write removes what the killed writers left behind.
  ASSERT_TRUE(platform::WriteFileAtomically(path, "done", 4));
  EXPECT_EQ(t.ReadFile("config.xml"), "done");
  EXPECT_EQ(FolderNames(t), std::vector<std::string>{"config.xml"});
}

TEST(AtomicWrite, WritersInFlightKeepTheirTemporariesAndLeftoversOfOtherFilesStay) {
  TempFolder t;
  const std::u16string path = t.device() + u"config.xml";
  // A leftover of a writer in a process that no longer exists.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  t.WriteFile("config.xml.tmp~" + std::to_string(dead) + ".1", "stale");
  // A temporary of a live writer in another process, locked as the writer locks it.
  pid_t live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string liveName = "config.xml.tmp~" + std::to_string(live) + ".1";
  t.WriteFile(liveName, "in flight");
  // Another file's leftover is not this writer's business.
  t.WriteFile("other.xml.tmp~" + std::to_string(dead) + ".1", "other");

  platform::AtomicFileWriter inFlight;  // this process's own writer, still open
  ASSERT_TRUE(inFlight.Open(path));
  ASSERT_TRUE(platform::WriteFileAtomically(path, "new", 3));
  std::vector<std::string> names = FolderNames(t);
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);

  std::set<std::string> left(names.begin(), names.end());
  EXPECT_EQ(left.count("config.xml"), 1u);
  EXPECT_EQ(left.count(liveName), 1u) << "a live writer's temporary was removed";
  EXPECT_EQ(left.count("other.xml.tmp~" + std::to_string(dead) + ".1"), 1u);
  EXPECT_EQ(left.count("config.xml.tmp~" + std::to_string(dead) + ".1"), 0u) << "stale leftover kept";
  EXPECT_EQ(left.size(), 4u) << "this process's open writer lost its temporary";
  inFlight.Abort();
  EXPECT_EQ(t.ReadFile("config.xml"), "new");
}

TEST(AtomicWrite, ThreadsWritingOneFileAtOnceLeaveOneWholeVersion) {
  TempFolder t;
  const std::u16string path = t.device() + u"config.xml";
  std::vector<std::thread> threads;
  for (int i = 1; i <= 4; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 10; ++k) {
        std::string c = Content(i * 100 + k);
        EXPECT_TRUE(platform::WriteFileAtomically(path, c.data(), c.size()));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::string now = t.ReadFile("config.xml");
  bool whole = false;
  for (int i = 1; i <= 4; ++i) whole = whole || now == Content(i * 100 + 9);
  EXPECT_TRUE(whole) << "the last version of some writer, whole";
  EXPECT_EQ(FolderNames(t), std::vector<std::string>{"config.xml"});
}

}  // namespace nivalo

namespace nivalo {
namespace {

// A path that is a symbolic link (relative or absolute, through another link, or naming a file
// not made yet) is written through it: the file at the end of the links is replaced in its own
// folder, every link stays as it was, and a dead writer's leftover of that file is removed.
TEST(AtomicWrite, APathThatIsASymbolicLinkIsWrittenThroughIt) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name in program/, what it names
    bool targetThere;
  } cases[] = {
      {"a relative link", {{"list", "../card/list"}}, true},
      {"an absolute link", {{"list", "@card/list"}}, true},
      {"a link to a link", {{"list", "middle"}, {"middle", "../card/list"}}, true},
      {"a link to a file not made yet", {{"list", "../card/list"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder t;
    t.MakeDir("program");
    t.MakeDir("card");
    if (c.targetThere) t.WriteFile("card/list", "old");
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string stale = "card/list.tmp~" + std::to_string(dead) + ".1";
    t.WriteFile(stale, "stale");
    for (const auto& [name, to] : c.links) {
      const std::string named = to[0] == '@' ? t.Path(to.substr(1)) : to;
      ASSERT_EQ(::symlink(named.c_str(), t.Path("program/" + name).c_str()), 0);
    }
    ASSERT_TRUE(platform::WriteFileAtomically(t.device() + u"program\\list", "new", 3));
    EXPECT_EQ(t.ReadFile("card/list"), "new");
    for (const auto& [name, to] : c.links) {
      struct stat st;
      ASSERT_EQ(::lstat(t.Path("program/" + name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
    EXPECT_FALSE(platform::FileExists(platform::DevicePath(t.Path(stale))));
    size_t inCard = 0;
    for (const auto& e : platform::FindFiles(t.device() + u"card\\*"))
      inCard += e.name.empty() ? 0 : 1;
    EXPECT_EQ(inCard, 1u);
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// The lock a merge holds on a list: another holder of the same lock is kept out while it is
// held and let in once it is released; it is never taken on what is not a regular file, and
// taking it never blocks on one (a FIFO in the list's place, which nothing opens for writing).
// Each attempt is waited for 5 s at most; one still waiting then fails the test and is released
// (the holder lets go, a writer opens the FIFO).
TEST(FileLock, KeepsOtherHoldersOutAndNeverBlocksOnWhatIsNotARegularFile) {
  using testing_support::ReturnsWithin;
  constexpr std::chrono::seconds kBound(5);
  TempFolder t;
  t.WriteFile("list", "text");
  const std::string path = t.Path("list");
  auto otherCanLock = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return locked;
  };
  {
    platform::FileLock lock;
    ASSERT_TRUE(lock.Lock(t.device() + u"list", 0));
    EXPECT_FALSE(otherCanLock());
    // A second holder waits, and without a wait gives up.
    platform::FileLock second;
    bool taken = true;
    EXPECT_TRUE(ReturnsWithin(
        kBound, "a lock asked for without a wait, while another holds it",
        [&] { taken = second.Lock(t.device() + u"list", 0); }, [&] { lock.Unlock(); }));
    EXPECT_FALSE(taken);
    lock.Unlock();
    EXPECT_TRUE(otherCanLock());
    EXPECT_TRUE(ReturnsWithin(kBound, "a lock no one holds",
                              [&] { taken = second.Lock(t.device() + u"list", 0); }));
    EXPECT_TRUE(taken);
  }
  EXPECT_TRUE(otherCanLock());
  ASSERT_EQ(::mkfifo(t.Path("fifo").c_str(), 0644), 0);
  platform::FileLock lock;
  bool taken = true;
  EXPECT_TRUE(ReturnsWithin(
      kBound, "a lock on a named pipe that nothing writes",
      [&] { taken = lock.Lock(t.device() + u"fifo", 0); },
      [&] {
        const int fd = ::open(t.Path("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }));
  EXPECT_FALSE(taken);
  EXPECT_FALSE(lock.Lock(t.device() + u"missing", 0));
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// A holder that follows the lock protocol puts a new file in the list's place before it lets
// go: the lock waited for is then taken on the file the name holds now, not on the old one that
// nobody writes any more. A lock that stays held past the wait is said to have done so.
TEST(FileLock, HavingWaitedItHoldsTheFileTheNameHoldsNow) {
  TempFolder t;
  t.WriteFile("list", "old");
  const std::string path = t.Path("list");
  const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  {
    platform::FileLock lock;
    EXPECT_FALSE(lock.Lock(t.device() + u"list", 30));
    EXPECT_TRUE(lock.TimedOut());
  }
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t.WriteFile("list.new", "new");
    ASSERT_EQ(::rename(t.Path("list.new").c_str(), path.c_str()), 0);
    ::close(held);
  });
  platform::FileLock lock;
  const bool locked = lock.Lock(t.device() + u"list", 5000);
  holder.join();
  ASSERT_TRUE(locked);
  EXPECT_FALSE(lock.TimedOut());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the file the name holds is not locked";
  ::close(fd);
}

}  // namespace
}  // namespace nivalo
