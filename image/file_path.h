#pragma once
// The one folder-of-path rule of the program: the folder that the file
// dialogs open in after a HEX file was loaded, saved or picked from the recent
// list, and the folder of the IDE path.
//
// The folder is everything up to and including the last '/'; a text without
// '/' (a bare file name, or "") has the empty folder, which callers read as
// "no folder known". Only '/' separates: on this system a backslash is an
// ordinary character of a file name ("/w/a\b.hex" lies in "/w/"). Nothing is
// resolved or normalised: "." and ".." stay as written, a relative path gives
// a relative folder ("hex/a.hex" -> "hex/"), and a path that ends in '/'
// is its own folder. Pure text work: the file system is not asked.
#include <string>

namespace burnwell {

[[nodiscard]] std::string FolderOf(const std::string& path);

}  // namespace burnwell
