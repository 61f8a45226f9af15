// Entering the address search screens: each starts the search over the names of its level,
// taking the choice made on the screen before when it comes from there.
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "navigator/map_controller.h"
#include "navigator/search_screens.h"

namespace nivalo {

namespace {

AddressIndex* AddressOf(MapView* view) {
  return view && view->GetMapSet() ? &view->GetMapSet()->Address() : nullptr;
}

// The list position of a preselected name: the search pages around it.
int32_t ListPosition(const AddressSearch& search, bool selected) {
  return selected ? static_cast<int32_t>(search.GetCursor()) : -1;
}

}  // namespace

void MapController::ShowCountryList() {
  AddressIndex* address = AddressOf(mapView);
  if (!address) {
    addressSearch.StartInList(nullptr, nullptr, nullptr, kNoPosition);
    ShowSearchList(-1);
    return;
  }
  // Preselecting the chosen country puts it on the page even past the first 32 names.
  const uint32_t country = address->GetSelectedCountry();
  addressSearch.StartInList(address->GetCountryNames(), address->GetCountryTable(), nullptr,
                            country);
  ShowSearchList(ListPosition(addressSearch, country != kNoPosition));
}

void MapController::ShowCityList() {
  AddressIndex* address = AddressOf(mapView);
  bool ok = address != nullptr;
  if (ok && previousSearchScreen == CountrySearchScreen()) {
    int32_t index = -1;
    GetSelectedResult(CountrySearchScreen(), &index);
    ok = index >= 0 && address->SelectCountry(static_cast<uint32_t>(index));
  }
  if (ok) ok = address->GetCityCount() > 0;
  if (!ok) {
    currentSearchScreen = previousSearchScreen;
    BuildSearchKeypad();
    return;
  }
  address->ReleaseNameList();
  uint32_t city = kNoPosition;
  const bool selected = address->GetSelectedCity(&city);
  std::u16string title;
  address->FormatCountryTitle(title);
  title += u" гор.";
  SetCountryTitle(title.c_str());
  addressSearch.StartInIndex(address->GetCityTable(), address->GetCityWordTable(),
                             address->GetCitySearchTables(), city);
  ShowSearchList(ListPosition(addressSearch, selected));
}

void MapController::ShowStreetList() {
  AddressIndex* address = AddressOf(mapView);
  bool ok = address != nullptr;
  if (ok && previousSearchScreen == CitySearchScreen()) {
    int32_t index = -1;
    GetSelectedResult(CitySearchScreen(), &index);
    ok = index >= 0 && address->SelectCity(static_cast<uint32_t>(index));
  }
  if (ok) ok = address->GetStreetCount() > 0;
  if (!ok) {
    currentSearchScreen = previousSearchScreen;
    BuildSearchKeypad();
    return;
  }
  // The street screen's own title line is the city's.
  std::u16string title;
  address->FormatCityTitle(title);
  title += u" ул.";
  SetCityTitle(title.c_str());
  uint32_t street = kNoPosition;
  const bool selected = address->GetSelectedStreet(&street);
  addressSearch.StartInList(address->LoadStreetNames(), address->GetStreetTable(), nullptr,
                            street);
  ShowSearchList(ListPosition(addressSearch, selected));
}

void MapController::ShowHouseList() {
  AddressIndex* address = AddressOf(mapView);
  if (previousSearchScreen != StreetSearchScreen()) {
    // Reopened on the house screen: the title is the street's again, not the count and keys
    // typed at the last visit.
    if (address) {
      std::u16string title;
      address->FormatStreetTitle(title);
      title += u" дом.";
      SetStreetTitle(title.c_str());
    }
    addressSearch.StartInList(address ? address->LoadHouseNames() : nullptr, nullptr, nullptr,
                              kNoPosition);
    ShowSearchList(-1);
    return;
  }
  int32_t index = -1;
  GetSelectedResult(StreetSearchScreen(), &index);
  NameList* houses = address && index >= 0
                         ? mapView->GetMapSet()->SelectStreetHouses(static_cast<uint32_t>(index))
                         : nullptr;
  if (!houses || houses->empty()) {
    currentSearchScreen = previousSearchScreen;
    BuildSearchKeypad();
    return;
  }
  std::u16string title;
  address->FormatStreetTitle(title);
  title += u" дом.";
  SetStreetTitle(title.c_str());
  addressSearch.StartInList(houses, nullptr, nullptr, kNoPosition);
  ShowSearchList(-1);
}

void MapController::ShowSearchList(int32_t select) {
  if (searchScreens_) searchScreens_->ShowList(select);
}

void MapController::BuildSearchKeypad() {
  if (searchScreens_) searchScreens_->BuildKeypad();
}

void MapController::SetCountryTitle(const char16_t* text) {
  if (searchScreens_) searchScreens_->SetTitle(valueSelectedCountry, text);
}

void MapController::SetCityTitle(const char16_t* text) {
  if (searchScreens_) searchScreens_->SetTitle(valueSelectedCity, text);
}

void MapController::SetStreetTitle(const char16_t* text) {
  if (searchScreens_) searchScreens_->SetTitle(valueSelectedStreet, text);
}

}  // namespace nivalo
