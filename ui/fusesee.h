#pragma once
// TFuseValFm: the fuse words (or calibration words) as numbers.
#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace burnwell {
class Controller;
}

class TFuseValFm : public QDialog {
  Q_OBJECT
 public:
  explicit TFuseValFm(burnwell::Controller& controller, QWidget* parent = nullptr);

  void syncFromModel();

  std::array<QLabel*, 7> RowCaptions{};
  std::array<QLabel*, 7> Values{};
  QPushButton* OKButt = nullptr;
  QPushButton* HelpButt = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  burnwell::Controller& m_controller;
};
