/* A small shared library for the import patching tests: its call of puts goes
   through a PLT entry and a JUMP_SLOT GOT entry; the address it hands out of
   putchar comes from a GLOB_DAT GOT entry. */
#include <stdio.h>

int kv_got_probe_say(const char* text) { return puts(text); }

void* kv_got_probe_putchar_address(void) { return (void*)&putchar; }
