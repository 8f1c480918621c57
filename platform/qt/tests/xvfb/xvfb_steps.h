// Steps the Xvfb tests share: running an X tool (xdotool, setxkbmap) with a bounded wait, pumping Qt and the
// layer until a condition holds, and keeping a screenshot of the screen as an artefact.
#pragma once

#include <QStringList>

#include <functional>
#include <string>

namespace ui::test {
class Harness;
}

namespace xvfbtest {

// Runs the program with the arguments; true when it ended within 10 s with exit code 0.
bool RunTool(const QString& program, const QStringList& args);
inline bool Xdotool(const QStringList& args) { return RunTool("xdotool", args); }

// Processes Qt's events and drains the harness until `done` holds, at most 5 s.
bool PumpUntil(ui::test::Harness& harness, const std::function<bool()>& done);
// The same for a program loop that offers each message to a modeless dialog first.
bool PumpDialogUntil(unsigned dialog, const std::function<bool()>& done);

// Writes the whole 1024 x 768 screen as a PNG file (nothing when the host cannot grab it).
void Screenshot(const std::string& file);

}  // namespace xvfbtest
