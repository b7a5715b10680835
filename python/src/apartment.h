// The one thread at a time that talks to the libraries' objects, and what
// a call in progress collects from Python callbacks.
//
// Objects are apartment-threaded and the libraries keep module-wide state,
// so every call into an object (Invoke, QueryInterface, Release, creation)
// runs under one recursive lock. Long calls run with the GIL released:
// other Python threads keep running and simply queue for the lock if they
// use gv themselves. A callback runs inside the call, on the calling
// thread, which still holds the lock; it takes the GIL back, so it may call
// objects again (the lock is recursive). The lock is only ever waited for
// without the GIL, so a thread inside can always get the GIL back and the
// two cannot deadlock.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <new>
#include <utility>

namespace gvpy {

std::recursive_mutex& apartmentLock();

// At interpreter exit (an atexit handler, which runs while daemon threads
// still run) the exiting thread waits for a call in progress on another
// thread to finish and then keeps the apartment for good: the objects the
// module still holds are released by it during finalisation, and no other
// thread is inside a call when the interpreter goes. A daemon thread that
// took the GIL back inside a call after that point would be ended by
// Python with a forced unwind, which a C++ frame cannot pass: the process
// would abort.
void closeApartment();

// Holds the apartment lock for a scope. A lock held by another thread is
// waited for with the GIL released (and the GIL taken back), so a thread
// waiting for it never blocks a callback of the thread inside. Once the
// apartment is closed, other threads are refused: the constructor raises
// RuntimeError (with the GIL held, as every call from Python has it), the
// nothrow one leaves entered() false.
class Apartment {
 public:
  Apartment();
  explicit Apartment(std::nothrow_t) noexcept : entered_(enter()) {}
  ~Apartment() {
    if (entered_) apartmentLock().unlock();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  bool entered() const { return entered_; }

 private:
  static bool enter() noexcept;
  bool entered_;
};

// Runs fn (a call into an object, which may take long) with the GIL
// released; the caller holds an Apartment.
template <class Fn>
auto withoutGil(Fn&& fn) -> decltype(fn()) {
  pybind11::gil_scoped_release noGil;
  return std::forward<Fn>(fn)();
}

// One native call in progress on this thread. The first exception a Python
// callback raises during the call is kept here and raised when the call
// returns (a KeyboardInterrupt during a long open, for instance); the object
// itself never sees it, and later reports of the same call are not handed
// to Python any more. Nested calls (made from inside a callback) keep their
// own.
class CallFrame {
 public:
  CallFrame();
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
  // Called with the GIL held, from a callback that raised.
  static void keepCurrentException();
  // True when a callback of the call in progress has raised already.
  static bool stopped();
  // Raises what a callback raised during this call, if anything (GIL held).
  void raisePending();

 private:
  CallFrame* outer_;
  pybind11::object type_, value_, traceback_;
};

}  // namespace gvpy
