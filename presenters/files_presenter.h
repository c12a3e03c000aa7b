#pragma once
// The files behind the memory image: loading, merging, refreshing and saving
// HEX files (with the question about unsaved changes), files dropped on the
// window, a file waiting for its chip, the four recent entries of the File
// menu and the current folder. The rules of the image and its files live in
// ImageDocument; this class runs the commands and dialogs.
#include <string>
#include <vector>

#include "image/image_checksum.h"
#include "image/image_document.h"
#include "presenters/window_services.h"

namespace burnwell {

struct ChipDefinition;
struct ViewState;
class ChipListPresenter;
class CodeViewPresenter;
class FusePresenter;
class FileSystem;
struct AppState;

// Makes `dir` the current folder (data only: the process's own current folder
// is never changed); false, and nothing changed, when it is no folder.
bool MakeCurrent(FileSystem& files, AppState& app, const std::string& dir);

class FilesPresenter {
 public:
  // `chipList` is made first: the files are read for its selected chip.
  FilesPresenter(WindowView& window, const ControllerContext& ctx, AppState& app, ViewState& view,
                 ChipListPresenter& chipList, FusePresenter& fuses, CodeViewPresenter& codeView);
  FilesPresenter(const FilesPresenter&) = delete;
  FilesPresenter& operator=(const FilesPresenter&) = delete;

  // The memory image the commands work on, with what its HEX files said
  // when they were read (the data beyond the chip, the warnings).
  ImageDocument& document() { return m_document; }
  const ImageDocument& document() const { return m_document; }
  MemoryImage& image() { return m_document.Image; }
  const MemoryImage& image() const { return m_document.Image; }

  // A HEX file that waits for its chip (named without one on the command
  // line, or dropped before a chip was selected): loaded once one is.
  const std::string& PendingHexFile() const { return m_pendingHexFile; }
  void SetPendingHexFile(std::string path) { m_pendingHexFile = std::move(path); }

  // ---- The memory image ----
  // Empties the image (filled with the chip's blank values when `fill`),
  // forgetting its files when `forgetFiles`.
  void ResetCodeMemory(bool fill, bool forgetFiles);
  void SetProgrammingDataSize();  // the image's extents for the selected chip
  // The checksum of the image for the selected chip (no number without a
  // selected chip or a table for it).
  ImageChecksum CurrentChecksum() const;

  // ---- HEX files ----
  // The save question when the image holds unsaved changes: Yes/No/Cancel
  // (allowCancel) or Yes/No. False when the caller must stop: Cancel, or a
  // Yes whose save did not happen (the edits stay).
  bool FileSaveQuery(bool allowCancel);
  bool DoLoadProcedure(bool merge, const std::string& fileName);
  bool LoadMultipleHexFiles();
  void LoadButtClick();
  void MergeButtClick();
  void RefreshButtClick();
  void SaveButtClick();
  bool SaveHexFile(const std::string& fileName);  // SaveINHX8MFile / SaveINHX32File by family
  // HEX files dropped on the window: the first loaded, the rest merged.
  void FilesDropped(const std::vector<std::string>& paths);
  // A file waits for its chip: the status line asks, the selector gets the focus.
  void AskForChipFor(const std::string& hexFile);
  // Loads the pending file once a chip is selected; false when none waits.
  bool LoadPendingHexFile();

  // ---- Recent files and the current folder ----
  void AddToRecentFileNamesMenu(const std::string& path, bool merged);
  void SetRecentFileNames();
  void SetFileNamesListFromFile(int entry);
  bool CheckFileNames(int entry) const;
  void RecentFile1Click(int entry);
  void ForgetMissingRecentFiles();  // start-up: entries whose files are gone
  void SetTheCurrentDirectory();

 private:
  // Reads HEX files for the selected chip, asking about wider words and
  // showing what went wrong; the image is not touched.
  ImageDocument::HexSetRead ReadHexFiles(const std::vector<std::string>& paths);
  // After the image was taken from files: the fuse editors, the folder of
  // the last file, the code view, the caption and the status line.
  void ShowTakenImage(const std::string& lastFile);

  WindowView& m_window;
  const ControllerContext& m_ctx;
  AppState& m_app;
  ViewState& m_view;
  ChipListPresenter& m_chipList;
  FusePresenter& m_fuses;
  CodeViewPresenter& m_codeView;
  const ChipDefinition& m_chip;
  // The memory image the commands work on, with what its HEX files said.
  ImageDocument m_document;
  MemoryImage& m_image = m_document.Image;
  std::string m_pendingHexFile;
};

}  // namespace burnwell
