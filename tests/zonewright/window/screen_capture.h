#pragma once
// Reading a window as the user sees it: its pixels from the X server, and how well text stands
// out from the background it is drawn on.
#include <utility>
#include <vector>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>

namespace zonewright_test {

// What the screen shows of `window`'s client area, after everything pending has been painted.
wxImage CaptureClientArea(wxWindow* window);

// The colours of `area` of `image` with their numbers of pixels, the most frequent first.
std::vector<std::pair<wxColour, int>> ColoursIn(const wxImage& image, const wxRect& area);
wxColour PixelAt(const wxImage& image, const wxPoint& point);

// The contrast ratio of two colours as WCAG 2 defines it: 1 (the same) to 21 (black and white).
// 4.5 is what normal text needs.
double ContrastRatio(const wxColour& a, const wxColour& b);

struct TextContrast {
  wxColour background;  // the most frequent colour of the area
  wxColour ink;         // the colour that stands out most from it
  double ratio = 1.0;   // between the two
  int ink_pixels = 0;   // pixels that stand out at least 3:1: the strokes of the letters
};

// How the text drawn inside `area` of `image` stands out from its background.
TextContrast ContrastOfText(const wxImage& image, const wxRect& area);

// The smallest rectangle around the pixels of `area` that stand out at least 3:1 from its most
// frequent colour: where text drawn there has ink. Empty when nothing stands out.
wxRect InkBounds(const wxImage& image, const wxRect& area);

// `text` drawn whole in `font`, dark on light, on a picture of its own.
wxImage DrawnText(const wxString& text, const wxFont& font);

}  // namespace zonewright_test
