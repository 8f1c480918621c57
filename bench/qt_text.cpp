// DrawText of 10,000 short Latin and Cyrillic strings with the Qt font engine against
// QPainter::drawText of the same strings into a QImage. The target: at most twice QPainter's time.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/gdi/gdi.h"
#include "platform/qt/qt_graphics.h"

namespace {

constexpr int W = 1920, H = 1080, N = 10000;

// Word and number repeat together only after 1800 strings (the least common multiple of 8 and
// 900), so the 10,000 hold 1800 different texts: 0 gives "Span 100 м", 900 gives "Провод 100 м".
std::vector<std::string> Strings() {
    const char* words[] = {"Span", "Пролёт", "Опора", "Wire", "Провод", "Crossing", "Переход", "Sag"};
    std::vector<std::string> out;
    for (int i = 0; i < N; ++i) out.push_back(std::string(words[i % 8]) + " " + std::to_string(100 + i % 900) + " м");
    return out;
}

void LayerDrawText(benchmark::State& state) {
    auto strings = Strings();
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HBITMAP bmp = gdi::CreateBitmap(W, H, 1, 32);
    gdi::SelectObject(dc, bmp);
    gdi::LOGFONT lf;
    // A negative height is GDI's way to ask for the character height without internal leading; it
    // matches setPixelSize(11) in QPainterDrawText.
    lf.lfHeight = -11;
    lf.lfFaceName = "Arial";
    gdi::SelectObject(dc, gdi::CreateFontIndirect(lf));
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    for (auto _ : state) {
        for (int i = 0; i < N; ++i) {
            // Cells fill 80 rows of 13 pixels, then the next of 16 columns. After 1280 strings
            // they start over and draw on top of earlier text: string 1300 lands at x 0, y 260.
            int x = (i / 80) % 16 * 120, y = (i % 80) * 13;
            gdi::RECT r{x, y, x + 118, y + 13};
            gdi::DrawText(dc, strings[i], -1, r, gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
        }
        benchmark::ClobberMemory();
    }
    gdi::DeleteDC(dc);
}
BENCHMARK(LayerDrawText)->Unit(benchmark::kMillisecond);

void QPainterDrawText(benchmark::State& state) {
    std::vector<QString> strings;
    // Decoding UTF-8 happens before the timed loop here, while LayerDrawText hands over
    // std::string in each call.
    for (auto& s : Strings()) strings.push_back(QString::fromStdString(s));
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    QFont font("Liberation Sans");
    font.setPixelSize(11);
    for (auto _ : state) {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        for (int i = 0; i < N; ++i) {
            int x = (i / 80) % 16 * 120, y = (i % 80) * 13;
            // QPainter places text by its baseline, not its top, hence the 10 pixels added to the
            // cell's y.
            p.drawText(QPointF(x, y + 10), strings[i]);
        }
        p.end();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(QPainterDrawText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. The last
    // argument 0 keeps a value the user has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    qthost::InstallGraphics();
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"LayerDrawText", "QPainterDrawText"}});
    benchmark::Shutdown();
    return 0;
}
