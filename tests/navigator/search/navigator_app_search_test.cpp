// The application's own search-screen operations before any screen exists, and its two lists
// of map-object records.
#include <gtest/gtest.h>

#include "app/app_settings.h"
#include "mapdata/address/address_fixture.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "navigator/navigator_app.h"
#include "platform/headless_display.h"
#include "support/loaded_view.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

struct App : ::testing::Test {
  testing_support::TempFolder dir;
  platform::HeadlessDisplay window{platform::HeadlessConfig::Portrait565(240, 320)};
  ProgramContext context;
  std::unique_ptr<NavigatorApp> app;
  void SetUp() override {
    context.programFolder = dir.device();
    app = std::make_unique<NavigatorApp>(&window, nullptr, AppStartupParams{}, context);
  }
};

TEST_F(App, SearchScreensAreThreeToSixAndWorkWithoutScreens) {
  MapController& c = app->mapController();
  EXPECT_EQ(c.CountrySearchScreen(), formSearchCountry);
  EXPECT_EQ(c.CitySearchScreen(), formSearchCity);
  EXPECT_EQ(c.StreetSearchScreen(), formSearchStreet);
  EXPECT_EQ(c.HouseSearchScreen(), formSearchHouse);
  int32_t index = 0;
  EXPECT_EQ(c.GetSelectedResult(formSearchCountry, &index), nullptr);
  EXPECT_EQ(index, -1);
  // Without a map view or screens nothing can be entered, and nothing breaks.
  app->ShowSearchScreen(formSearchCity);
  EXPECT_EQ(app->mapController().currentSearchScreen, formSearchCountry);
  app->ShowSearchScreen(formSearchCountry);
  EXPECT_EQ(app->mapController().currentSearchScreen, formSearchCountry);
  app->PressSearchKey(42);
  app->UpdateSearchScreen(0);

  // With maps, start-up's restore of the last search's city leaves both screens on the city;
  // initialising the keypad puts both back on the country.
  address_fixture::MapFolder maps;
  address_fixture::StandardFolder(maps);
  testing_support::LoadedView loaded;
  ASSERT_TRUE(loaded.Load(maps.dir.device()));
  app->SetMapView(&loaded.view);
  AppSettings saved;
  saved.selectedcountry = u"Россия";
  saved.selectedcity = u"Тверь";
  saved.selectedregion = u"Тверская область";
  app->mapController().RestoreAddressSelection(saved);
  ASSERT_EQ(app->mapController().currentSearchScreen, formSearchCity);
  ASSERT_EQ(app->mapController().previousSearchScreen, formSearchCity);
  app->InitSearchKeyboard();
  EXPECT_EQ(app->mapController().currentSearchScreen, formSearchCountry);
  EXPECT_EQ(app->mapController().previousSearchScreen, formSearchCountry);
}

TEST_F(App, TwoListsOfNineRecordsTaggedByKind) {
  for (const ObjectHitList& records : app->objectRecords) {
    const uint8_t kinds[] = {1, 2, 3, 3, 4, 5, 6, 7, 8};
    for (size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(records.order[i], &records.Slot(i));
      EXPECT_EQ(records.KindOf(records.order[i]), kinds[i]);
      EXPECT_TRUE(records.Slot(i).IsEmpty());
      EXPECT_EQ(records.Slot(i).distance, -1.0f);
    }
  }
  EXPECT_NE(&app->objectRecords[0].Slot(0), &app->objectRecords[1].Slot(0));
}

}  // namespace
}  // namespace nivalo
