// per_thread<T>(): the calling thread's own T, made on its first use there.
// MinGW-w64 emulates thread-local storage and frees a thread's storage and runs its
// thread_local destructors from separate thread-exit hooks in no fixed order, so a destructor
// there can run on storage already freed and crash the exiting thread. There the object is
// allocated once per thread and not freed when the thread ends (the server's threads that use
// one live as long as the process).
// Thread safety: each thread gets its own object.
#pragma once

namespace quillmark {

template <typename T>
T& per_thread() {
#ifdef __MINGW32__
  thread_local T* object = new T;
  return *object;
#else
  thread_local T object;
  return object;
#endif
}

}  // namespace quillmark
