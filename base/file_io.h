#pragma once
// Whole-file text I/O on the real file system (the controller reaches it
// through FileSystem, base/file_system.h). Writes go to a temporary
// file beside the target and are renamed over it only when everything was
// written and flushed, so a failure never leaves a truncated file behind.
#include <string>
#include <vector>

namespace burnwell {

// Splits text into lines at CR LF, CR or LF; a break at the very end does not
// start another line.
std::vector<std::string> SplitLines(const std::string& text);

// Reads a whole file as bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& contents);

// Reads a file's lines (SplitLines); false when it cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);

// Writes `contents` to `path` through a temporary file and a rename. On
// failure the old file is untouched, the temporary removed, `error` set.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error = nullptr);

// The lines, each followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

// Writes lines each followed by CR LF, atomically.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines, std::string* error = nullptr);

bool FileExists(const std::string& path);  // a regular file (or a link to one)

}  // namespace burnwell
