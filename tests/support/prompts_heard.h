// What the WAV sink recorded, told back as the prompts that were played: every prompt file of
// a program folder is decoded as the sound player decodes it, and the recording is read as
// those files' sound back to back. The player writes each file's sound whole and in order, so
// the recording is an exact concatenation; anything else in it is sound that no prompt made.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "routing/sound_player.h"

namespace nivalo::testing_support {

class PromptEar {
 public:
  // The prompts of these folders ("sound/route", "sound/Warn" of a program folder), each named
  // by its file name without ".ogg".
  explicit PromptEar(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
      if (!std::filesystem::is_directory(folder)) continue;
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() != ".ogg") continue;
        Prompt p{e.path().stem().string(), Decode(e.path().string())};
        if (!p.pcm.empty()) prompts_.push_back(std::move(p));
      }
    }
    // The longest first: a prompt whose sound began another's would otherwise hide it.
    std::sort(prompts_.begin(), prompts_.end(),
              [](const Prompt& a, const Prompt& b) { return a.pcm.size() > b.pcm.size(); });
    for (size_t i = 1; i < prompts_.size(); ++i)
      EXPECT_NE(prompts_[i - 1].pcm, prompts_[i].pcm)
          << prompts_[i - 1].name << " and " << prompts_[i].name << " sound the same";
  }
  // The prompts of a program folder.
  static PromptEar OfFolder(const std::string& programFolder) {
    return PromptEar({programFolder + "/sound/route", programFolder + "/sound/Warn"});
  }
  size_t size() const { return prompts_.size(); }

  // The prompts a WAV file of the sink holds, in the order played. A prompt still being
  // written (the recording read while the program runs, or ended with it) is left out; sound
  // that begins no prompt ends the list with "?".
  std::vector<std::string> Heard(const std::string& wav) const {
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> heard;
    if (bytes.size() < 44) return heard;
    // The header's size is written after the sound: it never counts a half-written buffer.
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t declared = size_t(h[40]) | size_t(h[41]) << 8 | size_t(h[42]) << 16 |
                            size_t(h[43]) << 24;
    const size_t end = 44 + std::min(declared, bytes.size() - 44);
    for (size_t at = 44; at < end;) {
      const Prompt* whole = nullptr;
      bool begun = false;
      for (const Prompt& p : prompts_) {
        const size_t n = std::min(p.pcm.size(), end - at);
        if (std::memcmp(bytes.data() + at, p.pcm.data(), n) != 0) continue;
        if (n == p.pcm.size()) {
          whole = &p;
          break;
        }
        begun = true;
      }
      if (!whole) {
        if (!begun) heard.push_back("?");
        break;
      }
      heard.push_back(whole->name);
      at += whole->pcm.size();
    }
    return heard;
  }

 private:
  struct Prompt {
    std::string name;
    std::string pcm;
  };
  static std::string Decode(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    OggStream stream;
    if (!stream.OpenFile(file)) return {};
    std::string pcm;
    const auto chunk = std::make_unique<uint8_t[]>(OggStream::kChunkSize);
    const std::atomic<bool> stop{false};
    while (!stream.Ended()) {
      const uint32_t filled = stream.FillChunk(chunk.get(), stop);
      pcm.append(reinterpret_cast<const char*>(chunk.get()), filled);
    }
    return pcm;
  }

  std::vector<Prompt> prompts_;
};

// How often `name` was heard.
inline int Times(const std::vector<std::string>& heard, const std::string& name) {
  return int(std::count(heard.begin(), heard.end(), name));
}

// The prompts heard, for a failure message.
inline std::string Said(const std::vector<std::string>& heard) {
  std::string s;
  for (const std::string& name : heard) s += (s.empty() ? "" : " ") + name;
  return "heard: " + (s.empty() ? std::string("nothing") : s);
}

// `phrase` was heard whole, its prompts one after another.
inline bool HeardPhrase(const std::vector<std::string>& heard,
                        const std::vector<std::string>& phrase) {
  return std::search(heard.begin(), heard.end(), phrase.begin(), phrase.end()) != heard.end();
}

}  // namespace nivalo::testing_support
