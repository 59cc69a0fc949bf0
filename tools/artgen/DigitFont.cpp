/*
 * Draws the digits 0 to 9 as one SVG row and turns it into a picture ten cells wide and one cell
 * high. render() checks the cell size, then passes the text from svg() on with the same pixel size
 * the drawing declares, so stretching to fit does not distort it.
 */
#include "DigitFont.h"

#include <algorithm>
#include <cstdio>

#include "SvgRenderer.h"

namespace artgen {

std::string DigitFont::svg(int cellWidth, int cellHeight, const std::string& fill,
                           const std::string& outline) {
    // Liberation Sans Bold digits are 0.556 em wide and about 0.72 em tall; leave room for
    // the outline so neighbouring cells never touch.
    const double size = std::min(cellHeight * 1.08, (cellWidth - 2) / 0.66);
    const double stroke = std::max(1.0, size * 0.09);
    // Lowers the baseline by about half a digit's height to centre the digits. A 20 by 32 cell
    // gives size 27.27, stroke 2.45 and baseline 16 + 9.68 = 25.68; digit 3 is centred at x = 70.
    const double baseline = cellHeight / 2.0 + size * 0.355;
    char head[256];
    std::snprintf(head, sizeof head, "<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d'>",
                  cellWidth * 10, cellHeight);
    std::string out = head;
    for (int d = 0; d < 10; ++d) {
        char glyph[512];
        std::snprintf(glyph, sizeof glyph,
                      "<text x='%.2f' y='%.2f' font-family='Liberation Sans' font-weight='bold' "
                      "font-size='%.2f' text-anchor='middle' fill='%s' stroke='%s' "
                      "stroke-width='%.2f' stroke-linejoin='round' paint-order='stroke'>%d</text>",
                      cellWidth * (d + 0.5), baseline, size, fill.c_str(), outline.c_str(), stroke, d);
        out += glyph;
    }
    return out + "</svg>";
}

bool DigitFont::render(int cellWidth, int cellHeight, const std::string& fill, const std::string& outline,
                       const std::string& name, engine::Image& out, std::string& error) {
    if (cellWidth <= 0 || cellHeight <= 0) {
        error = name + ": cell size must be positive";
        return false;
    }
    return SvgRenderer::render(svg(cellWidth, cellHeight, fill, outline), name, cellWidth * 10, cellHeight,
                               Fit::Stretch, out, error);
}

} // namespace artgen
