// burnwell-cli ports: every serial device of the machine, the port number it
// is, whether this user can open it, and the cause and fix when not.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "image/image_dump.h"
#include "serial/port_list.h"

namespace burnwell::cli {

namespace {

std::string JsonOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

std::string Json(const ports::Report& r) {
  std::string out = "{\"ports\": [";
  bool first = true;
  for (const auto& e : r.ports) {
    out += first ? "" : ", ";
    first = false;
    out += "{\"path\": " + JsonOrNull(e.path) + ", \"by_id\": " + JsonOrNull(e.byId) +
           ", \"usb_id\": " + JsonOrNull(e.usbId) + ", \"manufacturer\": " + JsonOrNull(e.manufacturer) +
           ", \"product\": " + JsonOrNull(e.product) + ", \"serial\": " + JsonOrNull(e.serial) +
           ", \"port\": " + (e.port ? std::to_string(e.port) : "null") + ", \"access\": " +
           JsonString(ports::AccessName(e.access)) + ", \"hint\": " + JsonOrNull(e.hint) + "}";
  }
  out += "], \"map\": {";
  for (int n = 1; n <= 9; ++n)
    out += (n > 1 ? ", " : "") + JsonString(std::to_string(n)) + ": " + JsonOrNull(r.map[static_cast<size_t>(n)]);
  out += "}, \"notes\": [";
  for (size_t i = 0; i < r.notes.size(); ++i) out += (i ? ", " : "") + JsonString(r.notes[i]);
  return out + "]}";
}

void Text(Session& s, const ports::Report& r) {
  if (r.ports.empty()) s.out("No serial devices found.");
  for (const auto& e : r.ports) {
    s.out((e.path.empty() ? std::string("(no device node)") : e.path) + "  " +
          (e.port ? "port " + std::to_string(e.port) : std::string("no port number")) + "  " +
          ports::AccessName(e.access));
    if (!e.byId.empty() && e.byId != e.path) s.out("    by-id   " + e.byId);
    if (!e.usbId.empty() || !e.manufacturer.empty() || !e.product.empty()) {
      std::string usb = "    USB     " + (e.usbId.empty() ? std::string("?") : e.usbId);
      if (!e.manufacturer.empty()) usb += "  " + e.manufacturer;
      if (!e.product.empty()) usb += "  " + e.product;
      if (!e.serial.empty()) usb += "  serial " + e.serial;
      s.out(usb);
    }
    if (!e.hint.empty()) s.out("    hint    " + e.hint);
  }
  s.out("");
  s.out("Port numbers:");
  for (int n = 1; n <= 9; ++n) {
    const std::string& t = r.map[static_cast<size_t>(n)];
    s.out("  " + std::to_string(n) + "  " + (t.empty() ? std::string("-") : t));
  }
  if (!r.notes.empty()) {
    s.out("");
    s.out("Notes:");
    for (const auto& n : r.notes) s.out("  " + n);
  }
}

int RunPorts(Session& s) {
  if (!s.opt.args.empty()) {
    s.err("ports takes no arguments");
    return kExitUsage;
  }
  PortMap map = ports::MachineMap();
  // --port PATH stands for port 1 in this run, as in the board commands.
  const std::string& p = s.opt.port;
  if (!p.empty() && !(p.size() == 1 && p[0] >= '1' && p[0] <= '9')) map.SetOverride(1, p);
  const ports::Report report = ports::DiagnoseMachine(map);
  if (s.opt.json)
    s.out(Json(report));
  else
    Text(s, report);
  return kExitOk;
}

const Registration kPortsCommand{{"ports", "ports [--json]",
                                  "list the serial devices, their port numbers, and why one cannot be opened",
                                  RunPorts, Needs::Nothing}};

}  // namespace

}  // namespace burnwell::cli
