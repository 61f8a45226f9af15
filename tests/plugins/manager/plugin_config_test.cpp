#include "app/plugin_config.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace nivalo {

namespace {

std::u16string Get(const PluginConfig& config, std::u16string_view plugin, std::u16string_view key) {
  const char16_t* value = nullptr;
  // The pointer is used only after a successful lookup; building a string from the initial null
  // would be undefined behaviour.
  return config.GetParam(plugin, key, &value) ? std::u16string(value) : u"<none>";
}

TEST(PluginConfig, ReadsSectionsByTheirFirstNameAttribute) {
  testing_support::TempFolder folder;
  // SKIPPED puts vendor before name, so its section cannot be found by that name. The two HERALD
  // sections add up to one set of keys, and the bytes D0 B4 are UTF-8 for U+0434.
  folder.WriteFile("plugins_config.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<plugins_config>\n"
                   "  <plugin name=\"HERALD\">\n"
                   "    <param name=\"isactive\" value=\"false\"/>\n"
                   "    <param value=\"v2\" name=\"key\"/>\n"
                   "    <param name=\"key\" value=\"v3\"/>\n"
                   "    <param name=\"novalue\"/>\n"
                   "  </plugin>\n"
                   "  <plugin vendor=\"x\" name=\"SKIPPED\"><param name=\"a\" value=\"b\"/></plugin>\n"
                   "  <param name=\"outside\" value=\"1\"/>\n"
                   "  <plugin name=\"HERALD\"><param name=\"more\" value=\"\xD0\xB4\"/></plugin>\n"
                   "</plugins_config>\n");
  PluginConfig config;
  config.Load(folder.device());
  EXPECT_EQ(Get(config, u"HERALD", u"isactive"), u"false");
  EXPECT_EQ(Get(config, u"HERALD", u"key"), u"v3");  // a later equal key replaces the value
  EXPECT_EQ(Get(config, u"HERALD", u"novalue"), u"<none>");
  EXPECT_EQ(Get(config, u"HERALD", u"more"), u"\u0434");
  EXPECT_EQ(Get(config, u"SKIPPED", u"a"), u"<none>");
  EXPECT_EQ(Get(config, u"HERALD", u"outside"), u"<none>");
  EXPECT_EQ(Get(config, u"herald", u"isactive"), u"<none>");  // names are case-sensitive
}

TEST(PluginConfig, MalformedFileKeepsWhatWasReadBeforeTheError) {
  testing_support::TempFolder folder;
  // Section A is closed before the mismatched </oops> tag stops the parser, so its value must
  // survive.
  folder.WriteFile("plugins_config.xml",
                   "<plugins_config><plugin name=\"A\"><param name=\"isactive\" value=\"false\"/>"
                   "</plugin><plugin name=\"B\"><param name=\"isactive\" value=\"false\"></oops>");
  PluginConfig config;
  config.Load(folder.device());
  EXPECT_EQ(Get(config, u"A", u"isactive"), u"false");
}

TEST(PluginConfig, MissingFileLeavesItEmptyAndSetParamCreatesOrReplaces) {
  testing_support::TempFolder folder;
  PluginConfig config;
  config.Load(folder.device());
  EXPECT_EQ(Get(config, u"A", u"k"), u"<none>");
  config.SetParam(u"A", u"k", u"1");
  const char16_t* first = nullptr;
  ASSERT_TRUE(config.GetParam(u"A", u"k", &first));
  // Callers may keep the pointer GetParam gave them, so adding a key must not move or free the
  // values of others.
  config.SetParam(u"A", u"other", u"x");
  EXPECT_EQ(std::u16string(first), u"1");  // other keys leave a handed-out value alone
  config.SetParam(u"A", u"k", u"2");
  EXPECT_EQ(Get(config, u"A", u"k"), u"2");
}

}  // namespace

}  // namespace nivalo
