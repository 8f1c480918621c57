// The Qt font engine and image codec (platform/docs/gui-layer.md §2.5, §2.10).
#include "platform/qt/qt_graphics.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRawFont>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace qthost {

namespace {

int Ceil(qreal v) { return int(std::ceil(v - 1e-9)); }

// Reads a big-endian 16-bit field of a font table.
int Int16At(const QByteArray& table, int offset) {
    if (table.size() < offset + 2) return 0;
    return qint16((quint8(table[offset]) << 8) | quint8(table[offset + 1]));
}

quint32 UInt32At(const QByteArray& bytes, qsizetype offset) {
    return (quint32(quint8(bytes[offset])) << 24) | (quint32(quint8(bytes[offset + 1])) << 16) |
           (quint32(quint8(bytes[offset + 2])) << 8) | quint32(quint8(bytes[offset + 3]));
}

// The bytes of one table of a TrueType or OpenType file, as the file holds them (what QRawFont::fontTable
// gives for a font opened from that file), read through the file's table directory without opening the
// file as a font; empty when the file has no such table.
QByteArray SfntTable(const QString& path, const char tag[4]) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray header = file.read(12);
    if (header.size() < 12) return {};
    const int tables = quint16((quint8(header[4]) << 8) | quint8(header[5]));
    const QByteArray directory = file.read(qint64(tables) * 16);
    if (directory.size() < qsizetype(tables) * 16) return {};
    for (int i = 0; i < tables; ++i) {
        const qsizetype entry = qsizetype(i) * 16;
        if (std::memcmp(directory.constData() + entry, tag, 4) != 0) continue;
        const quint32 offset = UInt32At(directory, entry + 8), length = UInt32At(directory, entry + 12);
        if (length > (1u << 20) || !file.seek(offset)) return {};
        QByteArray table = file.read(length);
        return table.size() == qsizetype(length) ? table : QByteArray();
    }
    return {};
}

// The font of one pinned file at a pixel size, rasterised without antialiasing (FreeType's hinted
// monochrome glyphs). The file is registered with the font database and its family opened with
// NoAntialias; if the database picks another file (checked by its 'head' table, which holds the
// file's checksum), the file is opened directly and its antialiased masks are thresholded instead.
// A stretch other than 100 narrows the glyphs only: FreeType hints them at a horizontal size of
// size * stretch / 100 and the vertical size, so stems stay whole pixels.
QRawFont MonoFont(const QString& path, int size, bool bold, bool italic, int stretch = 100) {
    // Per font file, read once: its family as an application font, and its "head" table, which tells
    // whether the font Qt matches is this file's.
    struct FontFile {
        QString family;
        QByteArray head;
    };
    static std::map<QString, FontFile> files;
    auto it = files.find(path);
    if (it == files.end()) {
        int id = QFontDatabase::addApplicationFont(path);
        QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        FontFile file{names.isEmpty() ? QString() : names.front(), {}};
        if (!file.family.isEmpty()) {
            file.head = SfntTable(path, "head");
            // A file whose table directory this reading does not know (a collection): opened as a font.
            if (file.head.isEmpty()) file.head = QRawFont(path, size, QFont::PreferFullHinting).fontTable("head");
        }
        it = files.emplace(path, std::move(file)).first;
    }
    // The file itself, read again only when no matched font stands for it.
    auto direct = [&] { return stretch == 100 ? QRawFont(path, size, QFont::PreferFullHinting) : QRawFont(); };
    if (it->second.family.isEmpty()) return direct();
    QFont font(it->second.family);
    font.setPixelSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setStretch(stretch);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.fontTable("head") != it->second.head) return direct();
    return raw;
}

// One file at one pixel size: its raster font, the narrowed ones opened for fitting, and the glyphs
// measured, fitted and rendered so far. Fonts that differ only in what the layer draws itself
// (underline, strike-out, escapement) or in a height that comes to the same pixel size share it, so
// that its fonts are opened and its glyphs rendered once.
class Face {
public:
    Face(const QString& path, int size, bool bold, bool italic, bool fixedPitch)
        : raw_(MonoFont(path, size, bold, italic)),
          path_(path),
          size_(size),
          bold_(bold),
          italic_(italic),
          fixedPitch_(fixedPitch) {}

    bool Is(const QString& path, int size, bool bold, bool italic) const {
        return path == path_ && size == size_ && bold == bold_ && italic == italic_;
    }
    const QRawFont& Raw() const { return raw_; }

    int Advance(char32_t c) const {
        std::lock_guard lock(mutex_);
        return Info(c).advance;
    }

    const gdi::GlyphMask& Glyph(char32_t c, int escapement) const {
        std::lock_guard lock(mutex_);
        const GlyphInfo& info = Info(c);
        auto key = std::make_pair(info.glyph, escapement);
        auto it = masks_.find(key);
        if (it != masks_.end()) return it->second;
        const Fit& fit = FitOf(c, info);
        return masks_.emplace(key, Render(Narrowed(fit.stretch), info.glyph, escapement, fit.shift)).first->second;
    }

private:
    struct GlyphInfo {
        quint32 glyph = 0;
        int advance = 0;
    };

    // Character map only: one code point, one glyph; a missing glyph is glyph 0.
    const GlyphInfo& Info(char32_t c) const {
        auto it = info_.find(c);
        if (it != info_.end()) return it->second;
        GlyphInfo gi;
        char32_t cp = c;
        QList<quint32> glyphs = raw_.glyphIndexesForString(QString::fromUcs4(&cp, 1));
        gi.glyph = glyphs.isEmpty() ? 0 : glyphs.front();
        QList<QPointF> adv = raw_.advancesForGlyphIndexes(QList<quint32>{gi.glyph}, QRawFont::SeparateAdvances);
        gi.advance = adv.isEmpty() ? 0 : qRound(adv.front().x());
        return info_.emplace(c, gi).first->second;
    }

    // How a glyph is drawn inside its advance: the stretch it is rasterised with and how far its ink
    // moves right (negative: left) of the pen.
    struct Fit {
        int stretch = 100;
        int shift = 0;
    };

    // The hinted glyphs of the pinned faces at the small sizes of dialogs fill their whole advance
    // ("0" of Liberation Sans at 11 pixels inks all six columns of its six), so neighbours touch and
    // digit runs merge. The advance stays; the glyph is fitted into it instead: the widest of a few
    // narrower rasterisations whose ink leaves the advance's last column free is taken, and its ink is
    // moved into columns 0 .. advance - 2 (centred there when it had to be narrowed). In proportional
    // faces the marks that close a word or a number (, . : ;) start at column 0 instead: their own left
    // bearing added to the free column of the glyph before would set them apart from the text they end
    // (a fixed-pitch face fits them as any other glyph, so its columns stay even). Italics lean into
    // their neighbours by design, and a glyph that fits at no stretch keeps its natural ink.
    const Fit& FitOf(char32_t c, const GlyphInfo& info) const {
        auto it = fits_.find(info.glyph);
        if (it != fits_.end()) return it->second;
        Fit fit;
        if (!italic_ && info.advance >= 2) {
            for (int stretch : kStretches) {
                const QRawFont& font = Narrowed(stretch);
                if (!font.isValid()) break;
                gdi::GlyphMask m = Render(font, info.glyph, 0, 0);
                if (m.width == 0) break;  // blank: nothing to fit
                int room = info.advance - 1;
                if (m.width > room) continue;
                int shift = 0;
                if (ClosingMark(c) && !fixedPitch_) shift = -m.left;
                else if (stretch != 100) shift = (room - m.width) / 2 - m.left;
                else if (m.left < 0) shift = -m.left;
                else if (m.left + m.width > room) shift = room - m.width - m.left;
                fit = Fit{stretch, shift};
                break;
            }
        }
        return fits_.emplace(info.glyph, fit).first->second;
    }

    // The face rasterised at a horizontal stretch (opened on first use; the same file, so glyph
    // indexes agree with raw_).
    const QRawFont& Narrowed(int stretch) const {
        if (stretch == 100) return raw_;
        auto it = narrowed_.find(stretch);
        if (it == narrowed_.end()) it = narrowed_.emplace(stretch, MonoFont(path_, size_, bold_, italic_, stretch)).first;
        return it->second;
    }

    static constexpr int kStretches[] = {100, 92, 85, 78, 70, 62};
    static bool ClosingMark(char32_t c) { return c == U',' || c == U'.' || c == U':' || c == U';'; }

    // The glyph drawn by Qt's rasteriser into an alpha image at a known pen position (moved by shift
    // along the baseline), rotated counter-clockwise by the escapement, then thresholded at 128.
    gdi::GlyphMask Render(const QRawFont& font, quint32 glyph, int escapement, int shift) const {
        QTransform rotation;
        rotation.rotate(-escapement / 10.0);
        QRectF bounds = rotation.mapRect(font.boundingRect(glyph).translated(shift, 0)).adjusted(-3, -3, 3, 3);
        int left = int(std::floor(bounds.left())), top = int(std::floor(bounds.top()));
        int w = int(std::ceil(bounds.right())) - left, h = int(std::ceil(bounds.bottom())) - top;
        gdi::GlyphMask m;
        if (w <= 0 || h <= 0) return m;
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setRenderHint(QPainter::TextAntialiasing, false);
            p.translate(-left, -top);
            p.setTransform(rotation, true);
            QGlyphRun run;
            run.setRawFont(font);
            run.setGlyphIndexes({glyph});
            run.setPositions({QPointF(shift, 0)});
            p.setPen(Qt::black);
            p.drawGlyphRun(QPointF(0, 0), run);
        }
        // Crop to the ink.
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(row[x]) >= 128) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        }
        if (x1 < 0) return m;
        m.left = left + x0;
        m.top = top + y0;
        m.width = x1 - x0 + 1;
        m.height = y1 - y0 + 1;
        m.bits.resize(std::size_t(m.width) * m.height);
        for (int y = 0; y < m.height; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y + y0));
            for (int x = 0; x < m.width; ++x) m.bits[std::size_t(y) * m.width + x] = qAlpha(row[x + x0]) >= 128;
        }
        return m;
    }

    QRawFont raw_;
    QString path_;
    int size_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    bool fixedPitch_ = false;
    mutable std::mutex mutex_;
    mutable std::unordered_map<char32_t, GlyphInfo> info_;
    mutable std::map<std::pair<quint32, int>, gdi::GlyphMask> masks_;
    mutable std::unordered_map<quint32, Fit> fits_;
    mutable std::map<int, QRawFont> narrowed_;
};

class QtFont : public gdi::FontInstance {
public:
    QtFont(const gdi::LOGFONT& lf, std::shared_ptr<const Face> face, int size, const gdi::FaceChoice& choice)
        : face_(std::move(face)) {
        const QRawFont& raw = face_->Raw();
        tm_.tmAscent = Ceil(raw.ascent());
        tm_.tmDescent = Ceil(raw.descent());
        tm_.tmHeight = tm_.tmAscent + tm_.tmDescent;
        tm_.tmInternalLeading = tm_.tmHeight - size;
        tm_.tmExternalLeading = 0;
        tm_.tmAveCharWidth = qRound(raw.averageCharWidth());
        tm_.tmMaxCharWidth = qRound(raw.maxCharWidth());
        tm_.tmWeight = choice.bold ? gdi::FW_BOLD : gdi::FW_NORMAL;
        tm_.tmItalic = lf.lfItalic;
        tm_.tmUnderlined = lf.lfUnderline;
        tm_.tmStruckOut = lf.lfStrikeOut;
        tm_.tmPitchAndFamily =
            (choice.fixedPitch ? 0 : gdi::TMPF_FIXED_PITCH) | (choice.trueType ? gdi::TMPF_TRUETYPE : 0);
        thickness_ = std::max(1, qRound(raw.lineThickness()));
        underline_ = std::max(1, qRound(raw.underlinePosition()));
        // Strike-out from the OS/2 table: yStrikeoutPosition (offset 28) is the stroke's top above the baseline.
        QByteArray os2 = raw.fontTable("OS/2");
        qreal scale = raw.unitsPerEm() > 0 ? size / raw.unitsPerEm() : 0;
        int pos = qRound(Int16At(os2, 28) * scale);
        strikeOut_ = -(pos > 0 ? pos : std::max(1, tm_.tmAscent / 3));
    }

    const gdi::TEXTMETRIC& Metrics() const override { return tm_; }
    int UnderlineOffset() const override { return underline_; }
    int StrikeOutOffset() const override { return strikeOut_; }
    int LineThickness() const override { return thickness_; }
    int Advance(char32_t c) const override { return face_->Advance(c); }
    const gdi::GlyphMask& Glyph(char32_t c, int escapement) const override { return face_->Glyph(c, escapement); }

private:
    std::shared_ptr<const Face> face_;
    gdi::TEXTMETRIC tm_;
    int thickness_ = 1;
    int underline_ = 1;
    int strikeOut_ = -1;
};

class QtFontEngine : public gdi::FontEngine {
public:
    std::shared_ptr<const gdi::FontInstance> Open(const gdi::LOGFONT& lf) override {
        // Fonts differing only in escapement share one instance (masks are cached per angle).
        gdi::LOGFONT key = lf;
        key.lfEscapement = 0;
        key.lfOrientation = 0;
        std::lock_guard lock(mutex_);
        for (auto& [k, font] : cache_)
            if (k == key) return font;
        gdi::FaceChoice choice = gdi::MapFace(lf);
        QString path = QString::fromStdString(gdi::FontFilePath(choice.family, choice.bold, choice.italic));
        int size = gdi::EmSizeOf(lf);
        if (lf.lfHeight > 0) {
            // The largest pixel size whose cell height fits.
            for (size = lf.lfHeight; size > 1; --size) {
                QRawFont probe(path, size, QFont::PreferFullHinting);
                if (Ceil(probe.ascent()) + Ceil(probe.descent()) <= lf.lfHeight) break;
            }
        }
        auto face = FaceOf(path, size, choice.bold, choice.italic, choice.fixedPitch);
        auto font = std::make_shared<QtFont>(lf, std::move(face), size, choice);
        cache_.emplace_back(key, font);
        return font;
    }

private:
    // The file decides the pitch, so a face is known by its file, size and style.
    std::shared_ptr<const Face> FaceOf(const QString& path, int size, bool bold, bool italic, bool fixedPitch) {
        for (auto& face : faces_)
            if (face->Is(path, size, bold, italic)) return face;
        return faces_.emplace_back(std::make_shared<const Face>(path, size, bold, italic, fixedPitch));
    }

    std::mutex mutex_;
    std::vector<std::pair<gdi::LOGFONT, std::shared_ptr<const QtFont>>> cache_;
    std::vector<std::shared_ptr<const Face>> faces_;
};

// The format of image bytes from their signature, for the formats Qt reads itself; nullptr for others.
// Named, the format is read by its built-in reader: unnamed, Qt asks every image-format plug-in whether
// it can read the bytes, loading each of them (some ten libraries) at the first picture of a process.
const char* BuiltInImageFormat(const std::vector<std::uint8_t>& bytes) {
    auto startsWith = [&](std::string_view signature) {
        return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin(),
                                                              [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
    };
    if (startsWith("\x89PNG\r\n\x1A\n")) return "PNG";
    if (startsWith("BM")) return "BMP";
    return nullptr;
}

bool LoadImage(QImage& img, const std::vector<std::uint8_t>& bytes) {
    const char* format = BuiltInImageFormat(bytes);
    if (format == nullptr) return img.loadFromData(bytes.data(), int(bytes.size()));
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);  // the plug-ins are asked only when it is on
    img = reader.read();
    return !img.isNull();
}

class QtImageCodec : public gdi::ImageCodec {
public:
    bool Decode(const std::vector<std::uint8_t>& bytes, gdi::Surface& out) override {
        QImage img;
        if (!LoadImage(img, bytes)) return false;
        // Composite over white: the layer's bitmaps have no alpha channel.
        QImage opaque(img.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        {
            QPainter p(&opaque);
            p.drawImage(0, 0, img);
        }
        gdi::Surface s(opaque.width(), opaque.height());
        for (int y = 0; y < s.Height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(opaque.constScanLine(y));
            for (int x = 0; x < s.Width(); ++x) s.Row(y)[x] = row[x] & 0xFFFFFF;
        }
        out = std::move(s);
        return true;
    }

    bool DecodeMasked(const std::vector<std::uint8_t>& bytes, gdi::Surface& out, gdi::Surface& opaque) override {
        QImage img;
        if (!LoadImage(img, bytes)) return false;
        img = img.convertToFormat(QImage::Format_ARGB32);
        gdi::Surface s(img.width(), img.height());
        gdi::Surface m(img.width(), img.height(), true);
        for (int y = 0; y < s.Height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < s.Width(); ++x) {
                s.Row(y)[x] = row[x] & 0xFFFFFF;
                m.MonoRow(y)[x] = qAlpha(row[x]) >= 128 ? 1 : 0;
            }
        }
        out = std::move(s);
        opaque = std::move(m);
        return true;
    }

    std::vector<std::uint8_t> EncodeMasked(const gdi::Surface& surface, const gdi::Surface& opaque) override {
        QImage img(surface.Width(), surface.Height(), QImage::Format_ARGB32);
        for (int y = 0; y < surface.Height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < surface.Width(); ++x) {
                bool shown = !opaque.Contains(x, y) || opaque.MonoRow(y)[x] != 0;
                row[x] = (surface.Row(y)[x] & 0xFFFFFF) | (shown ? 0xFF000000u : 0u);
            }
        }
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        return std::vector<std::uint8_t>(data.begin(), data.end());
    }

    std::vector<std::uint8_t> Encode(const gdi::Surface& surface, gdi::ImageFormat format) override {
        QImage img;
        if (surface.Monochrome()) {
            img = QImage(surface.Width(), surface.Height(), QImage::Format_RGB32);
            for (int y = 0; y < surface.Height(); ++y)
                for (int x = 0; x < surface.Width(); ++x)
                    img.setPixel(x, y, surface.MonoRow(y)[x] ? 0xFFFFFFFF : 0xFF000000);
        } else {
            // The surface's words are Format_RGB32 pixels: wrapped without a copy.
            img = QImage(reinterpret_cast<const uchar*>(surface.Data()), surface.Width(), surface.Height(),
                         surface.StrideBytes(), QImage::Format_RGB32);
        }
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, format == gdi::ImageFormat::Png ? "PNG" : "BMP");
        return std::vector<std::uint8_t>(data.begin(), data.end());
    }
};

}  // namespace

std::shared_ptr<gdi::FontEngine> CreateFontEngine() { return std::make_shared<QtFontEngine>(); }
std::shared_ptr<gdi::ImageCodec> CreateImageCodec() { return std::make_shared<QtImageCodec>(); }

std::string MissingFontsMessage() {
    auto missing = gdi::MissingFontFiles();
    if (missing.empty()) return {};
    std::string msg = "These font files are missing (Debian packages fonts-dejavu-core, fonts-dejavu-extra, "
                      "fonts-liberation2; tools/setup.sh installs them):";
    for (auto& f : missing) msg += "\n  " + f;
    return msg;
}

void InstallGraphics() {
    gdi::SetFontEngine(CreateFontEngine());
    gdi::SetImageCodec(CreateImageCodec());
}

}  // namespace qthost
