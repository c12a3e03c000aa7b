// burnwell-cli: program, read, verify and inspect without a window.
#include "cli/cli.h"

int main(int argc, char** argv) { return burnwell::cli::Main(argc, argv); }
