// The image cache: registration by lower-case name, loading on demand, permanent images,
// unloading and clearing.
#include <gtest/gtest.h>

#include "app/text_util.h"
#include "app/tracer.h"
#include "display/core/display_fixture.h"
#include "display/image_cache.h"
#include "display/images/image_builders.h"
#include "platform/text.h"
#include "support/temp_folder.h"

namespace nivalo {

using display_test::Screen;
using image_test::Bmp;
using image_test::EncodeRows;

namespace {

class ImageCacheTest : public ::testing::Test {
 protected:
  ImageCacheTest() {
    cache.SetDevice(&screen.device);
    folder.MakeDir("Skin");
    // Mixed case on disk: names are lower-cased before loading.
    Write("Skin/Btn.BMP", 0xFF0000);
    Write("Skin/Back.bmp", 0x0000FF);
  }
  void Write(const std::string& name, uint32_t colour) {
    Bmp bmp{2, 2, 24};
    bmp.pixels = EncodeRows(2, 2, 24, false, [&](int32_t, int32_t) { return colour; });
    const auto bytes = bmp.File();
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  std::u16string Name(const char16_t* relative) const { return folder.device() + relative; }

  Screen screen;
  testing_support::TempFolder folder;
  ImageCache cache;
};

TEST_F(ImageCacheTest, NamesAreRegisteredOnceIgnoringCaseAndLoadedOnFirstUse) {
  const int32_t id = cache.AddImage(Name(u"Skin\\Btn.PNG").c_str());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(cache.AddImage(Name(u"skin\\btn.png").c_str()), id);
  const int32_t btn = cache.AddImage(Name(u"SKIN\\BTN.BMP").c_str());
  EXPECT_EQ(btn, 1);
  EXPECT_EQ(cache.size(), 2u);

  EXPECT_EQ(cache.GetImage(id), nullptr);  // no such file: null every time, nothing added
  EXPECT_EQ(cache.GetImage(id), nullptr);
  EXPECT_EQ(cache.size(), 2u);
  Surface* s = cache.GetImage(btn);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->PixelAt(1, 1), 0xF800);
  EXPECT_EQ(cache.GetImage(btn), s);
  EXPECT_EQ(cache.GetImage(-1), nullptr);
  EXPECT_EQ(cache.GetImage(2), nullptr);
}

TEST_F(ImageCacheTest, UnloadDropsOnDemandImagesButKeepsTheirIdsAndPermanentImages) {
  const int32_t btn = cache.AddImage(Name(u"skin\\btn.bmp").c_str());
  ASSERT_NE(cache.GetImage(btn), nullptr);
  Surface* back = cache.LoadImage(Name(u"Skin\\Back.bmp").c_str());
  ASSERT_NE(back, nullptr);
  cache.UnloadImages();
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(back->PixelAt(0, 0), 0x001F);  // permanent: still loaded
  EXPECT_EQ(cache.LoadImage(Name(u"skin\\back.bmp").c_str()), back);
  Surface* again = cache.GetImage(btn);  // loaded again under the same id
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->PixelAt(0, 0), 0xF800);
}

TEST_F(ImageCacheTest, LoadingARegisteredNameMakesItPermanent) {
  const int32_t id = cache.AddImage(Name(u"Skin\\Back.bmp").c_str());
  Surface* loaded = cache.LoadImage(Name(u"Skin\\Back.bmp").c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(cache.GetImage(id), loaded);
  cache.UnloadImages();
  EXPECT_EQ(cache.GetImage(id), loaded);
  EXPECT_EQ(cache.size(), 1u);
}

// An image fetched by id and then loaded by name twice must stay one surface: loading it anew
// would leak the first surface or free it under its users.
TEST_F(ImageCacheTest, LoadingACachedImageAgainReusesItsSurface) {
  const int32_t id = cache.AddImage(Name(u"skin\\btn.bmp").c_str());
  Surface* fetched = cache.GetImage(id);
  ASSERT_NE(fetched, nullptr);
  Surface* first = cache.LoadImage(Name(u"Skin\\Btn.BMP").c_str());
  Surface* second = cache.LoadImage(Name(u"SKIN\\btn.bmp").c_str());
  EXPECT_EQ(first, fetched);
  EXPECT_EQ(second, fetched);
  EXPECT_EQ(cache.size(), 1u);
  cache.UnloadImages();
  EXPECT_EQ(fetched->PixelAt(0, 0), 0xF800);  // still alive and loaded
  EXPECT_EQ(cache.GetImage(id), fetched);
}

TEST_F(ImageCacheTest, FailedLoadsAreLoggedAndAddNothing) {
  const std::u16string log = folder.device() + u"tracer.txt";
  TracerOpen(log.c_str());
  EXPECT_EQ(cache.LoadImage(Name(u"skin\\none.png").c_str()), nullptr);
  TracerClose();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_NE(folder.ReadFile("tracer.txt").find("Can't load: " + platform::Utf16ToUtf8(Name(u"skin\\none.png"))),
            std::string::npos);

  ImageCache detached;
  const int32_t id = detached.AddImage(Name(u"skin\\btn.bmp").c_str());
  EXPECT_EQ(detached.GetImage(id), nullptr);
  EXPECT_EQ(detached.LoadImage(Name(u"skin\\btn.bmp").c_str()), nullptr);
}

// A skin shows one image on many buttons and draws each at every frame: a file that fails is
// tried once and named in the log once, however often and by whichever way it is asked for.
// The proof that it is not tried again: the file, mended meanwhile, still gives nothing until
// the cache is cleared.
TEST_F(ImageCacheTest, AFileThatFailsIsTriedOnceAndNamedOnce) {
  folder.WriteFile("Skin/forged.bmp", "BM and nothing of an image");
  const std::u16string log = folder.device() + u"tracer.txt";
  TracerOpen(log.c_str());
  const std::u16string forged = Name(u"Skin\\forged.bmp"), missing = Name(u"Skin\\missing.bmp");
  const int32_t id = cache.AddImage(forged.c_str());
  const int32_t none = cache.AddImage(missing.c_str());
  EXPECT_EQ(cache.GetImage(id), nullptr);
  Write("Skin/forged.bmp", 0x00FF00);
  for (int draw = 0; draw < 48; ++draw) {
    EXPECT_EQ(cache.GetImage(id), nullptr);
    EXPECT_EQ(cache.GetImage(none), nullptr);
  }
  EXPECT_EQ(cache.LoadImage(forged.c_str()), nullptr);
  cache.UnloadImages();
  EXPECT_EQ(cache.GetImage(id), nullptr);
  // One loaded by name first fails the same way for those that fetch it by id.
  const std::u16string gone = Name(u"Skin\\gone.bmp");
  EXPECT_EQ(cache.LoadImage(gone.c_str()), nullptr);
  Write("Skin/gone.bmp", 0x00FF00);
  EXPECT_EQ(cache.LoadImage(gone.c_str()), nullptr);
  EXPECT_EQ(cache.GetImage(cache.AddImage(gone.c_str())), nullptr);
  TracerClose();
  // Fetched by id, the name is logged as registered, in lower case.
  const std::string written = ToLowerA(folder.ReadFile("tracer.txt"));
  for (const std::u16string& name : {forged, missing, gone}) {
    const std::string line = ToLowerA("Can't load: " + platform::Utf16ToUtf8(name) + "\n");
    SCOPED_TRACE(line);
    const size_t first = written.find(line);
    EXPECT_NE(first, std::string::npos) << written;
    EXPECT_EQ(written.find(line, first + 1), std::string::npos) << written;
  }

  cache.Clear();  // a new skin: the files are looked at again
  Surface* mended = cache.GetImage(cache.AddImage(forged.c_str()));
  ASSERT_NE(mended, nullptr);
  EXPECT_EQ(mended->PixelAt(0, 0), 0x07E0);
}

TEST_F(ImageCacheTest, ClearStartsIdsAgainAtZero) {
  cache.AddImage(Name(u"a.png").c_str());
  ASSERT_NE(cache.LoadImage(Name(u"skin\\btn.bmp").c_str()), nullptr);
  cache.Clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.AddImage(Name(u"skin\\back.bmp").c_str()), 0);
  EXPECT_EQ(&GetImageCache(), &GetImageCache());
}

TEST(ImageCacheExitTest, ClearingAfterTheDeviceIsGoneTouchesNothingOfIt) {
  testing_support::TempFolder folder;
  Bmp bmp{1, 1, 24};
  bmp.pixels = EncodeRows(1, 1, 24, false, [](int32_t, int32_t) { return 0u; });
  const auto bytes = bmp.File();
  folder.WriteFile("a.bmp", std::string(bytes.begin(), bytes.end()));
  ImageCache cache;
  {
    Screen screen;
    cache.SetDevice(&screen.device);
    ASSERT_NE(cache.LoadImage((folder.device() + u"a.bmp").c_str()), nullptr);
  }
  cache.Clear();  // under AddressSanitizer a use of the freed device would stop here
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace

}  // namespace nivalo
