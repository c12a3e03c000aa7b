#pragma once
// Key filters of the small edits: the ID edit of the fuse editor, the OSCAL and
// bandgap edits of the calibration dialog and the debug vector address edit.
// Each upper-cases `key` in place where the edit shows upper case and returns
// whether the edit accepts it (backspace 8 and Enter 13 always pass). The
// widgets enforce the maximum lengths.
namespace burnwell {

bool IDeditKeyPress(char& key);
bool OscEditKeyPress(char& key);
bool BGeditKeyPress(char& key);
bool DbEditKeyPress(char& key);

}  // namespace burnwell
