/*
 * Checks a table that maps caption keys to translated texts and also holds the letter masks of an
 * on-screen keypad, both read from one language file. A lookup hands back either a stored caption
 * or the caller's own pointer, so untranslated text passes straight through. The last test uses
 * the table shared by the whole process, while the others build their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/translator.h"
#include "xml_test_util.h"

namespace nivalo {

namespace {

using xml_test::ProgramFolder;
using xml_test::Utf8;

// The key may stand in an attribute called id or key. The first mask names no button and has to
// vanish together with its caption.
const char16_t kLanguageXml[] = uR"(<?xml version="1.0" encoding="UTF-16"?>
<translate>
  <language>Русский</language>
  <tokens>
    <token id="_loading_favorites_">Загрузка избранного</token>
    <token key="_two_lines_">Маршрут|построен</token>
    <token id="_twice_">first</token>
    <token id="_twice_">second</token>
    <token>no key</token>
    <token id="">empty key</token>
    <token id="_amp_">A &amp; B</token>
  </tokens>
  <masks>
    <phonekeyboard>
      <mask btn_caption="ignored">no button yet</mask>
      <mask btn_name="fsbtn_1" btn_caption="1 АБВГ" other="x">абвг</mask>
      <mask btn_name="fsbtn_2">деёж</mask>
      <mask btn_name="fsbtn_3" btn_caption="3 ЗИЙК">зийк</mask>
    </phonekeyboard>
  </masks>
</translate>
)";

class TranslatorTest : public ::testing::Test {
 protected:
  int Load(const std::string& bytes) { return table.Load(folder.Write("russian.xml", bytes)); }
  ProgramFolder folder;
  Translator table;
};

TEST_F(TranslatorTest, TokensAndKeypadMasksInBothEncodings) {
  // A fresh table for each encoding, so that the counts cannot include tokens or masks left by the
  // previous round.
  for (const std::string& bytes : {xml_test::Utf16Le(kLanguageXml), Utf8(kLanguageXml)}) {
    Translator t;
    ASSERT_EQ(t.Load(folder.Write("lang.xml", bytes)), 1);
    EXPECT_EQ(std::u16string(t.Translate(u"_loading_favorites_")), u"Загрузка избранного");
    // The bar in the file stands for a line break in the caption.
    EXPECT_EQ(std::u16string(t.Translate(u"_two_lines_")), u"Маршрут\nпостроен");
    EXPECT_EQ(std::u16string(t.Translate(u"_twice_")), u"second");
    EXPECT_EQ(std::u16string(t.Translate(u"_amp_")), u"A & B");
    // Seven tokens shrink to four keys: two have no usable key, and the second "_twice_" replaces
    // the first.
    EXPECT_EQ(t.size(), 4u);  // the tokens without a key are ignored
    // The second mask has no caption of its own: it carries the first one's.
    EXPECT_THAT(t.masks(), ::testing::ElementsAre(KeypadMask{u"fsbtn_1", u"1 АБВГ", u"абвг"},
                                                  KeypadMask{u"fsbtn_2", u"1 АБВГ", u"деёж"},
                                                  KeypadMask{u"fsbtn_3", u"3 ЗИЙК", u"зийк"}));
  }
}

TEST_F(TranslatorTest, UnknownTextComesBackAsTheSamePointer) {
  ASSERT_EQ(Load(Utf8(kLanguageXml)), 1);
  const char16_t* text = u"_not_a_key_";
  // Pointers are compared, not texts: on a miss the result is the argument itself, so it lives
  // only as long as the caller's string.
  EXPECT_EQ(table.Translate(text), text);
  EXPECT_EQ(table.Translate(nullptr), nullptr);
  const char16_t* caption = table.Translate(u"_twice_");
  EXPECT_EQ(table.Translate(u"_twice_"), caption);  // the stored caption, stable
}

TEST_F(TranslatorTest, MalformedFileKeepsWhatWasReadAndLogs) {
  // The second token is cut off by the wrong end tag before its own, so its text is not stored,
  // while the first token was already complete.
  EXPECT_EQ(Load(Utf8(u"<translate><tokens><token id=\"_a_\">А</token>\n"
                      u"<token id=\"_b_\">Б</tokens></translate>")),
            0);
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr("Parse error at line 2: mismatched tag"));
  EXPECT_EQ(std::u16string(table.Translate(u"_a_")), u"А");
  const char16_t* b = u"_b_";
  EXPECT_EQ(table.Translate(b), b);
  EXPECT_TRUE(table.masks().empty());
}

TEST_F(TranslatorTest, MissingFileLeavesAnEmptyTable) {
  EXPECT_EQ(table.Load(folder.Path("none.xml")), 0);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.masks().empty());
}

// The first check needs a process in which nothing has loaded the shared table yet, and the load
// below stays in force after this test.
TEST_F(TranslatorTest, InstanceIsOneObject) {
  // Before the language file is read every caption is its own key; once start-up loads the file
  // into the program's table, every caller translates with it, and a caption stays valid.
  EXPECT_EQ(std::u16string(TranslatorInstance().Translate(u"_twice_")), u"_twice_");
  ASSERT_EQ(TranslatorInstance().Load(folder.Write("russian.xml", Utf8(kLanguageXml))), 1);
  const char16_t* caption = TranslatorInstance().Translate(u"_loading_favorites_");
  EXPECT_EQ(std::u16string(caption), u"Загрузка избранного");
  EXPECT_EQ(TranslatorInstance().Translate(u"_loading_favorites_"), caption);
  EXPECT_EQ(TranslatorInstance().size(), 4u);
  EXPECT_EQ(TranslatorInstance().masks().size(), 3u);
}

}  // namespace

}  // namespace nivalo
