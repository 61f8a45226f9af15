// Surface::LoadFile and Surface::LoadResource: find the bytes, recognise them, decode them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/graphics_device.h"
#include "display/image_loader.h"
#include "display/resources.h"
#include "display/surface.h"
#include "platform/files.h"

namespace nivalo {

namespace {

constexpr size_t kMaxPath = 260;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Loads are refused in the same order by both entry points.
HRESULT CheckLoadTarget(const DeviceState* state, uint32_t flags, uint32_t kind) {
  if (!state || !state->open) return GFX_E_WRONG_MODE;
  if (flags & SURFACE_LOCKED) return GFX_E_LOCKED;
  if (kind == SURFACE_KIND_DISPLAY) return GFX_E_DISPLAY_SURFACE;
  return GFX_OK;
}

HRESULT LoadBitmapResource(uint32_t flags, Surface* surface, const void* module, uint32_t id) {
  const ResourceEntry* entry = FindModuleResource(module, id, RT_BITMAP);
  if (!entry) return GFX_E_FILE_NOT_FOUND;
  if (entry->data.empty()) return GFX_E_BAD_IMAGE;
  return DecodeBmp(flags, surface, entry->data.data(), entry->data.size(), BmpForm::Resource);
}

}  // namespace

DecodeTarget::~DecodeTarget() { End(); }

HRESULT DecodeTarget::Begin(Surface* surface, uint32_t flags, int32_t width, int32_t height) {
  End();
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      int64_t(width) * height > kMaxImagePixels) {
    return GFX_E_BAD_IMAGE;
  }
  if (HRESULT hr = surface->Create(flags, width, height); hr != GFX_OK) return hr;
  PixelView view;
  if (HRESULT hr = surface->Lock(&view); hr != GFX_OK) return hr;
  surface_ = surface;
  view_ = view;
  return GFX_OK;
}

HRESULT DecodeTarget::End() {
  if (!surface_) return GFX_OK;
  Surface* s = surface_;
  surface_ = nullptr;
  view_ = PixelView{};
  return s->Unlock();
}

HRESULT MakeModulePath(std::u16string* out, const char16_t* name, size_t capacity) {
  if (!out || !name) return GFX_E_INVALIDARG;
  const std::u16string_view n(name);
  const bool absolute = platform::IsAbsolutePath(n) || (n.size() >= 3 && n[1] == u':' && n[2] == u'\\');
  std::u16string path;
  if (absolute) {
    path = n;
  } else {
    path = platform::ModuleFolder();
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos) return GFX_E_FILE_NOT_FOUND;
    path.resize(slash + 1);
    path += n;
  }
  if (path.size() >= capacity) return GFX_E_FILE_NOT_FOUND;
  *out = std::move(path);
  return GFX_OK;
}

HRESULT DecodeImage(DeviceState*, uint32_t flags, Surface* surface, const uint8_t* data,
                    size_t size) {
  if (!data || size == 0) return GFX_E_BAD_IMAGE;
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) {
    return DecodePng(flags, surface, data, size);
  }
  if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
    return DecodeBmp(flags, surface, data, size, BmpForm::File);
  }
  return DecompressOtherImage(flags, surface, data, size);
}

HRESULT Surface::LoadFile(uint32_t flags, const char16_t* path) {
  if (!path) return GFX_E_INVALIDARG;
  if (HRESULT hr = CheckLoadTarget(state(), flags_, kind_); hr != GFX_OK) return hr;
  std::u16string full;
  if (HRESULT hr = MakeModulePath(&full, path, kMaxPath); hr != GFX_OK) return hr;
  // Decoded from bytes read, never from a mapping of the file, which would fault where another
  // program cut it while it is decoded (a skin copied over the running program). A PNG, the
  // skin's own format, is decoded as it is read, so that its bytes are not held beside its
  // surface; the other formats' decoders take the file's bytes whole.
  platform::FileStamp stamp;
  FILE* file = platform::OpenFile(full, platform::bound::kImage, &stamp);
  if (!file) return GFX_E_FILE_NOT_FOUND;
  uint8_t signature[sizeof kPngSignature];
  const bool png = std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
                   std::memcmp(signature, kPngSignature, sizeof signature) == 0;
  std::vector<uint8_t> bytes;
  HRESULT hr = GFX_E_FILE_NOT_FOUND;
  if (std::fseek(file, 0, SEEK_SET) == 0) {
    if (png) {
      hr = DecodePngFile(flags, this, file, size_t(stamp.size));
    } else {
      bytes.resize(size_t(stamp.size));
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
      hr = std::ferror(file) ? GFX_E_FILE_NOT_FOUND : GFX_OK;
    }
  }
  std::fclose(file);
  if (png || hr != GFX_OK) return hr;
  // An empty file is no bytes; the decoder reports it as a bad image.
  return DecodeImage(state(), flags, this, bytes.data(), bytes.size());
}

HRESULT Surface::LoadResource(uint32_t flags, void* module, uint32_t id, uint32_t type) {
  if (!module || id == 0) return GFX_E_INVALIDARG;
  if (HRESULT hr = CheckLoadTarget(state(), flags_, kind_); hr != GFX_OK) return hr;
  if (type == 0 || type == RT_BITMAP) return LoadBitmapResource(flags, this, module, id);
  if (const ResourceEntry* entry = FindModuleResource(module, id, type)) {
    if (entry->data.empty()) return GFX_E_BAD_IMAGE;
    return DecodeImage(state(), flags, this, entry->data.data(), entry->data.size());
  }
  return LoadBitmapResource(flags, this, module, id);
}

}  // namespace nivalo
