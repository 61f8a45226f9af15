// skingen: draws the default skin's images and writes its menu files, one per screen size.
//   skingen FOLDER     (writes FOLDER/skin/*.png and FOLDER/skin/menu_WxH.xml)
// Images are plain RGB; magenta is the transparent colour of every image strip.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/png_file.h"

namespace nivalo::skingen {

namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kKey{255, 0, 255};
constexpr Rgb kPanel{38, 52, 74}, kPanelLight{70, 96, 134}, kWhite{255, 255, 255};
constexpr Rgb kAccent{240, 160, 40}, kGreen{60, 170, 70}, kRed{210, 50, 40}, kBlue{40, 110, 210};
constexpr Rgb kGrey{150, 150, 150}, kDark{20, 20, 20};

class Image {
 public:
  Image(int w, int h, Rgb fill) {
    img_.width = w;
    img_.height = h;
    img_.rgb.resize(size_t(w) * size_t(h) * 3);
    Fill(0, 0, w, h, fill);
  }
  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= img_.width || y >= img_.height) return;
    uint8_t* p = &img_.rgb[(size_t(y) * size_t(img_.width) + size_t(x)) * 3];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }
  void Fill(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Put(i, j, c);
  }
  void Disc(double cx, double cy, double r, Rgb c) {
    for (int j = int(cy - r) - 1; j <= int(cy + r) + 1; ++j)
      for (int i = int(cx - r) - 1; i <= int(cx + r) + 1; ++i)
        if ((i + 0.5 - cx) * (i + 0.5 - cx) + (j + 0.5 - cy) * (j + 0.5 - cy) <= r * r) Put(i, j, c);
  }
  // Filled convex polygon by a point-in-polygon test per pixel.
  void Poly(std::vector<std::pair<double, double>> pts, Rgb c) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (auto [x, y] : pts) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    for (int j = int(y0); j <= int(y1); ++j)
      for (int i = int(x0); i <= int(x1); ++i) {
        double px = i + 0.5, py = j + 0.5;
        bool in = false;
        for (size_t a = 0, b = pts.size() - 1; a < pts.size(); b = a++) {
          auto [xa, ya] = pts[a];
          auto [xb, yb] = pts[b];
          if ((ya > py) != (yb > py) && px < (xb - xa) * (py - ya) / (yb - ya) + xa) in = !in;
        }
        if (in) Put(i, j, c);
      }
  }
  void Line(double x0, double y0, double x1, double y1, double width, Rgb c) {
    double len = std::hypot(x1 - x0, y1 - y0);
    if (len == 0) return Disc(x0, y0, width / 2, c);
    double nx = -(y1 - y0) / len * width / 2, ny = (x1 - x0) / len * width / 2;
    Poly({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
    Disc(x0, y0, width / 2, c);
    Disc(x1, y1, width / 2, c);
  }
  void Frame(int x, int y, int w, int h, int t, Rgb c) {
    Fill(x, y, w, t, c);
    Fill(x, y + h - t, w, t, c);
    Fill(x, y, t, h, c);
    Fill(x + w - t, y, t, h, c);
  }
  void Blit(const Image& src, int x, int y) {
    for (int j = 0; j < src.img_.height; ++j)
      for (int i = 0; i < src.img_.width; ++i) {
        const uint8_t* p = &src.img_.rgb[(size_t(j) * size_t(src.img_.width) + size_t(i)) * 3];
        Put(x + i, y + j, Rgb{p[0], p[1], p[2]});
      }
  }
  bool Save(const std::string& path) const { return platform::WritePngRgb(path, img_); }

 private:
  platform::RgbImage img_;
};

// A rounded button face in two frames, normal and pressed, side by side.
Image ButtonStrip(int w, int h, int frames = 2) {
  Image img(w * frames, h, kKey);
  for (int f = 0; f < frames; ++f) {
    Rgb face = f % 2 == 0 ? kPanelLight : kAccent;
    double r = std::min(w, h) * 0.2;
    int x = f * w;
    img.Fill(x + int(r), 1, w - 2 * int(r), h - 2, face);
    img.Fill(x + 1, int(r), w - 2, h - 2 * int(r), face);
    for (auto [cx, cy] : {std::pair{x + r, r}, {x + w - r, r}, {x + r, h - r}, {x + w - r, h - r}})
      img.Disc(cx, cy, r - 1, face);
  }
  return img;
}

// Manoeuvre arrows, one frame per manoeuvre type (0 straight ... 16 none).
void Arrow(Image& img, int x0, int size, int type) {
  double s = size, cx = x0 + s / 2, base = s * 0.9, w = s * 0.12;
  auto head = [&](double x, double y, double dx, double dy) {
    double n = std::hypot(dx, dy);
    dx /= n, dy /= n;
    double hl = s * 0.22;
    img.Poly({{x + dx * hl, y + dy * hl}, {x - dy * hl, y + dx * hl}, {x + dy * hl, y - dx * hl}}, kWhite);
  };
  auto turn = [&](double angleDeg) {
    double a = angleDeg * M_PI / 180.0, mid = s * 0.5;
    img.Line(cx, base, cx, mid, w, kWhite);
    double ex = cx + std::sin(a) * s * 0.28, ey = mid - std::cos(a) * s * 0.28;
    img.Line(cx, mid, ex, ey, w, kWhite);
    head(ex, ey, std::sin(a), -std::cos(a));
  };
  switch (type) {
    case 0: turn(0); break;
    case 1: turn(-30); break;
    case 2: turn(30); break;
    case 3: turn(-20); img.Line(cx + s * 0.2, base, cx + s * 0.2, s * 0.3, w * 0.6, kGrey); break;
    case 4: turn(20); img.Line(cx - s * 0.2, base, cx - s * 0.2, s * 0.3, w * 0.6, kGrey); break;
    case 5: turn(-90); break;
    case 6: turn(90); break;
    case 7: turn(-135); break;
    case 8: turn(135); break;
    case 9:
    case 10: {
      double dir = type == 9 ? -1 : 1;
      img.Line(cx - dir * s * 0.15, base, cx - dir * s * 0.15, s * 0.35, w, kWhite);
      img.Line(cx - dir * s * 0.15, s * 0.35, cx + dir * s * 0.15, s * 0.35, w, kWhite);
      img.Line(cx + dir * s * 0.15, s * 0.35, cx + dir * s * 0.15, s * 0.55, w, kWhite);
      head(cx + dir * s * 0.15, s * 0.6, 0, 1);
      break;
    }
    case 11: img.Disc(cx, s / 2, s * 0.25, kGreen); break;
    case 12: img.Disc(cx, s / 2, s * 0.25, kRed); break;
    case 13:
      img.Disc(cx, s * 0.45, s * 0.22, kWhite);
      img.Disc(cx, s * 0.45, s * 0.12, kPanel);
      img.Line(cx, base, cx, s * 0.67, w, kWhite);
      head(cx + s * 0.22, s * 0.3, 0.7, -0.7);
      break;
    case 14: turn(40); img.Line(cx - s * 0.1, base, cx - s * 0.1, s * 0.1, w, kGrey); break;
    default: break;  // 15 and 16: nothing to show
  }
}

struct Layout {
  int W, H;
  double s;  // scale against the 240-pixel short side
  int P(double v) const { return int(std::lround(v * s)); }
};

std::string Coord(int x1, int y1, int x2, int y2) {
  return std::to_string(x1) + ", " + std::to_string(y1) + ", " + std::to_string(x2) + ", " + std::to_string(y2);
}

// Writer of the menu file's elements; every button of one size shares one generated strip.
class Menu {
 public:
  explicit Menu(std::set<std::pair<int, int>>& sizes) : sizes_(sizes) {}
  std::string text;
  void Open(const std::string& tag, const std::string& attr = "") {
    text += indent_ + "<" + tag + (attr.empty() ? "" : " " + attr) + ">\n";
    indent_ += "  ";
  }
  void Close(const std::string& tag) {
    indent_.resize(indent_.size() - 2);
    text += indent_ + "</" + tag + ">\n";
  }
  void Button(int x, int y, int w, int h, const std::string& caption, const std::string& action,
              const std::string& name = "", int font = 1) {
    sizes_.insert({w, h});
    Open("button", "img=\"skin\\btn_" + std::to_string(w) + "x" + std::to_string(h) + ".png\"");
    Body(x, y, w, h, caption, font, "FFFFFF");
    text += indent_ + "<sizewh>" + std::to_string(w) + ", " + std::to_string(h) + "</sizewh>\n";
    // Tilting repeats while the button is held, a degree a frame: 2-D is a second or two away.
    const bool held = action.rfind("callBackChangeVA", 0) == 0;
    if (!action.empty())
      text += indent_ + "<callback action=\"" + (held ? "onHold" : "onRelease") + "\">" + action + "</callback>\n";
    if (!name.empty()) text += indent_ + "<name>" + name + "</name>\n";
    Close("button");
  }
  void Label(int x, int y, int w, int h, const std::string& caption, int font = 1,
             const std::string& color = "FFFFFF") {
    Open("label");
    Body(x, y, w, h, caption, font, color);
    Close("label");
  }
  void Picture(int x, int y, int w, int h, const std::string& image, const std::string& name = "",
               int fw = 0, int fh = 0) {
    Open("image", "src=\"" + image + "\"");
    text += indent_ + "<coord>" + Coord(x, y, x + w - 1, y + h - 1) + "</coord>\n";
    if (fw > 0) text += indent_ + "<sizewh>" + std::to_string(fw) + ", " + std::to_string(fh) + "</sizewh>\n";
    if (!name.empty()) text += indent_ + "<name>" + name + "</name>\n";
    Close("image");
  }
  void Line(const std::string& element, const std::string& value) {
    text += indent_ + "<" + element + ">" + value + "</" + element + ">\n";
  }

 private:
  void Body(int x, int y, int w, int h, const std::string& caption, int font, const std::string& color) {
    text += indent_ + "<coord>" + Coord(x, y, x + w - 1, y + h - 1) + "</coord>\n";
    // A control without a caption of its own gets one at run time (the keypad's letters): it
    // needs its font and colour all the same.
    text += indent_ + "<fontid>" + std::to_string(font) + "</fontid>\n";
    if (!caption.empty()) text += indent_ + "<text>" + caption + "</text>\n";
    text += indent_ + "<textcolor>" + color + "</textcolor>\n";
  }
  std::string indent_;
  std::set<std::pair<int, int>>& sizes_;
};

constexpr Rgb kPlate{244, 244, 238};

std::string PlateImage(int w, int h) { return "plate_" + std::to_string(w) + "x" + std::to_string(h) + ".png"; }

std::string GroundImage(const Layout& L) {
  return "ground_" + std::to_string(L.W) + "x" + std::to_string(L.H) + ".png";
}

// A screen of its own over the whole display: an opaque ground first, so nothing of the map or
// of the screen before shows through between its controls.
void OpenScreen(Menu& m, const Layout& L, const std::string& tag, const std::string& attr = "") {
  m.Open(tag, attr);
  m.Picture(0, 0, L.W, L.H, "skin\\" + GroundImage(L));
}

// A column of full-width buttons with a title, and a back button at the bottom.
void ButtonList(Menu& m, const Layout& L, const std::string& title,
                const std::vector<std::pair<std::string, std::string>>& items,
                const std::string& back = "callBackMainMenu") {
  int bh = L.P(30), gap = L.P(4), y = L.P(36);
  m.Label(L.P(6), L.P(6), L.W - L.P(12), L.P(24), title, 2);
  // As many columns as the rows above the back button need.
  int rowsFit = std::max(1, (L.H - y - L.P(42)) / (bh + gap));
  int columns = (int(items.size()) + rowsFit - 1) / rowsFit;
  int bw = (L.W - L.P(12) - (columns - 1) * gap) / columns;
  for (size_t i = 0; i < items.size(); ++i) {
    int col = int(i) % columns, row = int(i) / columns;
    m.Button(L.P(6) + col * (bw + gap), y + row * (bh + gap), bw, bh, items[i].first, items[i].second);
  }
  m.Button(L.W - L.P(86), L.H - L.P(36), L.P(80), L.P(30), "_back_", back);
}

// The up/down rows of the settings screens: caption, value and two arrows.
void ValueRows(Menu& m, const Layout& L, const std::vector<std::array<std::string, 4>>& rows) {
  int y = L.P(36), gap = L.P(6), arrow = L.P(30);
  int h = std::min(L.P(28), (L.H - y - L.P(42)) / int(rows.size()) - gap);
  // On a narrow screen the values need the room more than the captions.
  int caption = (L.W > L.H ? L.W / 2 : L.W * 2 / 5) - L.P(6);
  int arrowsAt = L.P(6) + caption + L.P(2);
  // Labels draw from their top: theirs is set so that the text sits level with the arrows'.
  const int textH = std::min(h, L.P(14)), textY = (h - textH) / 2;
  for (const auto& r : rows) {
    m.Label(L.P(6), y + textY, caption, textH, r[0]);
    m.Button(arrowsAt, y, arrow, h, "&lt;", r[2]);
    m.Label(arrowsAt + arrow + L.P(4), y + textY, L.W - arrowsAt - 2 * arrow - L.P(14), textH, r[1], 1, "FFD080");
    m.Button(L.W - arrow - L.P(6), y, arrow, h, "&gt;", r[3]);
    y += h + gap;
  }
}

// Seven rows of a paged list, with page turning and a caption of the page.
// Seven rows of a paged list, with page turning and a caption of the page. A row may carry a
// second button at its end (`sideCaption`, `sideAction`); up to two extra buttons share the
// bottom row with the page buttons and the back button.
struct PagedListSpec {
  std::string title, rowVar, rowAction, pageVar, prev, next;
  std::string sideCaption = "", sideAction = "";
  std::vector<std::pair<std::string, std::string>> extras = {};
};

void PagedList(Menu& m, const Layout& L, const PagedListSpec& p) {
  m.Label(L.P(6), L.P(6), L.W - L.P(70), L.P(24), p.title, 2);
  m.Label(L.W - L.P(64), L.P(6), L.P(58), L.P(24), p.pageVar);
  int rh = std::min(L.P(30), (L.H - L.P(90)) / 7);
  const int side = p.sideAction.empty() ? 0 : L.P(48);
  for (int k = 1; k <= 7; ++k) {
    const int y = L.P(34) + (k - 1) * (rh + L.P(2));
    const std::string row = "(" + std::to_string(k) + ")";
    m.Button(L.P(6), y, L.W - L.P(12) - (side ? side + L.P(4) : 0), rh,
             "@" + p.rowVar + std::to_string(k) + "@", p.rowAction + row);
    if (side) m.Button(L.W - L.P(6) - side, y, side, rh, p.sideCaption, p.sideAction + row);
  }
  int y = L.H - L.P(36), w = L.P(36), back = L.W - L.P(86);
  m.Button(L.P(6), y, w, L.P(30), "&lt;&lt;", p.prev);
  m.Button(L.P(6) + w + L.P(4), y, w, L.P(30), "&gt;&gt;", p.next);
  // The extra buttons share what the page buttons and the back button leave.
  const int extra = L.P(6) + 2 * (w + L.P(4));
  if (!p.extras.empty()) {
    const int n = int(p.extras.size()), ew = (back - extra - n * L.P(4)) / n;
    for (int i = 0; i < n; ++i)
      m.Button(extra + i * (ew + L.P(4)), y, ew, L.P(30), p.extras[size_t(i)].first,
               p.extras[size_t(i)].second);
  }
  m.Button(back, y, L.P(80), L.P(30), "_back_", "callBackMainMenu");
}

// An information form: its values under a title, each after its caption, an optional command
// and the way back.
void InfoForm(Menu& m, const Layout& L, const std::string& name, const std::string& title,
              const std::vector<std::pair<std::string, std::string>>& rows, const std::string& back,
              const std::pair<std::string, std::string>& command = {}) {
  OpenScreen(m, L, "form", "name=\"" + name + "\"");
  m.Label(L.P(6), L.P(6), L.W - L.P(12), L.P(24), title, 2);
  int y = L.P(40);
  // The values, in the settings screens' value colour, need the room more than the captions.
  const int caption = (L.W > L.H ? L.W / 3 : L.W * 2 / 5) - L.P(6), value = L.P(6) + caption + L.P(4);
  for (const auto& [text, variable] : rows) {
    m.Label(L.P(6), y, caption, L.P(24), text);
    m.Label(value, y, L.W - value - L.P(6), L.P(24), variable, 1, "FFD080");
    y += L.P(28);
  }
  if (!command.second.empty())
    m.Button(L.P(6), L.H - L.P(36), L.W - L.P(98), L.P(30), command.first, command.second);
  m.Button(L.W - L.P(86), L.H - L.P(36), L.P(80), L.P(30), "_back_", back);
  m.Close("form");
}

// The form that asks for a waypoint's new name: the name typed so far, the phone keypad (its
// captions come from the language file's masks) with an erase key, and done or cancel.
void RenameForm(Menu& m, const Layout& L) {
  OpenScreen(m, L, "form", "name=\"wpt_rename\"");
  m.Label(L.P(6), L.P(4), L.W - L.P(12), L.P(22), "_new_name_", 2);
  m.Picture(L.P(6), L.P(28), L.W - L.P(12), L.P(28), "skin\\field_" + std::to_string(L.W - L.P(12)) + "x" +
                                                      std::to_string(L.P(28)) + ".png");
  m.Label(L.P(10), L.P(32), L.W - L.P(20), L.P(22), "@TYPED_NAME@", 3, "000000");
  const int top = L.P(62), bottom = L.H - L.P(40);
  const int kw = (L.W - L.P(12) - 2 * L.P(4)) / 3, kh = std::min(L.P(40), (bottom - top - 3 * L.P(4)) / 4);
  const char* keys[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", ""};
  for (int i = 0; i < 12; ++i) {
    const int x = L.P(6) + (i % 3) * (kw + L.P(4)), y = top + (i / 3) * (kh + L.P(4));
    // The search keypad's commands: on this form they type the name.
    if (i == 9)
      m.Button(x, y, kw, kh, "_erase_", "callBackPhoneKey_Star");
    else if (*keys[i])
      m.Button(x, y, kw, kh, "", std::string("callBackPhoneKey_") + keys[i], std::string("fsbtn_") + keys[i]);
  }
  const int y = L.H - L.P(36), w = (L.W - L.P(12) - L.P(4)) / 2;
  m.Button(L.P(6), y, w, L.P(30), "_cancel_", "callBackNavigation");
  m.Button(L.P(6) + w + L.P(4), y, w, L.P(30), "_done_", "callBackWptRename");
  m.Close("form");
}

// One address search screen: its list, the phone keypad and the way on.
void SearchScreen(Menu& m, const Layout& L, const std::string& element, const std::string& title,
                  const std::string& list, const std::string& show, const std::string& next,
                  const std::string& prev) {
  OpenScreen(m, L, element);
  m.Label(L.P(6), L.P(4), L.W - L.P(12), L.P(22), title, 2);
  // Wide screens put the keypad beside the list: below it the keys would be too flat to hit.
  const bool wide = L.W > L.H;
  const int bottom = L.H - L.P(40);
  // The list takes three fifths: a town's entry names its region too.
  const int split = L.W * 3 / 5;
  const int listW = wide ? split - L.P(9) : L.W - L.P(12);
  const int listH = wide ? bottom - L.P(28) - L.P(6) : L.P(110);
  m.Open("combobox");
  m.Line("coord", Coord(L.P(6), L.P(28), 0, 0));
  m.Line("sizewh", std::to_string(listW) + ", " + std::to_string(listH));
  m.Line("fontid", "1");
  m.Line("captionheight", std::to_string(L.P(24)));
  m.Line("itemheight", std::to_string(L.P(20)));
  // Shown while no entry is chosen, whether the list holds entries or not.
  m.Line("caption", "_search_prompt_");
  m.Line("textcolor", "000000");
  m.Line("name", list);
  m.Close("combobox");
  // Keypad: 1 2 3 / 4 5 6 / 7 8 9 / * 0 #; the captions come from the language file's masks.
  const char* keys[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "Star", "0", "Sharp"};
  const int left = wide ? split + L.P(3) : L.P(6);
  const int top = wide ? L.P(28) : L.P(28) + listH + L.P(6);
  int kw = (L.W - L.P(6) - left - 2 * L.P(4)) / 3, kh = (bottom - top - 3 * L.P(4)) / 4;
  for (int i = 0; i < 12; ++i) {
    std::string key = keys[i];
    bool digit = key.size() == 1;
    std::string caption = digit ? "" : (key == "Star" ? "*" : "#");
    m.Button(left + (i % 3) * (kw + L.P(4)), top + (i / 3) * (kh + L.P(4)), kw, kh, caption,
             "callBackPhoneKey_" + key, digit ? "fsbtn_" + key : "", 1);
  }
  int y = L.H - L.P(36), w = (L.W - L.P(12) - 2 * L.P(4)) / 3;
  m.Button(L.P(6), y, w, L.P(30), "_back_", prev);
  m.Button(L.P(6) + w + L.P(4), y, w, L.P(30), "_show_on_map_", show);
  // The last screen has no way on: its third button goes back to the towns in one tap.
  if (!next.empty()) m.Button(L.P(6) + 2 * (w + L.P(4)), y, w, L.P(30), "_next_", next);
  else m.Button(L.P(6) + 2 * (w + L.P(4)), y, w, L.P(30), "_city_", "callBackSearchCity");
  m.Close(element);
}

std::string MenuFile(const Layout& L, std::set<std::pair<int, int>>& sizes) {
  Menu m(sizes);
  m.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  m.Open("menu");
  for (auto [id, size] : {std::pair{1, L.P(9)}, {2, L.P(11)}, {3, L.P(16)}}) {
    m.Open("font", "id=\"" + std::to_string(id) + "\"");
    m.Line("size", std::to_string(size));
    m.Close("font");
  }
  const int top = L.P(22), bar = L.P(40), W = L.W, H = L.H;
  const int bw = W / 6;

  // The navigation screen: status line on top, the map, the button bar below.
  m.Open("navigationscreen", "mode=\"day\"");
  m.Picture(0, 0, W, top, "skin\\top_" + std::to_string(W) + ".png");
  m.Line("maparea", Coord(0, top, W - 1, H - bar - 1));
  m.Label(L.P(4), 0, L.P(36), top, "@SPEED@");
  m.Label(L.P(40), 0, L.P(36), top, "_kmh_");
  m.Label(W / 2 - L.P(40), 0, L.P(80), top, "@TIME_CURRENT@");
  m.Label(W - L.P(84), 0, L.P(56), top, "@USED_SATELLITES@");
  m.Picture(0, H - bar, W, bar, "skin\\bottom_" + std::to_string(W) + ".png");
  int by = H - bar + L.P(4), bh = bar - L.P(8);
  m.Button(L.P(1), by, bw - L.P(2), bh, "_menu_", "callBackMainMenu");
  m.Button(bw + L.P(1), by, bw - L.P(2), bh, "+", "callBackPlus", "", 3);
  m.Button(2 * bw + L.P(1), by, bw - L.P(2), bh, "-", "callBackMinus", "", 3);
  m.Button(3 * bw + L.P(1), by, bw - L.P(2), bh, "_position_", "callBackReturnPosition", "returnPosition");
  m.Button(4 * bw + L.P(1), by, bw - L.P(2), bh, "_more_", "callBackAdditional");
  sizes.insert({bw - L.P(2), bh});
  // The strip has a frame per state, drawn as frame = state: on (0), off (1).
  m.Open("statebutton", "img=\"skin\\track_" + std::to_string(bw - L.P(2)) + "x" + std::to_string(bh) + ".png\" states=\"2\"");
  m.Line("coord", Coord(5 * bw + L.P(1), by, 6 * bw - L.P(1) - 1, by + bh - 1));
  m.Line("sizewh", std::to_string(bw - L.P(2)) + ", " + std::to_string(bh));
  m.Line("fontid", "1");
  m.Line("text", "_track_");
  m.Line("textcolor", "FFFFFF");
  // A release calls the handler of the state it enters: state 0 (green) records, state 1
  // (grey, set at start-up when savetrack is off) does not.
  m.Line("callback", "callBackStartTracking");
  m.Line("callback", "callBackStopTracking");
  m.Line("name", "trackState");
  m.Close("statebutton");

  // Pan arrows over the map, shown on request.
  m.Open("panel", "name=\"screenMovePanel\"");
  const int a = L.P(36);
  // Below the guide panel's figures and manoeuvre plate, which stay readable.
  const int up = 2 * top + L.P(54);
  // Above the status line.
  const int low = H - bar - L.P(24) - a;
  const int pad = (up + a + low) / 2;
  m.Button(W / 2 - a / 2, up, a, a, "^", "callBackPanMap(1)");
  m.Button(W - a - L.P(4), pad - a / 2, a, a, "&gt;", "callBackPanMap(2)");
  m.Button(W / 2 - a / 2, low, a, a, "v", "callBackPanMap(3)");
  m.Button(L.P(4), pad - a / 2, a, a, "&lt;", "callBackPanMap(4)");
  m.Button(W - a - L.P(4), low, a, a, "x", "callBackScreenMovePanelHide");
  // A tap on the pad pans towards it, the faster the farther from its centre.
  m.Button(W / 2 - a, pad - a, 2 * a, 2 * a, "+", "callBackJoystick");
  m.Close("panel");

  // The guidance panel. Under the status line, a strip with the route's figures (the status
  // panel is hidden meanwhile): the street driven, then distance, time left and arrival time at
  // the finish. It hides the far end of the map, not the car; the compass stays clear of it.
  m.Open("guidepanel");
  m.Picture(0, top, W, top, "skin\\top_" + std::to_string(W) + ".png");
  m.Label(L.P(4), top, W * 2 / 5 - L.P(6), top, "@STREET_CURRENT@");
  m.Label(W * 2 / 5, top, W / 5, top, "@DIST_ROUTEFINISH@");
  m.Label(W * 3 / 5, top, W / 5, top, "@TIME_ROUTEREMAIN@");
  m.Label(W * 4 / 5, top, W / 5 - L.P(4), top, "@TIME_ROUTEFINISH@");
  // Below it the next manoeuvre: its arrow, the distance to it and the street it leads onto,
  // and at the right the speed the route's times are reckoned with.
  const int gy = 2 * top + L.P(2), speedX = W - L.P(62);
  // The manoeuvre's texts lie on a light plate of their own: over the map they would be read on
  // whatever the day or night map has there.
  m.Picture(L.P(2), gy, W - L.P(4), L.P(48), "skin\\" + PlateImage(W - L.P(4), L.P(48)));
  m.Picture(L.P(2), gy, L.P(48), L.P(48), "skin\\maneuvers_" + std::to_string(L.P(48)) + ".png", "maneuver", L.P(48), L.P(48));
  m.Label(L.P(52), gy, speedX - L.P(56), L.P(20), "@DIST_ROUTEPOS@", 3, "202020");
  m.Label(speedX, gy, L.P(26), L.P(20), "@ROUTESPEED@", 2, "202020");
  m.Label(speedX + L.P(28), gy + L.P(3), L.P(32), L.P(16), "_kmh_", 1, "202020");
  m.Label(L.P(52), gy + L.P(22), W - L.P(56), L.P(18), "@STREET_NEXT@", 2, "202020");
  m.Close("guidepanel");

  m.Open("statuspanel");
  m.Picture(0, H - bar - L.P(21), W, L.P(21), "skin\\" + PlateImage(W, L.P(21)));
  m.Label(L.P(4), H - bar - L.P(20), W / 2, L.P(18), "@STREET_CURRENT@", 1, "202020");
  m.Label(W / 2, H - bar - L.P(20), W / 4, L.P(18), "@DIST_ROUTEFINISH@", 1, "202020");
  m.Label(W * 3 / 4, H - bar - L.P(20), W / 4 - L.P(4), L.P(18), "@TIME_ROUTEFINISH@", 1, "202020");
  m.Close("statuspanel");

  auto toolRow = [&](const std::string& element, const std::vector<std::pair<std::string, std::string>>& items) {
    m.Open(element);
    // In one row on a landscape screen; in rows of two on a portrait one, where four captions
    // side by side do not fit.
    int n = int(items.size()), cols = W > H ? n : 2, rows = (n + cols - 1) / cols;
    int w = (W - L.P(4)) / cols, h = L.P(30), y = H - bar - rows * (h + L.P(4));
    for (int i = 0; i < n; ++i)
      m.Button(L.P(2) + i % cols * w, y + i / cols * (h + L.P(4)), w - L.P(2), h,
               items[size_t(i)].first, items[size_t(i)].second);
    m.Close(element);
  };
  // "Here" is the held or found point: a route to it (from the position, or on from the
  // route's end) or a new route starting there.
  toolRow("pointtools", {{"_route_here_", "callBackRouteAdd"}, {"_route_from_", "callBackRouteStart"},
                         {"_waypoint_", "callBackWayPoint"}, {"_close_", "callBackRouteMenuHide"}});
  m.Open("additionalmenu");
  {
    std::vector<std::pair<std::string, std::string>> items = {
        {"_demo_", "callBackRouteDemo"},        {"_route_reverse_", "callBackRouteReverce"},
        {"_route_delete_", "callBackRouteDeleteCurrent"}, {"_route_point_", "callBackRouteMenuShow"},
        {"_grid_", "callBackShowGeoNet"},       {"_move_map_", "callBackScreenMovePanelShow"},
        {"_turn_left_", "callBackTurnMap(1)"},  {"_turn_right_", "callBackTurnMap(2)"},
        {"_tilt_up_", "callBackChangeVA(1)"},    {"_tilt_down_", "callBackChangeVA(2)"},
        {"_peers_all_", "callBackShowAllPeers"}, {"_peer_prime_", "callBackShowPrimePeer"}};
    // Two columns on a portrait screen: three leave no room for the captions.
    int cols = W > H ? 4 : 2, w = (W - L.P(4)) / cols, h = L.P(26);
    // Shown alone, the point tools waiting under it: on the button bar, the map free above it.
    int rows = (int(items.size()) + cols - 1) / cols, y0 = H - bar - rows * (h + L.P(2)) - L.P(2);
    for (size_t i = 0; i < items.size(); ++i)
      m.Button(L.P(2) + int(i) % cols * w, y0 + int(i) / cols * (h + L.P(2)), w - L.P(2), h, items[i].first, items[i].second);
  }
  m.Close("additionalmenu");
  toolRow("waypointpanel", {{"_rename_", "callBackShowForm(wpt_rename)"}, {"_delete_", "callBackWptDelete"},
                            {"_to_favorites_", "callBackAddToFavorites"}, {"_close_", "callBackRouteMenuHide"}});
  toolRow("trackpanel", {{"_track_to_route_", "callBackTrackToRoute"}, {"_prev_node_", "callBackPrevRouteNode"},
                         {"_next_node_", "callBackNextRouteNode"}, {"_route_delete_node_", "callBackRouteDelPnt"}});
  m.Close("navigationscreen");

  OpenScreen(m, L, "main");
  ButtonList(m, L, "_main_menu_",
             {{"_map_", "callBackNavigation"}, {"_search_", "callBackSearch"},
              {"_satellites_", "callBackSatellites"}, {"_settings_", "callBackShowForm(settings)"},
              {"_gps_", "callBackShowForm(gps)"}, {"_favorites_", "callBackShowForm(favorites)"},
              {"_peers_", "callBackShowForm(peers)"}, {"_waypoints_", "callBackShowForm(waypoints)"},
              {"_plugins_", "callBackShowForm(plugins)"}, {"_screen_off_", "callBackScreenOff"},
              {"_minimize_", "callBackMinimize"}, {"_exit_", "callBackExit"}},
             "callBackNavigation");
  // The battery's charge: the program shows it on the main menu.
  m.Picture(W - L.P(26), L.P(8), L.P(20), L.P(16), "skin\\battery_" + std::to_string(L.P(20)) + ".png",
            "battery", L.P(20), L.P(16));
  m.Close("main");

  OpenScreen(m, L, "satellites");
  m.Label(L.P(6), L.P(6), W - L.P(12), L.P(24), "_satellites_", 2);
  int r = std::min(W, H - L.P(150)) / 2 - L.P(10);
  int scx = W / 2, scy = L.P(36) + r;
  m.Picture(scx - r, scy - r, 2 * r, 2 * r, "skin\\sky_" + std::to_string(2 * r) + ".png");
  m.Open("sky");
  m.Line("center", Coord(scx, scy, 0, 0));
  m.Line("a", std::to_string(r));
  m.Line("b", std::to_string(r));
  m.Line("active", "skin\\sat_active.png");
  m.Line("inactive", "skin\\sat_inactive.png");
  m.Close("sky");
  int ty = scy + r + L.P(8);
  const char* skyRows[4][2] = {{"_latitude_", "@LATITUDE@"}, {"_longitude_", "@LONGITUDE@"},
                                {"_altitude_", "@ALTITUDE@"}, {"_sats_", "@USED_SATELLITES@"}};
  for (int i = 0; i < 4; ++i) {
    m.Label(L.P(6), ty + i * L.P(20), W / 2 - L.P(6), L.P(18), skyRows[i][0]);
    m.Label(W / 2, ty + i * L.P(20), W / 2 - L.P(6), L.P(18), skyRows[i][1]);
  }
  m.Button(W - L.P(86), H - L.P(36), L.P(80), L.P(30), "_back_", "callBackMainMenu");
  m.Close("satellites");

  SearchScreen(m, L, "searchcountry_phone", "_country_", "combobox_searchcountry", "callBackShowCountry",
               "callBackSearchCity", "callBackMainMenu");
  SearchScreen(m, L, "searchcity_phone", "@SELECTED_COUNTRY@", "combobox_searchcity", "callBackShowCity",
               "callBackSearchStreet", "callBackSearchCountry");
  SearchScreen(m, L, "searchstreet_phone", "@SELECTED_CITY@", "combobox_searchstreet", "callBackShowStreet",
               "callBackSearchHouse", "callBackSearchCity");
  SearchScreen(m, L, "searchhouse_phone", "@SELECTED_STREET@", "combobox_searchhouse", "callBackShowHouse",
               "", "callBackSearchStreet");

  OpenScreen(m, L, "form", "name=\"settings\"");
  m.Label(L.P(6), L.P(6), W - L.P(12), L.P(24), "_settings_", 2);
  ValueRows(m, L, {{"_vehicle_", "@VEHICLE@", "callBackVehicleDown", "callBackVehicleUp"},
                   {"_unpaved_", "@UNPAVEDROAD@", "callBackUnpavedRoadChange", "callBackUnpavedRoadChange"},
                   {"_skin_", "@CURRENT_SKIN@", "callBackChangeCurrentSkin", "callBackChangeCurrentSkin"},
                   {"_auto_skin_", "@AUTOCHANGE_SKIN@", "callBackAutoChangeSkin", "callBackAutoChangeSkin"},
                   {"_orientation_", "@MAP_ORIENTATION@", "callBackMapOrientationDown", "callBackMapOrientationUp"},
                   {"_stick_to_", "@STICK_TO@", "callBackStickToDown", "callBackStickToUp"},
                   {"_stick_to_road_", "@STICK_TO_ROAD@", "callBackStickToRoadDown", "callBackStickToRoadUp"}});
  m.Button(W - L.P(86), H - L.P(36), L.P(80), L.P(30), "_back_", "callBackMainMenu");
  m.Close("form");

  OpenScreen(m, L, "form", "name=\"gps\"");
  m.Label(L.P(6), L.P(6), W - L.P(12), L.P(24), "_gps_", 2);
  ValueRows(m, L, {{"_port_", "@COM_PORT@", "callBackPortDown", "callBackPortUp"},
                   {"_baud_", "@BAUD_RATE@", "callBackBaudDown", "callBackBaudUp"},
                   {"_read_mode_", "@READ_MODE@", "callBackReadModeDown", "callBackReadModeUp"}});
  m.Label(L.P(6), L.P(150), W / 2 - L.P(6), L.P(24), "_receiver_");
  m.Label(W / 2, L.P(150), W / 2 - L.P(6), L.P(24), "@RECEIVER_STATUS@");
  m.Button(L.P(6), L.P(180), W / 2 - L.P(9), L.P(30), "_reopen_", "callBackReopenReceiver");
  m.Button(W / 2 + L.P(3), L.P(180), W / 2 - L.P(9), L.P(30), "_detect_", "callBackSearchReceiver");
  m.Button(W - L.P(86), H - L.P(36), L.P(80), L.P(30), "_back_", "callBackMainMenu");
  m.Close("form");

  OpenScreen(m, L, "form", "name=\"favorites\"");
  PagedList(m, L, {"_favorites_", "FAVORITE_NAME_", "callBackFvr", "@FVR_CUR_PAGE@", "callBackFvrPrevPage",
                   "callBackFvrNextPage"});
  m.Close("form");
  OpenScreen(m, L, "form", "name=\"peers\"");
  PagedList(m, L, {"_peers_", "PEER_NAME_", "callBackPeerInfo", "@PEER_CUR_PAGE@", "callBackPeerPrevPage",
                   "callBackPeerNextPage", "", "",
                   {{"_prev_peer_", "callBackSelPrevPeer"}, {"_next_peer_", "callBackSelNextPeer"}}});
  m.Close("form");
  // A waypoint's row opens its information; the button at the row's end shows it on the map.
  OpenScreen(m, L, "form", "name=\"waypoints\"");
  PagedList(m, L, {"_waypoints_", "WPT_NAME_", "callBackWptInfo", "@WPT_CUR_PAGE@", "callBackWptPrevPage",
                   "callBackWptNextPage", "_on_map_", "callBackWp"});
  m.Close("form");
  OpenScreen(m, L, "form", "name=\"plugins\"");
  PagedList(m, L, {"_plugins_", "PLUGIN_NAME_", "callBackPlgInfo", "@PLUGIN_CUR_PAGE@", "callBackPlgPrevPage",
                   "callBackPlgNextPage"});
  m.Close("form");
  InfoForm(m, L, "wpt_info", "_waypoint_",
           {{"_name_", "@INFO_WPT_NAME@"}, {"_latitude_", "@INFO_WPT_LAT@"}, {"_longitude_", "@INFO_WPT_LON@"}},
           "callBackShowForm(waypoints)", {"_rename_", "callBackShowForm(wpt_rename)"});
  InfoForm(m, L, "peer_info", "_peer_",
           {{"_peer_name_", "@INFO_PEER_NAME@"}, {"_phone_", "@INFO_PEER_PHONE@"}, {"_ip_address_", "@INFO_PEER_IPADDR@"}},
           "callBackShowForm(peers)", {"_send_position_", "callBackPeerSendBySMS"});
  InfoForm(m, L, "plugin_info", "_plugin_",
           {{"_name_", "@PLUGIN_INFO_NAME@"}, {"_vendor_", "@PLUGIN_INFO_VEND@"}, {"_author_", "@PLUGIN_INFO_AUTH@"},
            {"_version_", "@PLUGIN_INFO_VERS@"}, {"_plugin_type_", "@PLUGIN_INFO_TYPE@"}},
           "callBackShowForm(plugins)");
  RenameForm(m, L);
  m.Close("menu");
  return m.text;
}

bool Images(const std::string& dir, const std::vector<Layout>& layouts,
            const std::set<std::pair<int, int>>& sizes) {
  bool ok = true;
  auto save = [&](const Image& img, const std::string& name) { ok = img.Save(dir + name) && ok; };
  for (auto [w, h] : sizes) {
    std::string name = std::to_string(w) + "x" + std::to_string(h) + ".png";
    save(ButtonStrip(w, h), "btn_" + name);
    // One frame per state of the track button: recording (0, a green light) and off (1, grey).
    Image track(w * 2, h, kKey);
    track.Blit(ButtonStrip(w, h, 1), 0, 0);
    track.Blit(ButtonStrip(w, h, 1), w, 0);
    track.Disc(w - h * 0.3, h * 0.3, h * 0.15, kGreen);
    track.Disc(2 * w - h * 0.3, h * 0.3, h * 0.15, kGrey);
    save(track, "track_" + name);
  }
  std::set<int> widths, skies, maneuvers;
  for (const Layout& L : layouts) {
    widths.insert(L.W);
    skies.insert(2 * (std::min(L.W, L.H - L.P(150)) / 2 - L.P(10)));
    maneuvers.insert(L.P(48));
    // Splash: the name of the program on a dark ground with a road running into the distance.
    Image splash(L.W, L.H, kPanel);
    splash.Poly({{L.W * 0.3, double(L.H)}, {L.W * 0.7, double(L.H)}, {L.W * 0.52, L.H * 0.45}, {L.W * 0.48, L.H * 0.45}}, kGrey);
    for (int k = 0; k < 6; ++k) splash.Fill(L.W / 2 - L.P(2), L.H * 45 / 100 + k * L.H / 11, L.P(4), L.H / 24, kWhite);
    splash.Disc(L.W / 2.0, L.H * 0.25, L.P(40), kAccent);
    splash.Poly({{L.W / 2.0, L.H * 0.25 - L.P(30)}, {L.W / 2.0 + L.P(20), L.H * 0.25 + L.P(25)},
                 {L.W / 2.0, L.H * 0.25 + L.P(12)}, {L.W / 2.0 - L.P(20), L.H * 0.25 + L.P(25)}}, kWhite);
    save(splash, "splash_" + std::to_string(L.W) + "x" + std::to_string(L.H) + ".png");
    save(Image(L.W, L.H, kPanel), GroundImage(L));
    for (auto [w, h] : {std::pair{L.W - L.P(4), L.P(48)}, {L.W, L.P(21)}}) {
      Image plate(w, h, kPlate);
      plate.Frame(0, 0, w, h, 1, kGrey);
      save(plate, PlateImage(w, h));
    }
    // The white field the rename form types into.
    Image field(L.W - L.P(12), L.P(28), kWhite);
    field.Frame(0, 0, L.W - L.P(12), L.P(28), 1, kGrey);
    save(field, "field_" + std::to_string(L.W - L.P(12)) + "x" + std::to_string(L.P(28)) + ".png");
  }
  for (int w : widths)
    for (const Layout& L : layouts)
      if (L.W == w) {
        save(Image(w, L.P(22), kPanel), "top_" + std::to_string(w) + ".png");
        save(Image(w, L.P(40), kPanel), "bottom_" + std::to_string(w) + ".png");
        break;
      }
  for (int d : skies) {
    Image sky(d, d, kPanel);
    sky.Disc(d / 2.0, d / 2.0, d / 2.0, kPanelLight);
    sky.Disc(d / 2.0, d / 2.0, d / 3.0, kPanel);
    sky.Disc(d / 2.0, d / 2.0, d / 3.0 - 1, kPanelLight);
    sky.Line(d / 2.0, 0, d / 2.0, d, 1, kGrey);
    sky.Line(0, d / 2.0, d, d / 2.0, 1, kGrey);
    save(sky, "sky_" + std::to_string(d) + ".png");
  }
  for (int size : maneuvers) {
    Image strip(size * 17, size, kKey);
    for (int t = 0; t < 17; ++t) {
      if (t < 15) strip.Fill(t * size, 0, size, size, kBlue);
      Arrow(strip, t * size, size, t);
    }
    save(strip, "maneuvers_" + std::to_string(size) + ".png");
  }
  // Battery levels as the program picks them: full (frame 0) to empty (frame 4), then the
  // frame for a charge that is not a percentage (on the mains).
  for (int size : {20, 40}) {
    int w = size, h = size * 4 / 5;
    Image battery(w * 6, h, kKey);
    for (int f = 0; f < 6; ++f) {
      int x = f * w;
      battery.Frame(x + 1, h / 5, w - 5, h * 3 / 5, std::max(1, size / 20), kWhite);
      battery.Fill(x + w - 4, h * 2 / 5, 3, h / 5, kWhite);
      int level = f == 5 ? 4 : 4 - f;
      battery.Fill(x + 3, h / 5 + 2, (w - 9) * level / 4, h * 3 / 5 - 4, f == 5 ? kAccent : level <= 1 ? kRed : kGreen);
    }
    save(battery, "battery_" + std::to_string(size) + ".png");
  }
  Image pointer(32, 32, kKey);
  pointer.Poly({{16, 2}, {28, 29}, {16, 22}, {4, 29}}, kDark);
  pointer.Poly({{16, 6}, {25, 26}, {16, 20}, {7, 26}}, kAccent);
  save(pointer, "pointer.png");
  Image compass(32, 32, kKey);
  compass.Disc(16, 16, 15, kWhite);
  compass.Poly({{16, 3}, {21, 16}, {11, 16}}, kRed);
  compass.Poly({{16, 29}, {21, 16}, {11, 16}}, kGrey);
  save(compass, "compass.png");
  // POI icons in the order of "typesdesc.xml": fuel, café, shop, hospital, museum, hotel,
  // police, station.
  const Rgb poiColours[8] = {kBlue, kAccent, kGreen, kRed, Rgb{140, 90, 40}, Rgb{120, 60, 160}, kBlue, kDark};
  Image pois(16 * 8, 16, kKey);
  for (int i = 0; i < 8; ++i) {
    pois.Disc(i * 16 + 8, 8, 7.5, kWhite);
    pois.Disc(i * 16 + 8, 8, 6, poiColours[i]);
  }
  pois.Fill(3 * 16 + 7, 4, 2, 8, kWhite);
  pois.Fill(3 * 16 + 4, 7, 8, 2, kWhite);
  save(pois, "poi.png");
  // Route flags: start, finish, via point; the anchor is the foot of the pole.
  Image flags(24 * 3, 24, kKey);
  const Rgb flagColours[3] = {kGreen, kRed, kAccent};
  for (int i = 0; i < 3; ++i) {
    flags.Fill(i * 24 + 3, 2, 2, 21, kDark);
    flags.Fill(i * 24 + 5, 2, 15, 10, flagColours[i]);
  }
  save(flags, "flags.png");
  Image wpt(16 * 2, 16, kKey);
  for (int i = 0; i < 2; ++i) {
    wpt.Poly({{i * 16 + 8.0, 15}, {i * 16 + 2.0, 5}, {i * 16 + 14.0, 5}}, i ? kAccent : kBlue);
    wpt.Disc(i * 16 + 8, 6, 5, i ? kAccent : kBlue);
    wpt.Disc(i * 16 + 8, 6, 2, kWhite);
  }
  save(wpt, "wpt.png");
  // Camera signs: a round road sign with a camera, red light, section, road camera, police.
  const char* camNames[5] = {"cam_speed.png", "cam_traffic.png", "cam_red.png", "cam_road.png", "cam_police.png"};
  for (int i = 0; i < 5; ++i) {
    Image sign(24, 24, kKey);
    sign.Disc(12, 12, 11.5, kRed);
    sign.Disc(12, 12, 8.5, kWhite);
    if (i == 2) sign.Disc(12, 12, 4, kRed);
    else if (i == 4) sign.Fill(7, 9, 10, 6, kBlue);
    else sign.Fill(7, 9, 10, 7, kDark), sign.Disc(12, 12, 2, kWhite);
    save(sign, camNames[i]);
  }
  for (auto [name, colour] : {std::pair{"sat_active.png", kGreen}, {"sat_inactive.png", kGrey}}) {
    Image sat(12, 12, kKey);
    sat.Disc(6, 6, 5.5, colour);
    save(sat, name);
  }
  return ok;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skingen FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  std::string dir = folder + "skin/";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::vector<Layout> layouts;
  for (auto [w, h] : {std::pair{240, 320}, {480, 640}, {480, 800}, {800, 480}})
    layouts.push_back({w, h, std::min(w, h) / 240.0});
  std::set<std::pair<int, int>> sizes;
  for (const Layout& L : layouts) {
    std::ofstream out(dir + "menu_" + std::to_string(L.W) + "x" + std::to_string(L.H) + ".xml", std::ios::binary);
    out << MenuFile(L, sizes);
    if (!out) {
      std::fprintf(stderr, "skingen: cannot write the menu files\n");
      return 1;
    }
  }
  if (!Images(dir, layouts, sizes)) {
    std::fprintf(stderr, "skingen: cannot write the images\n");
    return 1;
  }
  return 0;
}

}  // namespace nivalo::skingen

int main(int argc, char** argv) { return nivalo::skingen::Main(argc, argv); }
