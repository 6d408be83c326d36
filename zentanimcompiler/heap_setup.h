#pragma once

namespace Zent::Compiler {

// Sets up the C library's heap for a run of the compiler: big buffers come
// from a heap that is kept and sits on huge pages where the system has them.
// Call once at the start of main, before anything large is allocated.
void prepareHeap();

}  // namespace Zent::Compiler
