// Controller: the memory image (its files: FilesPresenter; the code view and
// editor: CodeViewPresenter).
#include "app/controller.h"

namespace burnwell {

void Controller::ResetCodeMemory(bool fill, bool forgetFiles) {
  Document.Reset(Chip, fill, forgetFiles);
  codeView().ClearCodeView();
  fuses().SelectFirstEntries();
  Changed(kAreaCodeView | kAreaDialogs);
}

void Controller::SetProgrammingDataSize() { Document.ComputeExtents(Chip); }

}  // namespace burnwell
