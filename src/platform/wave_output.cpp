/*
 * Derives the computed fields of a PCM format and turns a textual choice into a wave output back
 * end. The environment value, or the default, goes through the same parser as an explicit choice
 * and is looked up in one table. That table also supplies the error text, so a new row is both
 * selectable and listed.
 */
#include "platform/wave_output.h"

#include <cstdlib>

namespace platform {

PcmFormat PcmFormat::Make(uint16_t channels, uint32_t rate, uint16_t bits) {
  PcmFormat f;
  f.channels = channels;
  f.samplesPerSecond = rate;
  f.bitsPerSample = bits;
  f.blockAlign = uint16_t(channels * bits / 8);
  // Needs blockAlign from the line above: 2 channels of 16 bits at 44100 Hz give 4 and 176400.
  f.averageBytesPerSecond = f.blockAlign * rate;
  return f;
}

namespace {

struct WaveOutputChoice {
  const char* name;  // "wav" is written "wav:PATH"
  const char* usage;
  const char* description;
  std::unique_ptr<WaveOutput> (*create)(const std::string& argument);
};

const WaveOutputChoice kChoices[] = {
    {"sdl", "sdl", "the sound card through SDL2 audio",
     [](const std::string&) { return CreateSdlWaveOutput(); }},
    {"null", "null", "discards the sound",
     [](const std::string&) { return CreateNullWaveOutput(); }},
    {"wav", "wav:PATH", "records the sound into the WAV file PATH",
     [](const std::string& path) { return CreateWavFileWaveOutput(path); }},
};

}  // namespace

std::unique_ptr<WaveOutput> CreateWaveOutput(std::string_view choice, std::string* error) {
  std::string_view name = choice;
  std::string argument;
  // Splits at the first colon only, so a path may contain more.
  if (size_t colon = choice.find(':'); colon != std::string_view::npos) {
    name = choice.substr(0, colon);
    argument = std::string(choice.substr(colon + 1));
  }
  for (const WaveOutputChoice& c : kChoices) {
    bool wantsArgument = std::string_view(c.usage) != c.name;
    // A bare "wav" or an "sdl:x" matches no row and ends in the error.
    if (name == c.name && wantsArgument == !argument.empty()) return c.create(argument);
  }
  if (error) {
    *error = "NIVALO_AUDIO: unknown wave output \"" + std::string(choice) + "\"; valid are";
    const char* separator = " ";
    for (const WaveOutputChoice& c : kChoices) {
      *error += separator + std::string(c.usage) + " (" + c.description + ")";
      separator = ", ";
    }
  }
  return nullptr;
}

std::unique_ptr<WaveOutput> CreateWaveOutputFromEnvironment(std::string* error) {
  const char* env = std::getenv("NIVALO_AUDIO");
  return CreateWaveOutput(env && *env ? env : "sdl", error);
}

}  // namespace platform
