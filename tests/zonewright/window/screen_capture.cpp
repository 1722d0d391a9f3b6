/*
 * Copies a window's pixels off the screen and measures how well its text stands out.
 * CaptureClientArea gives the image and ColoursIn counts its colours; ContrastOfText and InkBounds
 * both take the most frequent colour as the background and judge the others by ContrastRatio.
 * DrawnText renders black text on white in memory, so an image for comparison needs no window.
 */
#include "screen_capture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

namespace zonewright_test {
namespace {

double Linear(unsigned char channel) {
  // Undoes the sRGB gamma: channel values up to 10 take the straight branch, and 255 gives 1.
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const wxColour& colour) {
  return 0.2126 * Linear(colour.Red()) + 0.7152 * Linear(colour.Green()) + 0.0722 * Linear(colour.Blue());
}

}  // namespace

wxImage CaptureClientArea(wxWindow* window) {
  // The pixels are read from the screen itself, so pending layout and paint events must run first,
  // and the window has to be visible and uncovered.
  for (int i = 0; i < 5; ++i) {
    wxTheApp->Yield(true);
    window->Update();
  }
  const wxSize size = window->GetClientSize();
  const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
  wxBitmap bitmap(size);
  {
    // The block ends the memory DC before the conversion, since the bitmap should not be read
    // while still selected into it.
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
  }
  return bitmap.ConvertToImage();
}

double ContrastRatio(const wxColour& a, const wxColour& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // Equal colours give 1, and black with white gives 1.05 / 0.05 = 21, in either order.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::pair<wxColour, int>> ColoursIn(const wxImage& image, const wxRect& area) {
  const wxRect inside = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
  std::map<std::tuple<unsigned char, unsigned char, unsigned char>, int> counts;
  for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y) {
    for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x) {
      ++counts[{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}];
    }
  }
  std::vector<std::pair<wxColour, int>> colours;
  for (const auto& [rgb, count] : counts) {
    colours.emplace_back(wxColour(std::get<0>(rgb), std::get<1>(rgb), std::get<2>(rgb)), count);
  }
  // The map yields colours in RGB order and a stable sort keeps that order for equal counts, so a
  // tie for the background is settled the same way each time.
  std::stable_sort(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return colours;
}

wxColour PixelAt(const wxImage& image, const wxPoint& point) {
  return wxColour(image.GetRed(point.x, point.y), image.GetGreen(point.x, point.y), image.GetBlue(point.x, point.y));
}

TextContrast ContrastOfText(const wxImage& image, const wxRect& area) {
  const auto colours = ColoursIn(image, area);
  TextContrast result;
  if (colours.empty()) return result;
  result.background = colours.front().first;
  result.ink = result.background;
  for (const auto& [colour, count] : colours) {
    const double ratio = ContrastRatio(colour, result.background);
    if (ratio > result.ratio) {
      result.ratio = ratio;
      result.ink = colour;
    }
    // Blended edge pixels count only when strong enough: on white, grey 128 reaches about 3.9 and
    // counts, grey 160 about 2.6 and does not.
    if (ratio >= 3.0) result.ink_pixels += count;
  }
  return result;
}

// The result is in image coordinates, not relative to the area, and stays empty when no pixel
// reaches a ratio of 3.
wxRect InkBounds(const wxImage& image, const wxRect& area) {
  const wxRect inside = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
  const auto colours = ColoursIn(image, inside);
  wxRect ink;
  if (colours.empty()) return ink;
  const wxColour background = colours.front().first;
  for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y) {
    for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x) {
      if (ContrastRatio(PixelAt(image, {x, y}), background) >= 3.0) {
        ink = ink.IsEmpty() ? wxRect(x, y, 1, 1) : ink.Union(wxRect(x, y, 1, 1));
      }
    }
  }
  return ink;
}

wxImage DrawnText(const wxString& text, const wxFont& font) {
  wxBitmap bitmap(1, 1);
  wxMemoryDC dc(bitmap);
  dc.SetFont(font);
  const wxSize extent = dc.GetTextExtent(text);
  // The 1 by 1 bitmap served only for measuring; it must leave the DC before Create replaces its
  // pixels.
  dc.SelectObject(wxNullBitmap);
  bitmap.Create(extent.x + 4, extent.y + 4);
  dc.SelectObject(bitmap);
  dc.SetFont(font);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetTextForeground(*wxBLACK);
  dc.DrawText(text, 2, 2);
  dc.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

}  // namespace zonewright_test
