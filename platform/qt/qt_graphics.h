// The Qt implementations of the GDI's font engine and image codec: glyphs from the pinned font files
// through QRawFont, PNG and BMP through QImage. The only folder that includes Qt.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/font.h"
#include "platform/gdi/image_codec.h"

namespace qthost {

// Opens the pinned files with full hinting, maps code points through the character map only, takes
// hinted whole-pixel advances, and thresholds glyph masks at 128 so text has exactly two colours.
// Needs a QGuiApplication.
std::shared_ptr<gdi::FontEngine> CreateFontEngine();
std::shared_ptr<gdi::ImageCodec> CreateImageCodec();

// Installs both as the process-wide engine and codec.
void InstallGraphics();

// The start-up font check of programs and test executables: empty when every pinned font file is
// present, else a message naming the missing files and the packages that bring them.
std::string MissingFontsMessage();

}  // namespace qthost
