// The program's one store of named images. Skin controls register images by file name and
// fetch them by id (loaded on first use, dropped together by UnloadImages); images loaded by
// name are permanent. Names are compared in lower case. A file that fails to load is tried and
// logged once, not again at every draw of every control that shows it; Clear forgets it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nivalo {

class GraphicsDevice;
class Surface;

class ImageCache {
 public:
  ImageCache() = default;
  ~ImageCache() { Clear(); }
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // Every cached surface is created on this device; without one nothing loads.
  void SetDevice(GraphicsDevice* device) { device_ = device; }
  GraphicsDevice* device() const { return device_; }

  // The id of the entry of `name`, registered (not loaded) when new; -1 for a null name.
  int32_t AddImage(const char16_t* name);
  // The image of entry `id`, loaded on first use; null for a bad id or a failed load (logged).
  Surface* GetImage(int32_t id);
  // The permanent image of `name`, loaded now unless the cache holds it; null (logged) on
  // failure.
  Surface* LoadImage(const char16_t* name);
  // Drops the surfaces of the load-on-demand entries; their ids stay valid.
  void UnloadImages();
  // Drops every surface and every entry; ids start again at 0.
  void Clear();

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t id = 0;
    std::u16string name;  // lower case
    std::unique_ptr<Surface> surface;
    bool loadOnDemand = true;
  };
  Entry* Find(const std::u16string& lowerName);
  bool HasFailed(const std::u16string& lowerName) const;
  // Null on failure, logged, and remembered when a device was there to load it.
  std::unique_ptr<Surface> Load(const char16_t* name, const std::u16string& lowerName);

  GraphicsDevice* device_ = nullptr;
  std::vector<Entry> entries_;
  std::vector<std::u16string> failed_;  // lower case
};

ImageCache& GetImageCache();

}  // namespace nivalo
