#pragma once
// Small widgets and helpers shared by the windows: string conversion, an edit
// whose typed keys go through one of the core key filters, a drop-down list
// whose popup keeps the list's own width.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QValidator>

class QKeyEvent;

#include <functional>
#include <string>

namespace burnwell::ui {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// Message texts separate lines with '\r'; Qt's widgets with '\n'.
QString LinesFromCr(const std::string& text);

// Sets the text only when it differs, so that the cursor and selection of an
// edit the user is typing in are kept when a re-sync writes the same text.
void SetTextIfChanged(QLineEdit* edit, const std::string& text);

// The character a key press stands for, as the core's key filters see it:
// Backspace 8, Enter 13, Escape 27, printable ASCII as typed, 0x7F for any
// other character; 0 for keys that are not characters (arrows, Delete, Tab,
// combinations with Ctrl).
char KeyChar(const QKeyEvent* event);

// A key filter of the core: may rewrite the key (upper case) and tells whether
// the edit accepts it. Backspace arrives as 8 and Enter as 13.
using KeyFilter = std::function<bool(char&)>;

// Runs pasted or otherwise inserted text through the same filter as typed
// keys, so that an edit never holds a character its filter would refuse.
class FilterValidator : public QValidator {
  Q_OBJECT
 public:
  FilterValidator(KeyFilter filter, QObject* parent);
  State validate(QString& input, int& pos) const override;

 private:
  KeyFilter m_filter;
};

// A line edit whose typed characters go through a KeyFilter first; a refused
// key is dropped (with a beep when asked for), an accepted one is inserted as
// the filter rewrote it. Navigation and editing keys other than backspace
// work as usual.
class FilteredEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit FilteredEdit(QWidget* parent = nullptr);
  void setKeyFilter(KeyFilter filter, bool beepOnDrop = false);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  KeyFilter m_filter;
  bool m_beep = false;
};

// A drop-down list of fuse options without free text. The entries carry
// their values after 40 blanks; the closed box shows the option's name alone,
// shortened in the middle when it is wider than the box (so that options that
// begin alike, "... with RC1" and "... with RB3", stay apart). The open list
// shows each name on the left and its value in a column of its own at the
// right, and is as wide as its longest name with its value (never narrower
// than the box); each option's tooltip gives its full name and value.
class OptionCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit OptionCombo(QWidget* parent = nullptr);
  void showPopup() override;
  // The name part of an entry (up to the blanks before its value) and the value.
  static QString OptionName(const QString& entry);
  static QString OptionValue(const QString& entry);
  // The width the open list needs for its longest option.
  int popupWidth() const;
  // What the closed box shows of the current option.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int textRoom() const;
};

// A label that shows a text too long for it shortened in the middle ("Select
// the ch…est628.hex") with the whole text as its tooltip; text() is the
// whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  void setFullText(const QString& text);
  // What the label shows.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateTip();
};

}  // namespace burnwell::ui
