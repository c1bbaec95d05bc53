// Fixed-bound, 1-based arrays of the case state.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace state {

// Thrown when an index falls outside a fixed bound; a program fault, never user input.
struct BoundsError : std::out_of_range {
  using std::out_of_range::out_of_range;
};

[[noreturn]] void bounds_fail(const char* what, long i, long n);

// One-dimensional array with indices 1..N.
template <class T, int N>
class Fixed {
 public:
  static constexpr int size = N;
  T& operator()(int i) {
    check(i);
    return v_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    check(i);
    return v_[static_cast<std::size_t>(i - 1)];
  }
  void fill(const T& x) { v_.fill(x); }
  // Contiguous storage; element 1 is data()[0].
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  static bool in_range(int i) { return i >= 1 && i <= N; }

 private:
  static void check(int i) {
    if (i < 1 || i > N) bounds_fail("Fixed", i, N);
  }
  std::array<T, N> v_{};
};

// Two-dimensional array with indices (1..N, 1..M); the first index varies fastest.
template <class T, int N, int M>
class Fixed2 {
 public:
  static constexpr int rows = N;
  static constexpr int cols = M;
  T& operator()(int i, int j) {
    check(i, j);
    return v_[static_cast<std::size_t>((j - 1) * N + (i - 1))];
  }
  const T& operator()(int i, int j) const {
    check(i, j);
    return v_[static_cast<std::size_t>((j - 1) * N + (i - 1))];
  }
  void fill(const T& x) { v_.fill(x); }

 private:
  static void check(int i, int j) {
    if (i < 1 || i > N) bounds_fail("Fixed2 (first index)", i, N);
    if (j < 1 || j > M) bounds_fail("Fixed2 (second index)", j, M);
  }
  std::array<T, static_cast<std::size_t>(N) * M> v_{};
};

}  // namespace state
