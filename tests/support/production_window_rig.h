#pragma once
// For tests that drive the Production window's presenter without its
// widgets: a view that keeps only the errors it is told, and the main
// window's controller with one chip selected and an image to program.
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "image/memory_image.h"
#include "presenters/controller.h"
#include "presenters/production_window.h"

namespace burnwell::testing {

struct QuietProductionView : ProductionWindowPresenter::View {
  void rowsChanged(const std::vector<ProductionWindowPresenter::Row>&) override {}
  void totalsChanged(const ProductionTotals&) override {}
  void logChanged(const std::vector<ProductionWindowPresenter::LogLine>&) override {}
  void serialStatusChanged(const std::string&) override {}
  void runningChanged(bool) override {}
  void error(const std::string& text) override { errors.push_back(text); }
  std::vector<std::string> errors;
};

// The chip `chip` (listed as `name`) selected for board model 1, `image`
// loaded and no file watching: the main window as a user leaves it before
// opening Production.
inline void SelectChipAndImage(Controller& c, const ChipDefinition& chip, const std::string& name,
                               const MemoryImage& image) {
  c.chip() = chip;
  c.view().chipEntries = {name};
  c.view().chipIndex = 0;
  c.app().BoardModel = 1;
  c.app().AutoUpdateFiles = false;
  c.image() = image;
}

}  // namespace burnwell::testing
