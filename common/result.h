#pragma once
// One result type for failures: a value, or the message the user reads together with what was
// being done when it went wrong.
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// A failure on its way out. `message` is the line the user reads, fixed where the failure is
// found; every layer it passes may add the step it was taking (which step, on which file), so
// that the failure can be traced without changing the message.
struct failure {
  std::string message;
  std::vector<std::string> steps;  // the outermost step first

  // The failure with `step` as the step around the ones it already names.
  failure within(std::string step) && {
    steps.insert(steps.begin(), std::move(step));
    return std::move(*this);
  }

  // The steps, outermost first, each followed by ": ", then the message: "row 3: size \"x\" is
  // not a number".
  std::string full_text() const { return steps.empty() ? message : steps_text() + ": " + message; }

  // The steps alone, outermost first, joined by ": ".
  std::string steps_text() const {
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i) text += (i == 0 ? "" : ": ") + steps[i];
    return text;
  }
};

template <class T>
using result = std::expected<T, failure>;

inline std::unexpected<failure> fail(std::string message) {
  return std::unexpected<failure>(failure{std::move(message), {}});
}

inline std::unexpected<failure> fail(failure passed_on) { return std::unexpected<failure>(std::move(passed_on)); }

// A result with `step` added to its failure; a value passes unchanged.
template <class T>
result<T> within(std::string step, result<T>&& done) {
  if (!done) return fail(std::move(done).error().within(std::move(step)));
  return std::move(done);
}

}  // namespace qv

// The value of a result, or a return of its failure from the function around it: passing a
// failure up takes no line of its own. `auto size = QV_TRY(file.read(piece));` Any error type
// passes; QV_TRY_IN needs a `failure`. Not nested.
#define QV_TRY(...)                                                          \
  __extension__({                                                            \
    auto&& qv_try_result = (__VA_ARGS__);                                    \
    if (!qv_try_result) return std::unexpected(std::move(qv_try_result).error()); \
    *std::move(qv_try_result);                                               \
  })

// QV_TRY that adds the step being taken to a failure; `step` is only built when there is one:
// `auto image = QV_TRY_IN("reading the image " + name, input_file::open(path));`
#define QV_TRY_IN(step, ...)                                                                  \
  __extension__({                                                                             \
    auto&& qv_try_result = (__VA_ARGS__);                                                     \
    if (!qv_try_result) return ::qv::fail(std::move(qv_try_result).error().within(step));     \
    *std::move(qv_try_result);                                                                \
  })
