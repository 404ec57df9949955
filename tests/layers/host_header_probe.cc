// Built only by the layers_*_cannot_include_host_code tests, as part of a layer above the
// platform: one header of each host room, each of which must refuse to compile there.
#include "platform/disk/posix_disk.h"
#include "platform/printers/host_printer_ports.h"
#include "platform/seal/sealed_disk.h"
#include "platform/terminal/terminal.h"
