#pragma once
// A process-wide setting changed for one scope and put back as it was when
// the scope ends, however it ends. The few such settings (the replacer's
// policy, the screen's drawing target) each have one owner, the unit that
// declares them; everyone else, tests and benchmarks above all, changes
// them through this, so that no early return leaves a setting behind.
#include <utility>

template <class T>
class ScopedValue {
  public:
    ScopedValue(T& place, T value) : place_(place), saved_(std::exchange(place, std::move(value))) {}
    ~ScopedValue() { place_ = std::move(saved_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

  private:
    T& place_;
    T saved_;
};
