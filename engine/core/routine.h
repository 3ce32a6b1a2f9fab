// Waiting routines: C++20 coroutines owned by a component and resumed by the frame loop.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

struct WaitForSeconds { double seconds; };          // scaled game time
struct WaitForSecondsRealtime { double seconds; };  // real time, runs while paused
struct NextFrame {};
// g++ 12 destroys the temporaries of a co_await expression twice when the routine is killed
// while it waits (its object destroyed or deactivated), so the predicate may only capture what
// is trivially destructible: `this`, pointers, references, numbers.
struct WaitUntil {
  template <class F>
  WaitUntil(F f) : predicate(std::move(f)) {  // NOLINT: implicit, written WaitUntil{lambda}
    static_assert(std::is_trivially_destructible_v<F>,
                  "capture pointers or `this` in a WaitUntil predicate, not owning values");
  }
  std::function<bool()> predicate;
};

class Routine;

namespace detail {

enum class WaitKind { None, Scaled, Realtime, Frame, Until, Child };

struct RoutinePromise;

// What a suspended routine waits for; the scheduler reads it each frame.
struct WaitState {
  WaitKind kind = WaitKind::None;
  double until = 0;
  long long frame = 0;
  std::function<bool()> predicate;
  std::coroutine_handle<RoutinePromise> child;
};

// The clocks of the world resuming a routine; its scheduler points each promise at its own
// before every resume, so awaits read that world's time.
struct RoutineClock {
  double time = 0;
  double realtime = 0;
  long long frame = 0;
};

template <class W>
struct Suspend {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

struct RoutinePromise {
  WaitState wait;
  std::exception_ptr error;
  const RoutineClock* clock = nullptr;  // set by the scheduler before each resume
  const RoutineClock& Clock() const {
    static constexpr RoutineClock kNever{};
    return clock ? *clock : kNever;
  }

  // Frames come from free lists kept per size (a stop starts the same few routines each time),
  // so starting a routine in play allocates nothing once one of its size has ended.
  static void* operator new(std::size_t size);
  static void operator delete(void* frame, std::size_t size) noexcept;

  Routine get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception() noexcept { error = std::current_exception(); }

  Suspend<WaitForSeconds> await_transform(WaitForSeconds w) {
    wait = {WaitKind::Scaled, Clock().time + w.seconds, 0, {}, {}};
    return {};
  }
  Suspend<WaitForSecondsRealtime> await_transform(WaitForSecondsRealtime w) {
    wait = {WaitKind::Realtime, Clock().realtime + w.seconds, 0, {}, {}};
    return {};
  }
  Suspend<NextFrame> await_transform(NextFrame) {
    wait = {WaitKind::Frame, 0, Clock().frame, {}, {}};
    return {};
  }
  Suspend<WaitUntil> await_transform(WaitUntil w) {
    wait = {WaitKind::Until, 0, 0, std::move(w.predicate), {}};
    return {};
  }
  // co_await on another routine runs it nested; the parent goes on when it ends.
  Suspend<Routine> await_transform(Routine&& child);
};

}  // namespace detail

// Move-only owner of a coroutine frame. Destroying it kills the routine.
class Routine {
 public:
  using promise_type = detail::RoutinePromise;
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Valid() const { return bool(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

inline Routine detail::RoutinePromise::get_return_object() {
  return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

inline detail::Suspend<Routine> detail::RoutinePromise::await_transform(Routine&& child) {
  wait = {WaitKind::Child, 0, 0, {}, child.Release()};
  return {};
}

}  // namespace engine
