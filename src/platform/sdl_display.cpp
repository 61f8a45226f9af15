#include "platform/sdl_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/message_box.h"
#include "platform/png_file.h"
#include "platform/text.h"

namespace platform {

std::unique_ptr<SdlDisplay> SdlDisplay::Create(int32_t width, int32_t height, std::string& error) {
  // Every tap is meant for the map or a button: SDL would otherwise drop a press that comes
  // within a few milliseconds of the window getting the focus, which a busy frame makes likely.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL video cannot start: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlDisplay> d(new SdlDisplay(width, height));
  d->window_ = SDL_CreateWindow("nivalo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, SDL_WINDOW_RESIZABLE);
  if (!d->window_) {
    error = std::string("SDL window cannot be created: ") + SDL_GetError();
    return nullptr;  // the destructor shuts the subsystem down again
  }
  d->frame_.assign(size_t(width) * size_t(height), 0);
  return d;
}

SdlDisplay::~SdlDisplay() {
  GxCloseDisplay();
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last SDL user also shuts down what SDL started on the side (its D-Bus connection).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

int SdlDisplay::GxOpenDisplay(uint32_t) {
  if (renderer_) return 1;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) return 0;
  // The screen, scaled to the window whatever its size; mouse positions come back in screen
  // pixels. A picture of another size is scaled onto the screen here, not by the renderer,
  // which would drop or repeat whole rows and columns.
  SDL_RenderSetLogicalSize(renderer_, screenWidth_, screenHeight_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                               screenWidth_, screenHeight_);
  if (!texture_) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return 0;
  }
  // Errors shown while the window is up also appear as a box, except in scripted runs that
  // nobody watches.
  if (!std::getenv("NIVALO_INPUT") && !std::getenv("NIVALO_FRAMES")) {
    SDL_Window* window = window_;
    SetMessageDisplaySink([window](std::u16string_view caption, std::u16string_view text) {
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Utf16ToUtf8(caption).c_str(),
                               Utf16ToUtf8(text).c_str(), window);
    });
  }
  return 1;
}

bool SdlDisplay::SetPictureSize(int32_t width, int32_t height) {
  // Asked before the display opens: the texture is made at the picture's size.
  if (renderer_ || width <= 0 || height <= 0) return false;
  width_ = width;
  height_ = height;
  frame_.assign(size_t(width) * size_t(height), 0);
  fit_ = PictureFit(screenWidth_, screenHeight_, width, height);
  screen_.assign(fit_.Scaled() ? size_t(screenWidth_) * size_t(screenHeight_) : 0, 0);
  return true;
}

int SdlDisplay::GxCloseDisplay() {
  if (!renderer_) return 1;
  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0;
  if (!snapshotFolder_.empty() && ReadBack(pixels, w, h)) {
    RgbImage image;
    image.width = w;
    image.height = h;
    image.rgb.resize(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) Rgb565ToRgb(pixels[i], &image.rgb[i * 3]);
    const std::string path = snapshotFolder_ + "/window.png";
    if (!WritePngRgb(path, image)) std::fprintf(stderr, "Snapshot %s not written\n", path.c_str());
  }
  SetMessageDisplaySink(nullptr);
  if (texture_) SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  return 1;
}

uint8_t* SdlDisplay::GxBeginDraw() { return reinterpret_cast<uint8_t*>(frame_.data()); }

bool SdlDisplay::Render() {
  if (!renderer_ || !texture_) return false;
  // A scaled picture shows as last presented.
  const uint16_t* pixels = fit_.Scaled() ? screen_.data() : frame_.data();
  if (SDL_UpdateTexture(texture_, nullptr, pixels, screenWidth_ * 2) != 0) return false;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (blanked_) return true;
  return SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) == 0;
}

namespace {

// A window manager iconifies a window at once; one that took longer than this is taken to be
// missing.
constexpr uint32_t kIconifyWaitMs = 1000;

}  // namespace

void SdlDisplay::MinimizeWindow() {
  if (!window_) return;
  SDL_MinimizeWindow(window_);
  minimizePending_ = true;
  minimizeAsked_ = SDL_GetTicks();
}

void SdlDisplay::BringToFront() {
  if (!window_) return;
  blanked_ = waitForPress_ = minimizePending_ = false;
  SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

void SdlDisplay::SetScreenPower(bool on) {
  blanked_ = !on;
  if (Render()) SDL_RenderPresent(renderer_);
}

int SdlDisplay::GxEndDraw() {
  if (fit_.Scaled())
    fit_.Present(frame_.data(), reinterpret_cast<uint8_t*>(screen_.data()), 2, screenWidth_ * 2);
  if (!Render()) return 0;
  SDL_RenderPresent(renderer_);
  return 1;
}

DisplayProperties SdlDisplay::GxGetDisplayProperties() {
  return {width_, height_, 2, width_ * 2, 16, 0xA0};
}

bool SdlDisplay::ReadBack(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) {
  if (!Render()) return false;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  pixels.assign(size_t(w) * size_t(h), 0);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB565, pixels.data(), w * 2) != 0) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

uint32_t SdlDisplay::VirtualKeyOf(int32_t key) {
  switch (key) {
    case SDLK_UP: return VK_UP_KEY;
    case SDLK_DOWN: return VK_DOWN_KEY;
    case SDLK_LEFT: return VK_LEFT_KEY;
    case SDLK_RIGHT: return VK_RIGHT_KEY;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN_KEY;
    case SDLK_ESCAPE: return VK_ESCAPE_KEY;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_SPACE: return 0x20;
    case SDLK_F1: return VK_F1_KEY;
    case SDLK_F2: return VK_F1_KEY + 1;
    case SDLK_F3: return VK_F1_KEY + 2;
    case SDLK_F4: return VK_F1_KEY + 3;
    default: break;
  }
  if (key >= SDLK_a && key <= SDLK_z) return uint32_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return uint32_t('0' + (key - SDLK_0));
  return 0;
}

void SdlDisplay::PollInput(std::vector<InputEvent>& events) {
  const size_t first = events.size();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    InputEvent out;
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        out.kind = InputEvent::Kind::Quit;
        events.push_back(out);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out.key = VirtualKeyOf(e.key.keysym.sym);
        if (out.key == 0) break;
        out.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        events.push_back(out);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) {
          out.kind = down ? InputEvent::Kind::StylusDown : InputEvent::Kind::StylusUp;
        } else if (e.button.button == SDL_BUTTON_RIGHT || e.button.button == SDL_BUTTON_MIDDLE) {
          out.kind = down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
          out.key = e.button.button == SDL_BUTTON_RIGHT ? InputEvent::kButtonRight
                                                         : InputEvent::kButtonMiddle;
        } else {
          break;
        }
        out.x = e.button.x;
        out.y = e.button.y;
        events.push_back(out);
        break;
      }
      case SDL_MOUSEWHEEL: {
        out.kind = InputEvent::Kind::Wheel;
        out.delta = e.wheel.y * 120;
        const uint32_t buttons = SDL_GetMouseState(&out.x, &out.y);
        const SDL_Keymod mods = SDL_GetModState();
        if (mods & KMOD_SHIFT) out.key |= InputEvent::kWheelShift;
        if (mods & KMOD_CTRL) out.key |= InputEvent::kWheelControl;
        if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) out.key |= InputEvent::kWheelLeft;
        if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) out.key |= InputEvent::kWheelRight;
        if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) out.key |= InputEvent::kWheelMiddle;
        if (buttons & SDL_BUTTON(SDL_BUTTON_X1)) out.key |= InputEvent::kWheelExtra1;
        if (buttons & SDL_BUTTON(SDL_BUTTON_X2)) out.key |= InputEvent::kWheelExtra2;
        if (out.delta != 0) events.push_back(out);
        break;
      }
      case SDL_MOUSEMOTION:
        // Every move, as a mouse reports it: the right-button drag measures from the last one.
        out.kind = InputEvent::Kind::StylusMove;
        out.x = e.motion.x;
        out.y = e.motion.y;
        events.push_back(out);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
          minimizePending_ = false;
          out.kind = InputEvent::Kind::Hidden;
          events.push_back(out);
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED ||
                   e.window.event == SDL_WINDOWEVENT_SHOWN) {
          // A window brought back by the user has its screen on again.
          blanked_ = waitForPress_ = false;
          out.kind = InputEvent::Kind::Shown;
          events.push_back(out);
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          // The window keeps its picture as a backing store would, also while the program is
          // away (a switched-off screen stays dark); the program may then present anew.
          if (Render()) SDL_RenderPresent(renderer_);
          out.kind = InputEvent::Kind::Exposed;
          events.push_back(out);
        }
        break;
      default:
        break;
    }
  }
  fit_.ToPicture(events, first);
  if (minimizePending_ && SDL_GetTicks() - minimizeAsked_ >= kIconifyWaitMs) {
    minimizePending_ = false;
    if (!(SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))) {
      // Nothing took the window away: it stays, dark, and waits for a press.
      blanked_ = waitForPress_ = true;
      if (Render()) SDL_RenderPresent(renderer_);
    }
  }
  if ((waitForPress_ || swallowRelease_) &&
      WakeOnPress(events, first, waitForPress_, swallowRelease_))
    blanked_ = waitForPress_ = false;
}

}  // namespace platform
