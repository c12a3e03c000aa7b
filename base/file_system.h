#pragma once
// The file system as the controller sees it: every file it reads or writes
// (pro.dat, the chip list, HEX files, devlist.txt) goes through one of these,
// handed in through the constructor. The program uses RealFileSystem; tests
// hand in one that fails writes on request.
#include <string>
#include <vector>

namespace burnwell {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads a whole file as bytes; false when it cannot be read.
  virtual bool ReadWhole(const std::string& path, std::string& contents) = 0;
  // Writes through a temporary file beside `path` and a rename: on failure
  // the old file is untouched, no temporary is left and `error` says why.
  virtual bool WriteAtomically(const std::string& path, const std::string& contents, std::string* error) = 0;
  // A regular file (or a link to one).
  virtual bool FileExists(const std::string& path) = 0;
  // A folder (or a link to one).
  virtual bool FolderExists(const std::string& path) = 0;
  // A folder this process may create files in.
  virtual bool FolderWritable(const std::string& path) = 0;
  // Creates a folder and any missing parents; true when it exists afterwards.
  virtual bool MakeFolders(const std::string& path, std::string* error) = 0;
};

// The real thing (base/file_io.h).
class RealFileSystem : public FileSystem {
 public:
  bool ReadWhole(const std::string& path, std::string& contents) override;
  bool WriteAtomically(const std::string& path, const std::string& contents, std::string* error) override;
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool FolderWritable(const std::string& path) override;
  bool MakeFolders(const std::string& path, std::string* error) override;
};

// A file's lines (SplitLines); false when it cannot be read.
bool ReadTextLines(FileSystem& files, const std::string& path, std::vector<std::string>& lines);
// Lines each followed by CR LF, written atomically.
bool WriteTextLines(FileSystem& files, const std::string& path, const std::vector<std::string>& lines,
                    std::string* error = nullptr);

}  // namespace burnwell
