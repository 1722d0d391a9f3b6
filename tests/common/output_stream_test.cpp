// Writes of a program's product: what arrived passes, what did not fails with the system's reason
// for that write, and never with a reason left over from an earlier call.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <streambuf>

#include "output_stream.h"

namespace qv::test {
namespace {

// A stream buffer that takes `room` characters and refuses the rest, as a full disk does.
class full_after : public std::streambuf {
 public:
  explicit full_after(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (taken.size() == room_) return traits_type::eof();
    taken += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t room_;
};

TEST(OutputStream, AWriteThatDidNotArriveFailsWithoutAStaleReason) {
  const struct {
    const char* name;
    std::size_t room;
    const char* first;
    const char* second;
    bool second_arrives;
  } cases[] = {
      {"room for both", 100, "report\n", "summary\n", true},
      {"room for the first only", 7, "report\n", "summary\n", false},
      {"the first cut short", 3, "report\n", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    full_after buffer(c.room);
    std::ostream out(&buffer);
    errno = ENOENT;  // left by an earlier call: no reason of this write
    const auto first = write_and_flush(out, c.first, "standard output");
    const bool first_arrives = c.room >= std::string_view(c.first).size();
    EXPECT_EQ(first.has_value(), first_arrives);
    if (!first) {
      EXPECT_EQ(first.error().message, "cannot write standard output");
    }
    const auto second = write_and_flush(out, c.second, "standard output");
    EXPECT_EQ(second.has_value(), c.second_arrives) << "a stream that failed once stays failed";
  }
}

}  // namespace
}  // namespace qv::test
