#pragma once
// TFuseEditFM: "FUSE Edit", the 34 option slots of the selected chip and the
// ID digits.
#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace burnwell {
class Controller;
}

namespace burnwell::ui {
class FilteredEdit;
class OptionCombo;
}

class TFuseEditFM : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kSlots = 34;

  explicit TFuseEditFM(burnwell::Controller& controller, QWidget* parent = nullptr);

  void syncFromModel();

  // Slot n (1..34) at index n; index 0 unused.
  std::array<QLabel*, kSlots + 1> Captions{};
  std::array<burnwell::ui::OptionCombo*, kSlots + 1> Lists{};
  QLabel* IDlabel = nullptr;
  burnwell::ui::FilteredEdit* IDedit = nullptr;
  QPushButton* DefButt = nullptr;
  QPushButton* OKButt = nullptr;
  QPushButton* CancelButt = nullptr;
  QPushButton* HelpButt = nullptr;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the slots for a dialog of this size (its own size: as always).
  void layoutSlots(QSize size);
  // The closed list's tooltip names its current option in full.
  void showCurrentOption(int n);
  // "Name\nValue: 3FFE" for an entry (name, blanks, value).
  static QString OptionTip(const QString& entry);

  burnwell::Controller& m_controller;
  QFrame* m_panel = nullptr;
  std::array<std::vector<std::string>, kSlots + 1> m_shownEntries;
};
