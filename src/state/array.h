// Growable, 1-based, bounds-checked arrays of the case state: the layer, mode and sample
// arrays, whose sizes the deck decides and only memory limits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "state/fixed.h"

namespace state {

// One-dimensional array with indices 1..size(). Elements that growing adds take the fill
// value, the one the last fill() gave every element (T{} before any), so a grown array holds
// what it would hold had it been that large from the start.
template <class T>
class Array {
 public:
  Array() = default;
  explicit Array(int n) : v_(static_cast<std::size_t>(n)), n_(n) {}

  T& operator()(int i) {
    check(i);
    return v_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    check(i);
    return v_[static_cast<std::size_t>(i - 1)];
  }
  int size() const { return n_; }
  bool in_range(int i) const { return i >= 1 && i <= size(); }
  void fill(const T& x) {
    fill_ = x;
    std::fill(v_.begin(), v_.end(), x);
  }
  // Holds indices 1..n at least; never shrinks. May throw std::bad_alloc.
  void grow(int n) {
    if (n <= n_) return;
    v_.resize(static_cast<std::size_t>(n), fill_);
    n_ = n;
  }
  // Contiguous storage; element 1 is data()[0].
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }

 private:
  void check(int i) const {
    if (i < 1 || i > n_) bounds_fail("Array", i, n_);
  }
  std::vector<T> v_;
  int n_ = 0;  // v_.size(), kept apart so that a check reads one number
  T fill_{};
};

// Two-dimensional array with indices (1..rows(), 1..cols()); the first index varies fastest.
// Growing keeps every element at its indices; new ones take the fill value.
template <class T>
class Array2 {
 public:
  Array2() = default;
  Array2(int rows, int cols)
      : rows_(rows), cols_(cols), v_(static_cast<std::size_t>(rows) * cols) {}

  T& operator()(int i, int j) {
    check(i, j);
    return v_[at(i, j)];
  }
  const T& operator()(int i, int j) const {
    check(i, j);
    return v_[at(i, j)];
  }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  void fill(const T& x) {
    fill_ = x;
    std::fill(v_.begin(), v_.end(), x);
  }
  // Holds (1..rows, 1..cols) at least; never shrinks. May throw std::bad_alloc.
  void grow(int rows, int cols) {
    rows = std::max(rows, rows_);
    cols = std::max(cols, cols_);
    if (rows == rows_ && cols == cols_) return;
    std::vector<T> v(static_cast<std::size_t>(rows) * cols, fill_);
    for (int j = 0; j < cols_; ++j)
      std::copy_n(v_.begin() + static_cast<std::ptrdiff_t>(j) * rows_, rows_,
                  v.begin() + static_cast<std::ptrdiff_t>(j) * rows);
    v_.swap(v);
    rows_ = rows;
    cols_ = cols;
  }

 private:
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_) +
           static_cast<std::size_t>(i - 1);
  }
  void check(int i, int j) const {
    if (i < 1 || i > rows_) bounds_fail("Array2 (first index)", i, rows_);
    if (j < 1 || j > cols_) bounds_fail("Array2 (second index)", j, cols_);
  }
  int rows_ = 0, cols_ = 0;
  std::vector<T> v_;
  T fill_{};
};

}  // namespace state
