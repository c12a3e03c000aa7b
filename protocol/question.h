#pragma once
// A box for the user: its kind, its buttons and the answer.
#include <string>

namespace burnwell {

enum class MsgKind { Information, Error, Confirmation };
enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

struct Question {
  MsgKind kind = MsgKind::Information;
  MsgButtons buttons = MsgButtons::Ok;
  std::string text;  // lines separated by '\r'
};

}  // namespace burnwell
