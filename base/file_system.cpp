#include "base/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/file_io.h"

namespace burnwell {

bool RealFileSystem::ReadWhole(const std::string& path, std::string& contents) {
  return ReadWholeFile(path, contents);
}

bool RealFileSystem::WriteAtomically(const std::string& path, const std::string& contents, std::string* error) {
  return WriteFileAtomically(path, contents, error);
}

bool RealFileSystem::FileExists(const std::string& path) { return burnwell::FileExists(path); }

bool RealFileSystem::FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RealFileSystem::FolderWritable(const std::string& path) {
  return FolderExists(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool RealFileSystem::MakeFolders(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (FolderExists(path)) return true;
  if (error) *error = ec ? ec.message() : std::string("not a folder");
  return false;
}

bool ReadTextLines(FileSystem& files, const std::string& path, std::vector<std::string>& lines) {
  std::string contents;
  if (!files.ReadWhole(path, contents)) return false;
  lines = SplitLines(contents);
  return true;
}

bool WriteTextLines(FileSystem& files, const std::string& path, const std::vector<std::string>& lines,
                    std::string* error) {
  return files.WriteAtomically(path, JoinLinesCrLf(lines), error);
}

}  // namespace burnwell
