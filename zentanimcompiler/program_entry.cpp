// The statically linked compiler starts here on x86-64 Linux, before the C
// library: every segment of the program is mapped into memory in one call,
// then the C library's own entry point _start takes over.
//
// On a virtual machine each page fault costs about ten microseconds. The C
// library's start-up (relocating the program, thread storage, the C++
// run-time) and a compile touch code, constants and data all over the
// program's few megabytes: some 50 faults, a tenth of the run of a small
// clip. One madvise(MADV_POPULATE_READ / _WRITE) per segment costs a fraction
// of that. Kernels before Linux 5.14 refuse the calls, and the program then
// starts as usual.
//
// This code runs before the program is relocated and before thread storage
// exists, so it must not use the C library, relocated data or a stack
// protector: it reads the program headers that the kernel mapped with the
// program and makes its system calls directly.
#include <elf.h>

#include <cstdint>

namespace {

constexpr long SYSCALL_MADVISE = 28;
constexpr long ADVICE_POPULATE_READ = 22;
constexpr long ADVICE_POPULATE_WRITE = 23;
constexpr uintptr_t PAGE_SIZE = 4096;

long rawMadvise(uintptr_t start, uintptr_t length, long advice) {
  long result;
  asm volatile("syscall"
               : "=a"(result)
               : "0"(SYSCALL_MADVISE), "D"(start), "S"(length), "d"(advice)
               : "rcx", "r11", "memory");
  return result;
}

}  // namespace

extern "C" {

// The program's ELF header, where the linker placed it: the start of the file's image in memory.
extern const Elf64_Ehdr __ehdr_start __attribute__((visibility("hidden")));

__attribute__((visibility("hidden"), no_stack_protector, used)) void zentMapProgram() {
  const Elf64_Ehdr& header = __ehdr_start;
  const auto* segments =
      reinterpret_cast<const Elf64_Phdr*>(reinterpret_cast<const char*>(&header) + header.e_phoff);
  // The segment that holds the start of the file gives the load address.
  uintptr_t base = 0;
  bool found = false;
  for (unsigned i = 0; i < header.e_phnum && !found; ++i) {
    if (segments[i].p_type == PT_LOAD && segments[i].p_offset == 0) {
      base = reinterpret_cast<uintptr_t>(&header) - segments[i].p_vaddr;
      found = true;
    }
  }
  if (!found) return;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    const Elf64_Phdr& segment = segments[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = (base + segment.p_vaddr) & ~(PAGE_SIZE - 1);
    const uintptr_t end = (base + segment.p_vaddr + segment.p_memsz + PAGE_SIZE - 1) & ~(PAGE_SIZE - 1);
    rawMadvise(start, end - start, (segment.p_flags & PF_W) != 0 ? ADVICE_POPULATE_WRITE : ADVICE_POPULATE_READ);
  }
}

}  // extern "C"

// The entry point: the kernel leaves the stack 16-byte aligned with argc on
// top and %rdx for _start; the call keeps both (%r12 is preserved by the
// callee), then _start runs as if entered directly.
asm(R"(
    .text
    .globl zent_program_entry
    .hidden zent_program_entry
    .type zent_program_entry, @function
zent_program_entry:
    endbr64
    mov %rdx, %r12
    call zentMapProgram
    mov %r12, %rdx
    jmp _start
    .size zent_program_entry, .-zent_program_entry
)");
