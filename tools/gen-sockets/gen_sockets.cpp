// Draws the pictures the main window shows: the 40-pin socket with the chip
// where it has to sit, the in-circuit connector pictures, the button glyphs and
// the application icon. Usage: burnwell-gen-sockets <resources folder>
// Writes sockets/<name>.png (114 x 266), glyphs/<name>.png (20 x 20) and
// icons/proj.png.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every socket and connector picture shares this size. NewPicture, DrawTitle and DrawFooter all
// lay out against kWidth and kHeight, so changing them moves the title, the footer and the
// centring together.
constexpr int kWidth = 114;
constexpr int kHeight = 266;

// Socket geometry: 20 rows of holes, pin 1 top left, pin 40 top right.
constexpr int kRows = 20;
// RowY turns a row into a hole centre from these two values: row 0 sits at y 34 and row 19 at 34 +
// 19 * 11 = 243.
constexpr int kRowTop = 34;
constexpr int kPitch = 11;
// DrawSocket and DrawChip both use these centres. The socket holes are 6 px squares around them,
// and the chip legs run from them to the chip body, so the chip lines up with the holes.
constexpr int kLeftHole = 29;   // hole centres
constexpr int kRightHole = 85;

const QColor kBackground(0, 0, 0);
const QColor kSocketBody(38, 92, 150);
const QColor kSocketEdge(120, 170, 220);
const QColor kHole(12, 20, 32);
const QColor kPinNumber(150, 150, 150);
const QColor kHighlight(255, 220, 0);
const QColor kChipBody(40, 40, 44);
const QColor kChipEdge(150, 150, 150);
const QColor kLeg(200, 200, 205);
const QColor kTitle(230, 230, 230);

// Takes rows 0..19. Row r holds socket pin r + 1 on the left and pin 40 - r on the right.
int RowY(int row) { return kRowTop + row * kPitch; }  // row 0..19

// The font is sized in pixels rather than points, so the text keeps the same size in the
// fixed-size pictures.
QFont SmallFont(int pixels, bool bold = false) {
  QFont f("DejaVu Sans");
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// The title fills a 14 px band at the top, centred across the full width.
void DrawTitle(QPainter& p, const QString& text) {
  p.setPen(kTitle);
  p.setFont(SmallFont(10, true));
  p.drawText(QRect(0, 2, kWidth, 14), Qt::AlignCenter, text);
}

// The footer sits in a 13 px band that ends 2 px above the bottom edge.
void DrawFooter(QPainter& p, const QString& text, const QColor& colour) {
  p.setPen(colour);
  p.setFont(SmallFont(9, true));
  p.drawText(QRect(0, kHeight - 15, kWidth, 13), Qt::AlignCenter, text);
}

// The empty 40-pin socket with its lever and all pin numbers.
void DrawSocket(QPainter& p) {
  // The body reaches 14 px above the first row to make room for the lever, and 10 px below the
  // last row: top = 34 - 14 = 20, bottom = 243 + 10 = 253.
  const int top = RowY(0) - 14;
  const int bottom = RowY(kRows - 1) + 10;
  // Body.
  p.setPen(QPen(kSocketEdge, 1));
  p.setBrush(kSocketBody);
  p.drawRoundedRect(QRect(22, top, 70, bottom - top), 3, 3);
  // Lever across the top, knob on the right.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(170, 170, 170));
  // The lever bar and knob are drawn after the body so they sit on top of it.
  p.drawRect(26, top + 3, 64, 3);
  p.drawEllipse(QPoint(92, top + 4), 4, 4);
  // Holes and numbers.
  p.setFont(SmallFont(8));
  for (int row = 0; row < kRows; ++row) {
    const int y = RowY(row);
    p.setPen(Qt::NoPen);
    p.setBrush(kHole);
    p.drawRect(kLeftHole - 3, y - 3, 6, 6);
    p.drawRect(kRightHole - 3, y - 3, 6, 6);
    p.setPen(kPinNumber);
    // The left numbers are right-aligned in the 19 px margin, so they end just before the body
    // starts at x 22. The right numbers start at x 95, just past the body's right edge at 22 + 70
    // = 92.
    p.drawText(QRect(0, y - 6, 19, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
    p.drawText(QRect(95, y - 6, 19, 12), Qt::AlignLeft | Qt::AlignVCenter, QString::number(40 - row));
  }
}

// A DIP chip of `pins` pins whose pin 1 sits in socket pin `socketPin1`
// (1..20); `wide` draws a 0.6" body, otherwise a 0.3" one.
void DrawChip(QPainter& p, int pins, int socketPin1, bool wide) {
  // Socket pins count from 1 and rows from 0, and a chip of n pins spans n / 2 rows. For example,
  // 8 pins at socket pin 11 cover rows 10 to 13, and 40 pins at pin 1 cover rows 0 to 19.
  const int firstRow = socketPin1 - 1;
  const int lastRow = firstRow + pins / 2 - 1;
  // The body edges depend on the width: 36..78 (42 px) for the wide body and 44..70 (26 px) for
  // the narrow one. The legs are drawn from each hole to these edges.
  const int bodyLeft = wide ? 36 : 44;
  const int bodyRight = wide ? 78 : 70;
  // The body overhangs the first and last hole centres by 6 px.
  const int top = RowY(firstRow) - 6;
  const int bottom = RowY(lastRow) + 6;

  // Legs reaching into the holes.
  p.setPen(Qt::NoPen);
  p.setBrush(kLeg);
  for (int row = firstRow; row <= lastRow; ++row) {
    const int y = RowY(row);
    // Each leg starts 2 px inside the hole centre and reaches 2 px under the body edge, so no gap
    // shows between leg and body.
    p.drawRect(kLeftHole - 2, y - 2, bodyLeft - kLeftHole + 2, 4);
    p.drawRect(bodyRight, y - 2, kRightHole - bodyRight + 2, 4);
  }
  // Body with its notch and the pin-1 dot.
  p.setPen(QPen(kChipEdge, 1));
  p.setBrush(kChipBody);
  p.drawRect(QRect(bodyLeft, top, bodyRight - bodyLeft, bottom - top));
  const int mid = (bodyLeft + bodyRight) / 2;
  p.setBrush(kSocketBody);
  // Angles are in sixteenths of a degree, so this chord is the lower half of a 10 px circle
  // centred on the body's top edge. Filling it with the socket colour makes the notch look cut out
  // of the body.
  p.drawChord(QRect(mid - 5, top - 5, 10, 10), 180 * 16, 180 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(kChipEdge);
  // The dot marks pin 1 at the body's left top corner, level with the first row.
  p.drawEllipse(QPoint(bodyLeft + 5, RowY(firstRow)), 2, 2);

  // The pin count written along the body.
  p.save();
  p.setPen(QColor(210, 210, 210));
  p.setFont(SmallFont(8, true));
  // The painter moves to the body's centre and turns -90 degrees, so the label runs from bottom to
  // top along the body.
  p.translate(mid, (top + bottom) / 2);
  p.rotate(-90);
  p.drawText(QRect(-40, -6, 80, 12), Qt::AlignCenter, QString::number(pins) + " PIN");
  p.restore();

  // The socket pin that takes pin 1, highlighted.
  const int y = RowY(firstRow);
  p.setPen(Qt::NoPen);
  p.setBrush(kHighlight);
  // The yellow box covers the grey number DrawSocket wrote in the left margin for this row, and
  // the number is written again in black on top of it.
  p.drawRect(0, y - 6, 20, 12);
  p.setPen(Qt::black);
  p.setFont(SmallFont(8, true));
  p.drawText(QRect(0, y - 6, 19, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(socketPin1));
}

QImage NewPicture() {
  // RGB32 has no alpha channel, so these pictures are opaque on black, unlike the transparent
  // glyphs.
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(kBackground);
  return image;
}

QImage SocketPicture(const QString& title, int pins, int socketPin1, bool wide) {
  QImage image = NewPicture();
  QPainter p(&image);
  // Shape antialiasing stays off so the rectangles stay pixel-sharp, while text is still smoothed.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  DrawTitle(p, title);
  DrawSocket(p);
  // A pins value of 0 gives the empty socket picture, and then socketPin1 and wide are not used.
  if (pins > 0) {
    DrawChip(p, pins, socketPin1, wide);
    DrawFooter(p, QString("PIN 1 \u2192 %1").arg(socketPin1), kHighlight);
  } else {
    DrawFooter(p, "EMPTY SOCKET", kPinNumber);
  }
  return image;
}

// An in-circuit connector: one row per line, top to bottom.
QImage ConnectorPicture(const std::vector<QString>& lines) {
  QImage image = NewPicture();
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  DrawTitle(p, "ICSP");
  p.setPen(kPinNumber);
  p.setFont(SmallFont(9));
  p.drawText(QRect(0, 16, kWidth, 12), Qt::AlignCenter, "IN-CIRCUIT");

  // Lines are 30 px apart starting at y 54. The header body starts 14 px above the first pin and
  // ends 14 px below the last, so 6 lines give (6 - 1) * 30 + 28 = 178 px.
  const int pitch = 30;
  const int top = 54;
  const int count = static_cast<int>(lines.size());
  // Header body.
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(QColor(30, 30, 30));
  p.drawRect(QRect(14, top - 14, 26, (count - 1) * pitch + 28));
  for (int i = 0; i < count; ++i) {
    const int y = top + i * pitch;
    // Pin and its wire to the label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 190, 60));
    p.drawRect(23, y - 4, 8, 8);
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.drawLine(31, y, 50, y);
    p.setPen(kPinNumber);
    p.setFont(SmallFont(8));
    // The line number goes left of the header, and the label goes right of the wire that ends at x
    // 50.
    p.drawText(QRect(0, y - 6, 13, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(i + 1));
    p.setPen(kTitle);
    p.setFont(SmallFont(11, true));
    p.drawText(QRect(54, y - 8, kWidth - 54, 16), Qt::AlignLeft | Qt::AlignVCenter, lines[static_cast<size_t>(i)]);
  }
  DrawFooter(p, "TOP = LINE 1", kPinNumber);
  return image;
}

// ---- Button glyphs (20 x 20, transparent) ----

QImage NewGlyph() {
  // The glyph uses ARGB32 filled transparent, so each button's own background shows around the
  // drawing.
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

void Chip(QPainter& p, const QRect& r) {
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(QColor(70, 70, 78));
  p.drawRect(r);
  p.setPen(QPen(QColor(160, 160, 160), 1));
  // Pins are 2 px stubs every 3 px down both sides, just outside the chip outline.
  for (int y = r.top() + 2; y < r.bottom(); y += 3) {
    p.drawLine(r.left() - 2, y, r.left() - 1, y);
    p.drawLine(r.right() + 1, y, r.right() + 2, y);
  }
}

void Arrow(QPainter& p, QPoint from, QPoint to, const QColor& c) {
  p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  // d is the unit vector from `from` to `to`. The max with 1 keeps the division defined when both
  // points coincide.
  const QPointF d = QPointF(to - from) / std::max(1.0, std::hypot(double(to.x() - from.x()), double(to.y() - from.y())));
  const QPointF n(-d.y(), d.x());
  QPolygonF head;
  // The arrowhead's tip lies 2 px past `to`, and its base lies 3 px back, spreading 3 px to either
  // side along the normal n.
  head << QPointF(to) + d * 2 << QPointF(to) - d * 3 + n * 3 << QPointF(to) - d * 3 - n * 3;
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPolygon(head);
}

void Page(QPainter& p, const QRect& r, const QColor& fill) {
  p.setPen(QPen(QColor(80, 80, 80), 1));
  p.setBrush(fill);
  QPolygon poly;
  // The top right corner is cut back by 4 px so the page looks folded.
  poly << r.topLeft() << QPoint(r.right() - 4, r.top()) << QPoint(r.right(), r.top() + 4) << r.bottomRight()
       << r.bottomLeft();
  p.drawPolygon(poly);
}

// A name that matches none of the branches below gives a fully transparent glyph.
QImage Glyph(const std::string& name) {
  QImage image = NewGlyph();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor blue(30, 90, 200), green(20, 150, 40), red(200, 40, 30), amber(220, 150, 20);
  if (name == "load") {  // open folder
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(2, 6, 15, 11);
    p.drawRect(2, 4, 6, 2);
    p.setBrush(QColor(250, 225, 130));
    QPolygon flap;
    flap << QPoint(4, 9) << QPoint(19, 9) << QPoint(17, 17) << QPoint(2, 17);
    p.drawPolygon(flap);
  } else if (name == "merge") {  // two pages joined
    Page(p, QRect(2, 2, 9, 12), Qt::white);
    Page(p, QRect(8, 6, 9, 12), QColor(220, 235, 255));
    Arrow(p, QPoint(4, 17), QPoint(9, 17), blue);
  } else if (name == "refresh") {  // circular arrow
    p.setPen(QPen(green, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc starts at 60 degrees and runs through 280, leaving a gap at the upper right where
    // the arrowhead is drawn.
    p.drawArc(QRect(3, 3, 14, 14), 60 * 16, 280 * 16);
    QPolygonF head;
    head << QPointF(13, 1) << QPointF(17, 6) << QPointF(11, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPolygon(head);
  } else if (name == "save") {  // diskette
    p.setPen(QPen(QColor(30, 30, 80), 1));
    p.setBrush(QColor(50, 70, 160));
    p.drawRect(2, 2, 16, 16);
    p.setBrush(Qt::white);
    p.drawRect(5, 2, 10, 6);
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(5, 11, 10, 7);
  } else if (name == "program") {  // arrow down into a chip
    Chip(p, QRect(5, 11, 10, 7));
    Arrow(p, QPoint(10, 1), QPoint(10, 8), red);
  } else if (name == "verify") {  // check mark
    p.setPen(QPen(green, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygon({QPoint(3, 10), QPoint(8, 15), QPoint(17, 4)}));
  } else if (name == "calib") {  // tuning dial
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(QRect(2, 2, 16, 16));
    p.setPen(QPen(red, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(10, 10, 15, 6);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // The angles run from pi to 2 pi, and y grows downwards, so the five tick dots lie left to
    // right across the dial's upper half at radius 6.5.
    for (int i = 0; i < 5; ++i) p.drawPoint(QPointF(10 + 6.5 * std::cos(3.14159 * (1 + i / 4.0)), 10 + 6.5 * std::sin(3.14159 * (1 + i / 4.0))));
  } else if (name == "read") {  // arrow up out of a chip
    Chip(p, QRect(5, 11, 10, 7));
    Arrow(p, QPoint(10, 9), QPoint(10, 2), blue);
  } else if (name == "blank") {  // empty chip with a question of erasure
    Chip(p, QRect(4, 4, 12, 12));
    p.setPen(QPen(amber, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(7, 7, 6, 6));
  } else if (name == "fuses") {  // DIP switches
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(1, 5, 18, 10);
    p.setBrush(Qt::white);
    for (int i = 0; i < 4; ++i) {
      const int x = 3 + i * 4;
      p.setPen(Qt::NoPen);
      p.drawRect(x, 7, 2, 6);
      p.setBrush(QColor(40, 40, 40));
      // Odd-numbered switches show their dark knob in the upper half, even-numbered ones in the
      // lower half.
      p.drawRect(x, (i % 2) ? 7 : 10, 2, 3);
      p.setBrush(Qt::white);
    }
  }
  return image;
}

QImage AppIcon() {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // A chip with a flame over it.
  p.setPen(QPen(QColor(180, 180, 180), 3));
  // Five legs are drawn on each side, at y 18, 27, 36, 45 and 54.
  for (int y = 18; y <= 54; y += 9) {
    p.drawLine(6, y, 14, y);
    p.drawLine(50, y, 58, y);
  }
  p.setPen(QPen(QColor(20, 20, 20), 2));
  p.setBrush(QColor(55, 55, 62));
  p.drawRoundedRect(QRect(13, 12, 38, 48), 3, 3);
  // The flame and its lighter core are closed cubic paths drawn without an outline, with the core
  // painted over the flame.
  QPainterPath flame;
  flame.moveTo(32, 18);
  flame.cubicTo(44, 30, 42, 40, 40, 46);
  flame.cubicTo(38, 54, 26, 54, 24, 46);
  flame.cubicTo(22, 38, 28, 34, 28, 28);
  flame.cubicTo(32, 32, 33, 26, 32, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 140, 20));
  p.drawPath(flame);
  QPainterPath core;
  core.moveTo(32, 34);
  core.cubicTo(37, 40, 37, 46, 35, 49);
  core.cubicTo(33, 52, 29, 51, 28, 48);
  core.cubicTo(27, 44, 31, 41, 32, 34);
  p.setBrush(QColor(255, 230, 90));
  p.drawPath(core);
  return image;
}

bool Save(const QImage& image, const QString& path) {
  // A failed write is reported and returned rather than ending the program, so main still tries to
  // write every remaining file.
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return 2;
  }
  // This is set before the application object is created, so Qt draws without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QPainter text drawing needs a GUI application object to exist before fonts are used.
  QGuiApplication app(argc, argv);
  const QDir root(QString::fromLocal8Bit(argv[1]));
  // Each output subfolder is created ahead of the saves, since writing a PNG does not create its
  // folder.
  for (const char* sub : {"sockets", "glyphs", "icons"}) root.mkpath(sub);

  struct Socket {
    const char* name;
    const char* title;
    int pins, pin1;
    bool wide;
  };
  // name is the file stem, and pin1 is the socket pin that takes the chip's pin 1. A pins value of
  // 0 draws the empty socket.
  const Socket sockets[] = {
      {"sockets", "40 PIN SOCKET", 0, 0, false}, {"pin811", "8 PIN", 8, 11, false},
      {"pin813", "8 PIN", 8, 13, false},         {"pin18", "18 PIN", 18, 2, false},
      {"pin28n", "28 PIN NARROW", 28, 1, false}, {"pin28w", "28 PIN WIDE", 28, 1, true},
      {"pin40", "40 PIN", 40, 1, true},          {"pin1411", "14 PIN", 14, 11, false},
      {"pin1413", "14 PIN", 14, 13, false},
  };
  bool ok = true;
  // The &= keeps ok false once any save fails, while the loop still writes all the remaining
  // pictures.
  for (const auto& s : sockets)
    ok &= Save(SocketPicture(s.title, s.pins, s.pin1, s.wide), root.filePath(QString("sockets/%1.png").arg(s.name)));
  // Each connector lists its lines from pin 1 at the top.
  ok &= Save(ConnectorPicture({"VPP1", "LOW", "DAT", "CLK", "VCC", "GND"}), root.filePath("sockets/icsp.png"));
  ok &= Save(ConnectorPicture({"GND", "VCC", "CLK", "DAT", "VPP"}), root.filePath("sockets/icsp128.png"));
  ok &= Save(ConnectorPicture({"VPP", "GND", "VCC", "CLK", "DAT"}), root.filePath("sockets/icsp182.png"));

  for (const char* g : {"load", "merge", "refresh", "save", "program", "verify", "calib", "read", "blank", "fuses"})
    ok &= Save(Glyph(g), root.filePath(QString("glyphs/%1.png").arg(g)));
  ok &= Save(AppIcon(), root.filePath("icons/proj.png"));
  // The exit status is failure if any file could not be written.
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
