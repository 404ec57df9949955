// Included first by every header of a host room (terminal, disk, seal, printers). Linking a
// room's library defines TWK_HOST_ROOMS; the console, records, shell and operations link none,
// so a file of theirs that includes host code fails to build instead of quietly depending on it.
// No include guard: each host header a file includes is refused on its own.

#ifndef TWK_HOST_ROOMS
#error "a host header: only src/main.cc, the commands, the host rooms and their tests include it"
#endif
