/*
 * Keeps plugin parameters in a two-level map, from plugin name to key to value, filled from an XML
 * file or through SetParam. While a file is parsed, OnStartElement and OnEndElement share
 * current_, which points to the section of the open plugin element and is null outside one; param
 * elements store their values through it.
 */
#include "app/plugin_config.h"

#include "app/text_util.h"

namespace nivalo {

namespace {

const XmlTag kPluginConfigTags[] = {
    {u"plugins_config", 1, PluginConfig::kRootCode},
    {u"plugin", 2, PluginConfig::kPluginCode},
    {u"param", 3, PluginConfig::kParamCode},
    {nullptr, 0, -1},
};

}  // namespace

PluginConfig::PluginConfig() : XmlHandler(kPluginConfigTags) {}

// `folder` must end with a separator, as the file name is appended directly. Existing sections are
// not emptied: loaded values overwrite equal keys and the rest stay, so call Clear first for a
// fresh start.
void PluginConfig::Load(std::u16string_view folder) {
  std::u16string path(folder);
  path += u"plugins_config.xml";
  current_ = nullptr;
  XmlLoadFile(this, path, platform::bound::kSettings);
  // A file that breaks off inside a plugin element would otherwise leave its section open.
  current_ = nullptr;
}

bool PluginConfig::GetParam(std::u16string_view plugin, std::u16string_view key,
                            const char16_t** value) const {
  auto section = sections_.find(plugin);
  if (section == sections_.end()) return false;
  auto param = section->second.find(key);
  if (param == section->second.end()) return false;
  // The pointer refers to the stored string, so it must not be used after that parameter is
  // changed or Clear is called. A null `value` merely tests for presence.
  if (value != nullptr) *value = param->second.c_str();
  return true;
}

void PluginConfig::SetParam(std::u16string_view plugin, std::u16string_view key,
                            std::u16string_view value) {
  auto section = sections_.find(plugin);
  if (section == sections_.end()) section = sections_.emplace(std::u16string(plugin), Section()).first;
  auto param = section->second.find(key);
  if (param == section->second.end()) {
    section->second.emplace(std::u16string(key), std::u16string(value));
  } else {
    param->second.assign(value);
  }
}

void PluginConfig::Clear() {
  sections_.clear();
  // current_ points into the map just emptied, so it has to be dropped with it.
  current_ = nullptr;
}

void PluginConfig::OnStartElement(int32_t code, const char16_t* const* attributes) {
  if (code == kPluginCode) {
    // Only a first attribute called "name" with a value opens a section.
    current_ = nullptr;
    if (attributes != nullptr && attributes[0] != nullptr && TextView(attributes[0]) == u"name" &&
        !TextView(attributes[1]).empty()) {
      std::u16string_view name = TextView(attributes[1]);
      auto section = sections_.find(name);
      // A plugin name that occurs again reopens its existing section, so the parameters of both
      // elements are merged.
      if (section == sections_.end()) section = sections_.emplace(std::u16string(name), Section()).first;
      current_ = &section->second;
    }
  } else if (code == kParamCode) {
    const char16_t* key = nullptr;
    const char16_t* value = nullptr;
    // Attributes come as name and value pointers in turn, ended by a null name; their order does
    // not matter here.
    for (const char16_t* const* a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
      if (TextView(a[0]) == u"name") key = a[1];
      if (TextView(a[0]) == u"value") value = a[1];
    }
    // Parameters outside a named plugin are ignored, and a repeated key keeps the last value.
    if (key != nullptr && value != nullptr && current_ != nullptr) (*current_)[key] = value;
  }
}

void PluginConfig::OnEndElement(int32_t code) {
  if (code == kPluginCode) current_ = nullptr;
}

}  // namespace nivalo
