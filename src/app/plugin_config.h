// The per-plug-in parameters of "plugins_config.xml": read once at start-up, held in memory for
// the whole run and served to the plug-ins through HostGetParam and HostSetParam. Values set
// while the program runs live in memory only; the file is never written.
//
//   <plugins_config>
//     <plugin name="TRAILKEEP"> <param name="isactive" value="true"/> ... </plugin>
//   </plugins_config>
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "app/xml_handler.h"

namespace nivalo {

class PluginConfig : public XmlHandler {
 public:
  enum Code : int32_t { kRootCode = 0, kPluginCode = 1, kParamCode = 2 };

  PluginConfig();

  // Reads folder + "plugins_config.xml"; a missing file leaves the parameters as they are.
  void Load(std::u16string_view folder);
  // True when both are present; *value then points at the stored value, valid until that value
  // is changed.
  bool GetParam(std::u16string_view plugin, std::u16string_view key, const char16_t** value) const;
  // Creates the plug-in's section and the parameter when absent, else replaces the value.
  void SetParam(std::u16string_view plugin, std::u16string_view key, std::u16string_view value);
  void Clear();

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;

 private:
  using Section = std::map<std::u16string, std::u16string, std::less<>>;
  std::map<std::u16string, Section, std::less<>> sections_;
  Section* current_ = nullptr;  // the section of the open `plugin` element, if any
};

}  // namespace nivalo
