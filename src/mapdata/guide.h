// The guide: described points of interest read from "sample1.xml" in the guide folder. Each has
// two numbers (a position), a caption, text paragraphs and the name of a sound file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/xml_handler.h"

namespace nivalo {

struct PoiDescription {
  // The poi element's attributes are taken by position, not by name: the second value lands in
  // `first` and the first value in `second`.
  float first = 0.0f;
  float second = 0.0f;
  std::u16string caption;
  std::vector<std::u16string> texts;
  std::u16string sound;
  uint8_t flag = 0;
};

class PoiDescriptionReader : public XmlHandler {
 public:
  enum Code : int32_t { kPoi = 0, kCaption = 1, kText = 2, kSound = 3 };

  PoiDescriptionReader();
  ~PoiDescriptionReader() override = default;

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;

  const std::vector<PoiDescription>& Records() const { return records_; }

 private:
  PoiDescription current_;
  std::vector<PoiDescription> records_;
};

// The guide read by LoadGuide; null when none was read.
extern PoiDescriptionReader* GuideDescriptions;

// Reads `folder` + "sample1.xml" into a new GuideDescriptions (replacing any earlier one); false
// and no guide when the file is missing, unreadable or holds no poi element.
bool LoadGuide(std::u16string_view folder);
// Deletes the guide (at exit).
void FreeGuide();

}  // namespace nivalo
