// The production user services of platform/base on Qt (platform/docs/gui-layer.md §4.5, §4.9): message
// boxes by QMessageBox and open and save dialogs by Qt's own (non-native) QFileDialog, both run inside
// the host's RunQtModal so the layer's messages, paints and timers go on under them; the clipboard by
// QClipboard; the shell's "open" stays platform/base's xdg-open. Programs install them at start-up
// after creating the QApplication; tests keep the scripted ones.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/services.h"

namespace qthost {

std::unique_ptr<plat::DialogService> CreateMessageBoxService();
std::unique_ptr<plat::FileDialogService> CreateFileDialogService();
std::unique_ptr<plat::ClipboardService> CreateClipboardService();

// Installs the three above, the menu driver on Qt menus and the application's hint manager (needs a
// QApplication).
void InstallUserServices();

// The Qt name filters of a filter text "text|mask;mask|…" ("*.*" is every file), one per pair.
std::vector<std::string> QtNameFilters(const std::string& filter);

}  // namespace qthost
