/*
 * Entries sit in a vector whose index is the id, so fetching by id is direct while a name is found
 * by linear scan. AddImage only registers a name; GetImage and LoadImage both go through Load,
 * which decodes the file into a system-memory surface or notes the name in failed_. Both consult
 * that list first. Callers get raw pointers to surfaces the cache still owns, valid until
 * UnloadImages or Clear frees them.
 */
#include "display/image_cache.h"

#include "app/text_util.h"
#include "app/tracer.h"
#include "display/surface.h"

namespace nivalo {

namespace {
ImageCache g_imageCache;
}

ImageCache& GetImageCache() { return g_imageCache; }

ImageCache::Entry* ImageCache::Find(const std::u16string& lowerName) {
  for (Entry& e : entries_) {
    if (e.name == lowerName) return &e;
  }
  return nullptr;
}

bool ImageCache::HasFailed(const std::u16string& lowerName) const {
  for (const std::u16string& name : failed_) {
    if (name == lowerName) return true;
  }
  return false;
}

std::unique_ptr<Surface> ImageCache::Load(const char16_t* name, const std::u16string& lowerName) {
  if (device_) {
    auto surface = std::make_unique<Surface>(device_);
    if (surface->LoadFile(SURFACE_SYSTEM_MEMORY, name) == GFX_OK) return surface;
    failed_.push_back(lowerName);
  }
  TracerPrintf(1, "Can't load: %s\n", WideToNarrow(name).c_str());
  return nullptr;
}

int32_t ImageCache::AddImage(const char16_t* name) {
  if (!name) return -1;
  std::u16string lower = ToLowerW(name);
  if (const Entry* e = Find(lower)) return static_cast<int32_t>(e->id);
  Entry entry;
  // Entries are not erased singly, so the old size is both the new index and a lasting id.
  entry.id = static_cast<uint32_t>(entries_.size());
  entry.name = std::move(lower);
  entries_.push_back(std::move(entry));
  return static_cast<int32_t>(entries_.back().id);
}

Surface* ImageCache::GetImage(int32_t id) {
  if (id < 0 || size_t(id) >= entries_.size()) return nullptr;
  Entry& e = entries_[size_t(id)];
  // Without the device test, each draw before SetDevice would log again, since Load remembers a
  // failure only when it had a device.
  if (!e.surface && device_ && !HasFailed(e.name)) e.surface = Load(e.name.c_str(), e.name);
  return e.surface.get();
}

Surface* ImageCache::LoadImage(const char16_t* name) {
  if (!name) return nullptr;
  std::u16string lower = ToLowerW(name);
  Entry* found = Find(lower);
  // An entry that already holds its image keeps it: loading it again would either leak the
  // old surface or free one that earlier callers still draw.
  if (found && found->surface) {
    // Makes an entry first registered by AddImage permanent, so UnloadImages passes over it.
    found->loadOnDemand = false;
    return found->surface.get();
  }
  if (HasFailed(lower)) return nullptr;
  // `found` stays valid across this call: Load may grow failed_ but not entries_.
  std::unique_ptr<Surface> surface = Load(name, lower);
  if (!surface) return nullptr;
  if (!found) {
    Entry entry;
    entry.id = static_cast<uint32_t>(entries_.size());
    entry.name = std::move(lower);
    entries_.push_back(std::move(entry));
    found = &entries_.back();
  }
  found->surface = std::move(surface);
  found->loadOnDemand = false;
  return found->surface.get();
}

void ImageCache::UnloadImages() {
  TracerMemoryLine();
  TracerWrite(1, "Unload images\n");
  for (Entry& e : entries_) {
    if (e.loadOnDemand && e.surface) {
      e.surface->Release();
      e.surface.reset();
    }
  }
  TracerMemoryLine();
}

// Deleting a surface frees its pixels without asking the device, which may already be gone
// when the cache is cleared at exit.
void ImageCache::Clear() {
  entries_.clear();
  failed_.clear();
}

}  // namespace nivalo
